// A numbered yes/no question whose answer can be remembered in section [yesno] of user.ini
// ("Don't ask this question again"). GUI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "dialogs/base/parentedwnd.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace vel {

class TMemIniFile;

// Translation group of every question (item = the question's id).
constexpr int kYesNoFormId = 99000;
// user.ini: key = question id, value = the remembered modal result (file format).
constexpr const char* kYesNoSection = "yesno";

class Tfyesnodialog : public TParentedFormBase {
  Q_OBJECT

 public:
  explicit Tfyesnodialog(std::uintptr_t parentWindow);

  // Shows question `id`: the caption, the text and the buttons translated (group 99000,
  // item id); the check box only when the answer can be remembered; the height fitted to the
  // text.
  void SetQuestion(int32_t id, std::string_view caption, std::string_view text, bool canRemember);
  bool DontAskAgain() const;

 protected:
  void CreateControls() override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void FitHeight();

  QLabel* m_info = nullptr;
  QLabel* m_image = nullptr;
  QWidget* m_panel = nullptr;
  QCheckBox* m_dontAsk = nullptr;
  QPushButton* m_yes = nullptr;
  QPushButton* m_no = nullptr;
  QTimer* m_toFront = nullptr;
};

// The answer remembered for question `id` in [yesno], or -1 when none is. ini: used and left
// open; null: user.ini is opened and freed here.
int32_t RememberedAnswer(int32_t id, TMemIniFile* ini = nullptr);

// Asks question `id` unless [yesno] id holds a remembered answer (0 or more), which is
// returned at once. Returns mrYes, mrNo or mrCancel (closed otherwise). With canRemember and
// the box ticked the answer is written to [yesno] and the file saved at once. ini: used and
// left open; null: user.ini is opened and freed here.
int32_t AskYesNo(int32_t id, std::string_view caption, std::string_view text, bool canRemember,
                 TMemIniFile* ini = nullptr);

}  // namespace vel
