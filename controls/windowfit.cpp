/*
 * Works out the rectangle a top-level window opens at and applies it. Its client and frame
 * geometry, its size needs and its screen's available area go to OpeningClientRect. sizeToContent
 * only resizes the window, while fitIntoScreen also moves it by the client's offset. Neither does
 * anything for a non-window widget or one with no screen.
 */
#include "controls/windowfit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <optional>

#include "core/base/screenfit.h"

namespace vel::uikit {

namespace {

TScreenRect screenRect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

TScreenSize screenSize(const QSize& s) {
  return s.isValid() ? TScreenSize{s.width(), s.height()} : TScreenSize{};
}

TWindowNeeds needsOf(QWidget& window, QSize content) {
  // Polishing first lets the style settle the minimum size and size hint read below.
  window.ensurePolished();
  QSize min = window.minimumSize();
  // A layout's total minimum can exceed the widget's own minimum, and the larger value counts in
  // each dimension.
  if (QLayout* layout = window.layout()) min = min.expandedTo(layout->totalMinimumSize());
  if (!content.isValid()) content = window.sizeHint();
  return {screenSize(content), screenSize(min), screenSize(window.maximumSize())};
}

// The client rect the window opens at; null when it has no screen.
std::optional<QRect> openingRect(QWidget& window, QSize content) {
  if (!window.isWindow()) return std::nullopt;
  // The screen under the frame's centre comes first, and the widget's own screen is the fallback.
  QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  if (!screen) screen = window.screen();
  if (!screen) return std::nullopt;
  const TScreenRect client = screenRect(window.geometry());
  const TScreenRect r = OpeningClientRect(
      client, needsOf(window, content),
      WindowFrame(client, screenRect(window.frameGeometry()), screen->devicePixelRatio()),
      screenRect(screen->availableGeometry()));
  return QRect(r.Left, r.Top, r.Width, r.Height);
}

}  // namespace

void sizeToContent(QWidget& window, QSize content) {
  if (const std::optional<QRect> r = openingRect(window, content); r && r->size() != window.size())
    window.resize(r->size());
}

void fitIntoScreen(QWidget& window) {
  const std::optional<QRect> r = openingRect(window, {});
  if (!r) return;
  if (r->size() != window.size()) window.resize(r->size());
  // The frame's place follows the client's.
  const QPoint shift = r->topLeft() - window.geometry().topLeft();
  if (!shift.isNull()) window.move(window.pos() + shift);
}

}  // namespace vel::uikit
