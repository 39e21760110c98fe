// Tffirsttimeuser: the welcome dialog of a first start. "Start working with default
// settings" ends it with mrYes, "Go into the setup and let me confige it." with mrNo; left
// alone it closes itself with mrCancel after 60 one-second ticks, counting down in its
// bottom line. Its texts keep their designed places; a text that needs more lines than its
// design height (another font, a translation) gets them, and what lies below moves down.
// GUI thread only.
#pragma once

#include <cstdint>

#include "dialogs/base/parentedwnd.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vel {

// Translation group of the welcome dialog.
constexpr int kFirstTimeUserFormId = 2800;

class Tffirsttimeuser : public TParentedFormBase {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 498;
  static constexpr int kClientHeight = 297;
  static constexpr int kTickMs = 1000;
  static constexpr int kTicks = 60;

  explicit Tffirsttimeuser(std::uintptr_t parentWindow);

  // One tick of the close timer (the timer calls it every second while shown).
  void tcloseticker();
  int TickCount() const { return m_ticks; }
  bool TimerActive() const;

 protected:
  void CreateControls() override;
  void FormCreate() override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void FitTextHeights();

  QLabel* m_info = nullptr;
  QLabel* m_image = nullptr;
  QLabel* m_button1 = nullptr;
  QLabel* m_button2 = nullptr;
  QLabel* m_infoClose = nullptr;
  QPushButton* m_defaultStart = nullptr;
  QPushButton* m_config = nullptr;
  QTimer* m_timer = nullptr;
  int m_ticks = 0;
};

}  // namespace vel
