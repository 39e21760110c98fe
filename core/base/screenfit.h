// Where a window may lie on the screen: the one rule every window kit (the add-in's dialogs,
// the mail host's windows) applies when a window opens. Pure geometry, no window system.
//
// Thread-safe: no state.
#pragma once

namespace vel {

// A rectangle in screen pixels.
struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  bool operator==(const TScreenRect&) const = default;
};

// Rect moved and cut to lie inside Area (the screen's available area): a rect that lies wholly
// inside stays as it is (a stored placement is kept); one larger than the area is cut to the
// area's size; then it is moved only as far as it must to lie inside. An empty area, or a rect
// with no size, changes nothing.
TScreenRect FitRectIntoArea(const TScreenRect& Rect, const TScreenRect& Area);

}  // namespace vel
