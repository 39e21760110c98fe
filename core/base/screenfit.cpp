#include "core/base/screenfit.h"

#include <algorithm>
#include <cstdint>

namespace vel {

namespace {

// The start of a span of Size (at most AreaSize) that lies in the area's span, as near Start
// as it can be.
int fitSpan(int Start, int Size, int AreaStart, int AreaSize) {
  const int64_t last = int64_t(AreaStart) + AreaSize - Size;
  return static_cast<int>(std::clamp<int64_t>(Start, AreaStart, last));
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

}  // namespace vel
