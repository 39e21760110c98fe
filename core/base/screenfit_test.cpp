#include "core/base/screenfit.h"

#include <gtest/gtest.h>

#include <climits>

namespace vel {
namespace {

TEST(ScreenFit, RectsEndInsideTheAvailableArea) {
  // 1280x900 less a panel of 40 at the top, and a second screen to the right.
  const TScreenRect area{0, 40, 1280, 860};
  const TScreenRect right{1280, 0, 1920, 1080};
  const struct {
    const char* name;
    TScreenRect rect;
    TScreenRect area;
    TScreenRect fitted;
  } cases[] = {
      {"inside stays", {100, 100, 783, 554}, area, {100, 100, 783, 554}},
      {"filling the area stays", {0, 40, 1280, 860}, area, {0, 40, 1280, 860}},
      {"over the right edge moves left", {900, 100, 783, 554}, area, {497, 100, 783, 554}},
      {"over the bottom moves up", {100, 600, 783, 554}, area, {100, 346, 783, 554}},
      {"under the panel moves down", {100, 0, 783, 554}, area, {100, 40, 783, 554}},
      {"off to the left and top", {-500, -300, 400, 300}, area, {0, 40, 400, 300}},
      {"larger than the area is cut", {-10, 0, 1680, 1108}, area, {0, 40, 1280, 860}},
      {"too wide only", {200, 100, 2000, 300}, area, {0, 100, 1280, 300}},
      {"stored on a screen that is gone", {3000, 2000, 600, 400}, area, {680, 500, 600, 400}},
      {"area with an offset", {100, 100, 600, 400}, right, {1280, 100, 600, 400}},
      {"far out, no overflow", {INT_MAX - 10, INT_MIN + 10, 600, 400}, area, {680, 40, 600, 400}},
      {"empty area changes nothing", {-50, -50, 600, 400}, {0, 0, 0, 0}, {-50, -50, 600, 400}},
      {"no size changes nothing", {-50, -50, 0, 0}, area, {-50, -50, 0, 0}},
  };
  for (const auto& c : cases) {
    const TScreenRect r = FitRectIntoArea(c.rect, c.area);
    EXPECT_EQ(r, c.fitted) << c.name << ": " << r.Left << "," << r.Top << " " << r.Width << "x"
                           << r.Height;
  }
}

}  // namespace
}  // namespace vel
