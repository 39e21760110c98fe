/*
 * Table tests for window placement: fitting a rect into an available area, growing a client rect
 * to its content within the screen less the frame, and the frame margins as drawn or assumed at a
 * device pixel ratio. Each failure prints the case's name and the rect obtained.
 */
#include "core/base/screenfit.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace vel {
namespace {

TEST(ScreenFit, RectsEndInsideTheAvailableArea) {
  // 1280x900 less a panel of 40 at the top, and a second screen to the right.
  const TScreenRect area{0, 40, 1280, 860};
  // A second screen whose area starts at x 1280, for an area with an offset.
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
  // Over the right edge: left is clamped to 1280 - 783 = 497. Stored at 3000,2000 with 600x400:
  // left 1280 - 600 = 680, top 40 + 860 - 400 = 500. The far-out case still ends at 680,40 because
  // the bound is reckoned in 64 bits.
  for (const auto& c : cases) {
    const TScreenRect r = FitRectIntoArea(c.rect, c.area);
    EXPECT_EQ(r, c.fitted) << c.name << ": " << r.Left << "," << r.Top << " " << r.Width << "x"
                           << r.Height;
  }
}

TEST(ScreenFit, WindowsOpenAtTheirContentsSizeAsFarAsTheScreenAllows) {
  // 1280x900 less a panel of 40 at the top; a frame of 4 around and a title bar of 32.
  const TScreenRect area{0, 40, 1280, 860};
  const TFrameMargins frame{4, 32, 4, 4};
  // kNoMax is large enough to bound no case.
  constexpr int kNoMax = 16777215;
  const TWindowNeeds content{{900, 600}, {300, 200}, {kNoMax, kNoMax}};
  const struct {
    const char* name;
    TScreenRect client;
    TWindowNeeds needs;
    TScreenRect area;
    TScreenRect opened;
  } cases[] = {
      {"grows to its content", {100, 100, 660, 610}, content, area, {100, 100, 900, 610}},
      {"a larger stored size stays", {50, 80, 1000, 700}, content, area, {50, 80, 1000, 700}},
      {"grown over the right edge moves left",
       {600, 100, 400, 300},
       content,
       area,
       {376, 100, 900, 600}},
      {"content wider than the screen: the screen less the frame",
       {20, 100, 600, 380},
       {{2668, 380}, {300, 200}, {kNoMax, kNoMax}},
       area,
       {4, 100, 1272, 380}},
      {"cut to the screen, the frame kept on it",
       {0, 0, 1400, 1000},
       content,
       area,
       {4, 72, 1272, 824}},
      {"never below its minimum",
       {0, 72, 500, 400},
       {{0, 0}, {1300, 300}, {kNoMax, kNoMax}},
       area,
       {4, 72, 1300, 400}},
      {"never past its maximum",
       {100, 100, 400, 300},
       {{900, 600}, {0, 0}, {424, 137}},
       area,
       {100, 100, 424, 300}},
      {"no content size known keeps the size",
       {100, 100, 400, 300},
       {},
       area,
       {100, 100, 400, 300}},
      {"no screen known: grows, nothing cut",
       {-50, -50, 400, 300},
       content,
       {},
       {-50, -50, 900, 600}},
  };
  // Room is 1280 - 8 = 1272 by 860 - 36 = 824. Grown over the right edge: the framed rect at 596
  // with width 908 moves to 1280 - 908 = 372, so the client lies at 376. Cut to the screen:
  // 1400x1000 becomes 1272x824, and the frame at -4,-32 moves to 0,40, so the client lies at 4,72.
  for (const auto& c : cases) {
    // Minimum 1300 keeps the width past the room of 1272, while the placement uses the frame cut
    // to the area, so left becomes 4. Maximum 424 stops the growth toward 900, and the height of
    // 300 already exceeds its maximum of 137, so it stays.
    const TScreenRect r = OpeningClientRect(c.client, c.needs, frame, c.area);
    EXPECT_EQ(r, c.opened) << c.name << ": " << r.Left << "," << r.Top << " " << r.Width << "x"
                           << r.Height;
  }
}

TEST(ScreenFit, TheFrameDrawnButAtLeastTheOneReckonedWith) {
  const TScreenRect client{100, 132, 600, 400};
  const struct {
    const char* name;
    TScreenRect frame;
    double ratio;
    TFrameMargins margins;
  } cases[] = {
      {"drawn wider than reckoned", {94, 92, 612, 446}, 1.0, {6, 40, 6, 6}},
      {"drawn thinner: the least reckoned", {98, 130, 604, 404}, 1.0, {4, 32, 4, 4}},
      {"none told, scale 1", client, 1.0, {4, 32, 4, 4}},
      {"none told, scale 2: logical pixels", client, 2.0, {2, 16, 2, 2}},
      {"none told, scale 1.5 rounds up", client, 1.5, {3, 22, 3, 3}},
  };
  // Drawn wider: left 100 - 94 = 6, top 132 - 92 = 40, right 94 + 612 - 700 = 6. A frame equal to
  // the client tells 0 on every side, so the assumed 4,32,4,4 divided by the ratio and rounded up
  // wins: at 1.5, 32 gives 22 and 4 gives 3.
  for (const auto& c : cases) {
    const TFrameMargins m = WindowFrame(client, c.frame, c.ratio);
    EXPECT_EQ((std::array{m.Left, m.Top, m.Right, m.Bottom}),
              (std::array{c.margins.Left, c.margins.Top, c.margins.Right, c.margins.Bottom}))
        << c.name;
  }
}

}  // namespace
}  // namespace vel
