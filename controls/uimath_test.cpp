/*
 * Pins three behaviours: MulDiv rounds halves away from zero, MulDiv returns -1 for a zero divisor
 * or a result outside 32 bits, and RoundHalfEven sends ties to the even neighbour.
 */
#include "controls/uimath.h"

#include <gtest/gtest.h>

#include <limits>

namespace vel {
namespace {

TEST(UiMath, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {1, 100, 200, 1},    // 0.5 -> 1
      {3, 100, 200, 2},    // 1.5 -> 2
      {-1, 100, 200, -1},  // -0.5 -> -1
      {1, -100, 200, -1},
      {1, 100, -200, -1},
      {-1, 100, -200, 1},
      {2, 100, 300, 1},      // 0.667 -> 1
      {1, 100, 300, 0},      // 0.333 -> 0
      {199, 100, 200, 100},  // 99.5 -> 100
      {0, 5, 7, 0},
      // The 64-bit product does not overflow.
      {2000000000, 2000000000, 2000000000, 2000000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(UiMath, MulDivFailsWithMinusOne) {
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  // The 64-bit product is 8589934588, and dividing by 2 gives 4294967294, which is beyond
  // INT32_MAX, so -1 comes back.
  EXPECT_EQ(MulDiv(std::numeric_limits<int32_t>::max(), 4, 2), -1);
  // The result -2147483648 lies below -INT32_MAX, the lowest value MulDiv accepts, so it reports
  // -1.
  EXPECT_EQ(MulDiv(std::numeric_limits<int32_t>::min(), 1, 1), -1);
}

TEST(UiMath, RoundHalfEven) {
  struct Case {
    double v;
    int64_t expected;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
  // std::nearbyint in the default round-to-nearest mode sends 2.5 to 2 and -1.5 to -2.
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.expected) << c.v;
}

}  // namespace
}  // namespace vel
