/*
 * Translates a top-level window's geometry, size needs and screen into core/base types. It asks
 * vel::OpeningClientRect for the client rectangle, then resizes and moves the window only where
 * the result differs.
 */
#include "mailhost/gui/windowfit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include "core/base/screenfit.h"

namespace mailhost {

namespace {

vel::TScreenRect screenRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

vel::TScreenSize screenSize(const QSize& s) {
  // An invalid QSize, such as an unset hint of -1 by -1, becomes a default TScreenSize.
  return s.isValid() ? vel::TScreenSize{s.width(), s.height()} : vel::TScreenSize{};
}

}  // namespace

void fitIntoScreen(QWidget& window) {
  if (!window.isWindow()) return;
  QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  if (!screen) screen = window.screen();
  if (!screen) return;
  QSize min = window.minimumSize();
  // The layout's minimum can exceed the widget's own, so the larger value of each dimension is
  // used.
  if (QLayout* layout = window.layout()) min = min.expandedTo(layout->totalMinimumSize());
  const vel::TWindowNeeds needs{screenSize(window.sizeHint()), screenSize(min),
                                screenSize(window.maximumSize())};
  const vel::TScreenRect r = vel::OpeningClientRect(
      screenRect(window.geometry()), needs,
      vel::WindowFrame(screenRect(window.geometry()), screenRect(window.frameGeometry()),
                       screen->devicePixelRatio()),
      screenRect(screen->availableGeometry()));
  if (QSize(r.Width, r.Height) != window.size()) window.resize(r.Width, r.Height);
  // The shift is measured on geometry() but applied through pos(), which includes the frame, so
  // the frame offset is kept.
  const QPoint shift = QPoint(r.Left, r.Top) - window.geometry().topLeft();
  if (!shift.isNull()) window.move(window.pos() + shift);
}

}  // namespace mailhost
