/*
 * Checks saturatingAdd for 32-bit sums with 64-bit addends and for same-width sums, including
 * extreme values whose exact sum lies far outside the result's range.
 */
#include "core/base/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vel {
namespace {

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

TEST(SaturatingAdd, ThirtyTwoBitsWithAWiderAddend) {
  const struct {
    const char* name;
    int32_t a;
    int64_t b;
    int32_t sum;
  } cases[] = {
      {"in range", 5, -7, -2},
      {"reaches the top exactly", kMax32 - 1, 1, kMax32},
      {"one past the top", kMax32, 1, kMax32},
      {"addend beyond 32 bits", 0, int64_t{1} << 40, kMax32},
      {"negative addend beyond 32 bits", 10, -(int64_t{1} << 40), kMin32},
      {"one below the bottom", kMin32, -1, kMin32},
      {"widest addends", -1, kMax64, kMax32},
      {"widest negative addend", 1, kMin64, kMin32},
      {"back from the bottom", kMin32, kMax64, kMax32},
  };
  // "back from the bottom": kMin32 + kMax64 fits in neither type, yet __builtin_add_overflow works
  // with the exact sum, which is positive, so the result is kMax32 and not a wrapped value.
  for (const auto& c : cases) EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.name;
}

TEST(SaturatingAdd, SameWidth) {
  const struct {
    const char* name;
    int64_t a, b, sum;
  } cases[] = {
      {"reaches the top exactly", kMax64 - 3, 3, kMax64},
      {"past the top", kMax64 - 3, 4, kMax64},
      {"past the bottom", kMin64 + 3, -4, kMin64},
      {"opposite signs never saturate", kMin64, kMax64, -1},
  };
  // kMin64 + kMax64 is exactly -1, which fits, so neither bound is used.
  for (const auto& c : cases) EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.name;
  // With both operands int32, 2 × kMax32 overflows upward and b > 0 picks the top; two kMin32 pick
  // the bottom.
  EXPECT_EQ(saturatingAdd(kMax32, kMax32), kMax32);
  EXPECT_EQ(saturatingAdd(kMin32, kMin32), kMin32);
}

}  // namespace
}  // namespace vel
