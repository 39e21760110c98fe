// The head of the explorer's reading pane: the message's subject above its sender and date,
// all plain text. However narrow the pane, the date is shown whole: the subject and the
// sender are cut with an ellipsis, and the date goes onto a line of its own (wrapped when even
// that line is too short) when the sender would keep less than a third of the row beside it.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;

namespace mailhost {

class PreviewHeader final : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewHeader(QWidget* parent = nullptr);

  void showMessage(const QString& subject, const QString& from, const QString& date);
  void clear();

  // The whole texts (the labels may show them cut).
  const QString& subject() const { return m_subject; }
  const QString& from() const { return m_from; }
  // Whether the date has a line of its own.
  bool dateBelow() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void arrange();

  QLabel* m_subjectLabel = nullptr;
  QLabel* m_fromLabel = nullptr;
  QLabel* m_dateLabel = nullptr;
  QBoxLayout* m_line = nullptr;  // sender and date
  QString m_subject;
  QString m_from;
};

}  // namespace mailhost
