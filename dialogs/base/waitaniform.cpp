/*
 * Draws the busy window and holds back input while a command runs. The constructor loads the
 * picture (or takes a fallback size), centres a frameless top-most tool window on the primary
 * screen, starts the tick timer and shows it; each tick advances the bar and repaints. Clicked()
 * installs an application-wide event filter only for one processEvents() pass, so timers and
 * painting run while user input to other windows is dropped. A left press inside the stop
 * rectangle sets the flag Clicked() reports.
 */
#include "dialogs/base/waitaniform.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "dialogs/base/resources.h"

namespace vel {

namespace {

// The bar: from (40, 22), 14 pixels per step, 12 high; 20 steps, then it starts again.
constexpr int kBarLeft = 40;
constexpr int kBarTop = 22;
constexpr int kBarBottom = 34;
constexpr int kBarStepWidth = 14;
constexpr int kSteps = 20;
// Used without the picture; its 360 width holds the full bar, which ends at 40 + 14 * 20 = 320.
constexpr QSize kFallbackSize(360, 80);

// Painting, timer and other events are not listed, so they always pass the filter.
bool isUserInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    case QEvent::Close:
      // A Close sent from code is not spontaneous and passes.
      return e->spontaneous();  // the window manager's close button
    default:
      return false;
  }
}

// Holds back user input to everything but the animation while it is installed.
class InputHold : public QObject {
 public:
  explicit InputHold(QWidget& animation) : m_animation(animation) {
    // A filter on the application sees events for every object before delivery, so the hold lasts
    // exactly as long as this object.
    qApp->installEventFilter(this);
  }
  ~InputHold() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!isUserInput(e)) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) {
      // Window-level objects (QWindow) of the animation pass; others are held back.
      auto* window = qobject_cast<QWindow*>(watched);
      // Returning true drops the event.
      return !(window && window == m_animation.windowHandle());
    }
    // The animation and widgets inside it get their input; any other widget's is dropped.
    return w != &m_animation && !m_animation.isAncestorOf(w);
  }

 private:
  QWidget& m_animation;
};

}  // namespace

TWaitAnimation::TWaitAnimation()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("ZRWappaniwin");
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_picture = LoadResourceBitmap(kPictureName);
  const QSize size = m_picture.isNull() ? kFallbackSize : m_picture.size();
  setFixedSize(size);
  // Without a primary screen the rectangle equals the window's size, which places the window at
  // (0, 0).
  const QRect screen = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->geometry()
                           : QRect(QPoint(0, 0), size);
  move(screen.x() + (screen.width() - size.width()) / 2,
       screen.y() + (screen.height() - size.height()) / 2);
  m_timer.setInterval(kTickMs);
  connect(&m_timer, &QTimer::timeout, this, &TWaitAnimation::Advance);
  m_timer.start();
  show();
}

bool TWaitAnimation::Clicked() {
  if (isVisible()) {
    // The hold lasts only for this one pass; a hidden animation skips the pass and just reports
    // the flag.
    InputHold hold(*this);
    QCoreApplication::processEvents();
  }
  // Nothing resets the flag, so once set every later call returns true.
  return m_clicked;
}

void TWaitAnimation::Stop() {
  m_timer.stop();
  hide();
}

void TWaitAnimation::Advance() {
  // From 20 the bar wraps to 0, an empty bar, and otherwise grows by one; at 400 ms a cycle of 21
  // ticks takes 8.4 s.
  m_step = m_step >= kSteps ? 0 : m_step + 1;
  update();
}

void TWaitAnimation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // With WA_OpaquePaintEvent Qt does not clear the background first, so the whole rectangle is
  // painted here.
  if (m_picture.isNull())
    p.fillRect(rect(), palette().window());
  else
    p.drawImage(0, 0, m_picture);
  // At step 20 the bar is 280 wide and ends at x = 320; at step 0 it has no width.
  p.fillRect(QRect(QPoint(kBarLeft, kBarTop), QSize(kBarStepWidth * m_step, kBarBottom - kBarTop)),
             Qt::blue);
}

void TWaitAnimation::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // Exclusive bounds: only x 45 to 115 and y 47 to 68 count.
  if (e->button() == Qt::LeftButton && pos.x() > kStopLeft && pos.x() < kStopRight &&
      pos.y() > kStopTop && pos.y() < kStopBottom)
    m_clicked = true;
  QWidget::mousePressEvent(e);
}

}  // namespace vel
