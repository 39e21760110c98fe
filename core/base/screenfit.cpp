#include "core/base/screenfit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vel {

namespace {

// The start of a span of Size (at most AreaSize) that lies in the area's span, as near Start
// as it can be.
int fitSpan(int Start, int Size, int AreaStart, int AreaSize) {
  const int64_t last = int64_t(AreaStart) + AreaSize - Size;
  return static_cast<int>(std::clamp<int64_t>(Start, AreaStart, last));
}

// One side's size: grown to Need within Room and Max, then cut to Room, never below Min.
int openingSpan(int Now, int Need, int Min, int Max, int Room) {
  int size = Now;
  if (Need > size) size = std::max(size, std::min({Need, Max, Room}));
  if (size > Room) size = Room;
  return std::max(size, Min);
}

}  // namespace

TScreenRect FitRectIntoArea(const TScreenRect& Rect, const TScreenRect& Area) {
  if (Area.Width <= 0 || Area.Height <= 0 || Rect.Width <= 0 || Rect.Height <= 0) return Rect;
  TScreenRect r = Rect;
  r.Width = std::min(r.Width, Area.Width);
  r.Height = std::min(r.Height, Area.Height);
  r.Left = fitSpan(r.Left, r.Width, Area.Left, Area.Width);
  r.Top = fitSpan(r.Top, r.Height, Area.Top, Area.Height);
  return r;
}

TFrameMargins WindowFrame(const TScreenRect& Client, const TScreenRect& Frame,
                          double DevicePixelRatio) {
  const double ratio = DevicePixelRatio > 0 ? DevicePixelRatio : 1.0;
  const auto side = [ratio](int told, int assumedDevicePixels) {
    return std::max(told, static_cast<int>(std::ceil(assumedDevicePixels / ratio)));
  };
  const TFrameMargins& assumed = kAssumedWindowFrame;
  return {side(Client.Left - Frame.Left, assumed.Left), side(Client.Top - Frame.Top, assumed.Top),
          side(Frame.Left + Frame.Width - Client.Left - Client.Width, assumed.Right),
          side(Frame.Top + Frame.Height - Client.Top - Client.Height, assumed.Bottom)};
}

TScreenRect OpeningClientRect(const TScreenRect& Client, const TWindowNeeds& Needs,
                              const TFrameMargins& Frame, const TScreenRect& Area) {
  const int frameWidth = Frame.Left + Frame.Right;
  const int frameHeight = Frame.Top + Frame.Bottom;
  const bool known = Area.Width > 0 && Area.Height > 0;
  // Without an area only the content limits the growth, and nothing is cut.
  const int roomWidth =
      known ? Area.Width - frameWidth : std::max(Client.Width, Needs.Content.Width);
  const int roomHeight =
      known ? Area.Height - frameHeight : std::max(Client.Height, Needs.Content.Height);
  TScreenRect r = Client;
  r.Width =
      openingSpan(Client.Width, Needs.Content.Width, Needs.Min.Width, Needs.Max.Width, roomWidth);
  r.Height = openingSpan(Client.Height, Needs.Content.Height, Needs.Min.Height, Needs.Max.Height,
                         roomHeight);
  if (!known) return r;
  const TScreenRect framed{r.Left - Frame.Left, r.Top - Frame.Top, r.Width + frameWidth,
                           r.Height + frameHeight};
  const TScreenRect placed = FitRectIntoArea(framed, Area);
  r.Left = placed.Left + Frame.Left;
  r.Top = placed.Top + Frame.Top;
  return r;
}

}  // namespace vel
