#include "mailhost/gui/windowfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "core/base/screenfit.h"

namespace mailhost {

namespace {

vel::TScreenRect screenRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

void fitIntoScreen(QWidget& window) {
  if (!window.isWindow()) return;
  const QRect frame = window.frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = window.screen();
  if (!screen) return;
  const vel::TScreenRect area = screenRect(screen->availableGeometry());
  const vel::TScreenRect fitted = vel::FitRectIntoArea(screenRect(frame), area);
  if (fitted == screenRect(frame)) return;
  // The frame's borders and title bar stay around the cut window.
  window.resize(window.width() - (frame.width() - fitted.Width),
                window.height() - (frame.height() - fitted.Height));
  const vel::TScreenRect placed = vel::FitRectIntoArea(screenRect(window.frameGeometry()), area);
  window.move(placed.Left, placed.Top);
}

}  // namespace mailhost
