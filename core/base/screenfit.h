// Where a window may lie on the screen and how large it opens: the one rule every window kit
// (the add-in's dialogs, the mail host's windows) applies when a window opens. Pure geometry,
// no window system.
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

struct TScreenSize {
  int Width = 0;
  int Height = 0;

  bool operator==(const TScreenSize&) const = default;
};

// A window's frame around its client area: borders and title bar.
struct TFrameMargins {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// The least frame reckoned with: a common window manager's borders and title bar, in device
// pixels. Before a window is first shown the window system tells no frame, a bare X server
// never draws one, and some platforms tell a thinner one than a desktop draws.
inline constexpr TFrameMargins kAssumedWindowFrame{4, 32, 4, 4};

// The frame around a window's Client rect: each side as the window system drew it (Frame, its
// frame rect), but at least kAssumedWindowFrame in logical pixels at DevicePixelRatio.
TFrameMargins WindowFrame(const TScreenRect& Client, const TScreenRect& Frame,
                          double DevicePixelRatio);

// Rect moved and cut to lie inside Area (the screen's available area): a rect that lies wholly
// inside stays as it is (a stored placement is kept); one larger than the area is cut to the
// area's size; then it is moved only as far as it must to lie inside. An empty area, or a rect
// with no size, changes nothing.
TScreenRect FitRectIntoArea(const TScreenRect& Rect, const TScreenRect& Area);

// What a window asks for when it opens.
struct TWindowNeeds {
  TScreenSize Content;  // the size its content needs (no size: none known)
  TScreenSize Min;      // below this its controls would be cut
  TScreenSize Max;      // it never grows past this
};

// The client rect a window opens at: Client (where it lies now, with the size it was given)
// grows to the size its content needs as far as Area (less the frame) allows, never past Max;
// a larger size stays. Then the window with its frame is cut to Area, never below Min, and
// moved inside as FitRectIntoArea says. An empty area only grows the window to its content.
TScreenRect OpeningClientRect(const TScreenRect& Client, const TWindowNeeds& Needs,
                              const TFrameMargins& Frame, const TScreenRect& Area);

}  // namespace vel
