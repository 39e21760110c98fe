// A small text input dialog built at run time, with translated buttons (not a dialog of the
// dialog base: no owner window, no help). GUI thread only.
#pragma once

#include <QDialog>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;

namespace vel {

// Translation group of the buttons ("OK" item 0, "Cancel" item 2).
constexpr int kInputQueryFormId = 2700;

class TInputQueryDialog : public QDialog {
  Q_OBJECT

 public:
  // Caption, prompt and the value to start from (all 8-bit, in the code page in use), laid
  // out in the dialog units of the dialog's font.
  TInputQueryDialog(std::string_view caption, std::string_view prompt, std::string_view value);
  std::string Value() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QLabel* m_prompt;
  QLineEdit* m_edit;
};

// True and the edited value when the user confirms with OK; false and value unchanged
// otherwise.
bool InputQueryTranslated(std::string_view caption, std::string_view prompt, std::string& value);

}  // namespace vel
