// New mail: a plain-text composer. Send hands the mail to the host (sendMail: through the
// Outbox into Sent Items); a mail without recipients stays open with the reason shown.
// Non-modal; UI thread only.
#pragma once

#include <QDialog>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace mailhost {

class Host;

class ComposerDialog final : public QDialog {
  Q_OBJECT

 public:
  ComposerDialog(Host& host, QWidget* parent = nullptr);

  // Sends what the fields hold; false (and the reason shown) when it cannot.
  bool send();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* addField(QFormLayout& form, const char* name, const QString& label);

  Host& m_host;
  QLineEdit* m_from = nullptr;
  QLineEdit* m_to = nullptr;
  QLineEdit* m_cc = nullptr;
  QLineEdit* m_subject = nullptr;
  QPlainTextEdit* m_body = nullptr;
  QLabel* m_error = nullptr;
};

}  // namespace mailhost
