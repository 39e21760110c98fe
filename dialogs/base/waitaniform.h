// The busy animation of a command that works through many messages: a top-most window in
// the middle of the screen with a running bar and a stop area. It lives on the GUI thread,
// like every window, so it moves only while the command's loop lets events through:
// the loop calls Clicked() after each message, which handles what is pending (painting, the
// bar's timer, clicks on the animation) while holding back user input to every other window,
// so that no other command can start in the middle of this one. GUI thread only.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace vel {

class TWaitAnimation : public QWidget {
  Q_OBJECT

 public:
  // The picture's name among the library's resources.
  static constexpr const char* kPictureName = "WAITANI";
  // The stop area (exclusive bounds, in window coordinates) and the bar's timer.
  static constexpr int kStopLeft = 44;
  static constexpr int kStopRight = 116;
  static constexpr int kStopTop = 46;
  static constexpr int kStopBottom = 69;
  static constexpr int kTickMs = 400;

  // Shows the animation at once.
  TWaitAnimation();

  // Lets pending events through (see above) and tells whether the stop area was clicked.
  bool Clicked();
  // Ends the animation (the window hides; the owner frees the object).
  void Stop();
  // The bar's step, 0 to 20.
  int Step() const { return m_step; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void Advance();

  QImage m_picture;
  QTimer m_timer;
  int m_step = 1;
  bool m_clicked = false;
};

}  // namespace vel
