// What the fit tests and fit.tsv measure of a window once it sized itself: whether it fits
// the available area of its screen with a window manager's frame, the scroll bars it shows and
// the controls whose text it cuts. Test support only; GUI thread only.
//
// A scroll bar counts when it is shown by a page that scrolls (a QScrollArea, either way) or
// sideways by any other view, and a row of tabs counts while its scroll arrows show. A view's
// bar in the direction its content runs is its content's: a list's bar up and down, the
// sideways bar of a text without word wrap (headers, logs) and of a list that fills its
// columns top to bottom and goes on to the right. A control counts as cut when its text is wider
// than the room it has for it (buttons, check boxes, radio buttons, labels, group box titles, tabs,
// column headers), or when a window's edge or a parent cuts a named control (what a scrolled
// view hides is not cut).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vel::test {

struct WindowMeasure {
  int Width = 0;   // the client area, logical pixels
  int Height = 0;  //
  qreal Scale = 1;
  bool Fits = false;
  QString Placement;        // the frame's rect and the area, for messages
  QStringList ScrollBars;   // "<view> sideways" ...
  QStringList CutControls;  // "<name> \"<text>\""
};

// Lets events through until the window's geometry stayed the same for a while (its timers
// that fill and size it ran), at most a few seconds.
void settleWindow(QWidget& window);

WindowMeasure measureWindow(QWidget& window);

// True where the fit tests also fail on a scroll bar: scale 1 on a screen of 1280x900 or more.
bool screenHasRoom(const QWidget& window);

// One view of a window: a page (the pages of its tabs, the innermost ones) or a step of its
// own (shows the calendar ...). Show brings it in front.
struct WindowView {
  std::string Name;  // empty: the window as it opened
  std::function<void(QWidget& window)> Show;
};
// The innermost pages of every tab row of the window, by their names; the window itself when
// it has no tabs.
std::vector<WindowView> pagesOf(QWidget& window);

// Brings the pages that hold control in front.
void bringToFront(QWidget& control, QWidget& window);

// A row of fit.tsv (tab separated, no line end): window, scale, width, height, fits, scroll
// bar shown, cut controls.
std::string fitRow(const std::string& window, const WindowMeasure& m);

// The failures of a measure as test messages; at scale 1 on a roomy screen scroll bars too.
QStringList fitFailures(const QWidget& window, const WindowMeasure& m);

}  // namespace vel::test
