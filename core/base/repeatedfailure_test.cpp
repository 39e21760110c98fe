/*
 * Drives TRepeatedFailure on a fake clock: one line at first, silence through 59 seconds of
 * repeats, one line a minute on, a line on each change of cause, and one at once after Clear.
 */
#include "core/base/repeatedfailure.h"

#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/base/datetime.h"

namespace vel {
namespace {

TEST(RepeatedFailure, OnceThenOnChangeOrAfterAMinute) {
  FakeClock fake{EncodeDateTime(2026, 3, 7, 9, 0, 0, 0)};
  ScopedClock scoped(fake);
  TRepeatedFailure f;
  const std::string full = "Can't write pending.ent: No space left on device";
  EXPECT_TRUE(f.Due(full));
  int logged = 0;
  for (int i = 0; i < 590; ++i) {  // ten times a second for 59 seconds
    fake.advanceMs(100);
    logged += f.Due(full);
  }
  EXPECT_EQ(logged, 0);
  // 590 × 100 ms plus 1000 ms is exactly 60000 ms; the difference is no longer below kRepeatMs, so
  // the line is due.
  fake.advanceMs(1000);
  EXPECT_TRUE(f.Due(full)) << "a minute on";
  EXPECT_FALSE(f.Due(full));
  EXPECT_TRUE(f.Due("Can't write pending.ent: Read-only file system")) << "another cause";
  EXPECT_TRUE(f.Due(full)) << "and back";
  f.Clear();
  EXPECT_TRUE(f.Due(full)) << "a new failure after a success";
}

}  // namespace
}  // namespace vel
