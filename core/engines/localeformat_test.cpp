/*
 * Checks that short dates round-trip under whatever locale is current, that malformed texts are
 * refused, and that a missing year takes the clock's year. Each test pins Now with a FakeClock, so
 * two-digit year windowing is repeatable.
 */
#include "core/engines/localeformat.h"

#include <gtest/gtest.h>

#include "core/base/clock.h"

namespace vel {
namespace {

TEST(ShortDate, ReadsBackWhatItWrites) {
  FakeClock fake(EncodeDateTime(2024, 1, 31, 15, 30, 0, 0));
  ScopedClock scoped(fake);
  // A leap day and years on both sides of 2000 exercise the 50-year window whenever the format
  // writes "yy".
  for (const TDateTime d : {EncodeDate(2024, 3, 1), EncodeDate(1999, 12, 31),
                            EncodeDate(2030, 7, 4), EncodeDate(2024, 2, 29)}) {
    TDateTime back = 0;
    ASSERT_TRUE(TryShortDateToDate(ShortDateText(d), back)) << ShortDateText(d);
    EXPECT_EQ(back, d) << ShortDateText(d);
  }
}

TEST(ShortDate, TextsThatAreNoDate) {
  FakeClock fake(EncodeDateTime(2024, 1, 31, 15, 30, 0, 0));
  ScopedClock scoped(fake);
  const std::string sample = ShortDateText(EncodeDate(2024, 11, 22));
  // "12" has one number, "1/2/3/4" four, "99999/1/1" a five-digit part, and the last two are
  // invalid in any part order.
  for (const char* text : {"", "never", "12", "1/2/3/4", "99999/1/1", "0/0/0", "45/45/45"}) {
    TDateTime out = 7;
    EXPECT_FALSE(TryShortDateToDate(text, out)) << text;
  }
  TDateTime out = 0;
  EXPECT_TRUE(TryShortDateToDate(" " + sample + " ", out)) << "blanks around the date";
}

TEST(ShortDate, WithoutAYearTheCurrentOne) {
  FakeClock fake(EncodeDateTime(2031, 6, 1, 8, 0, 0, 0));
  ScopedClock scoped(fake);
  // The sample without its year part: day and month in the format's order.
  const std::string format = ShortDateFormat();
  // Writing day and month in the format's order makes either text mean March 4.
  const bool monthFirst = format.find('m') < format.find('d');
  TDateTime out = 0;
  ASSERT_TRUE(TryShortDateToDate(monthFirst ? "3/4" : "4/3", out));
  EXPECT_EQ(out, EncodeDate(2031, 3, 4));
}

}  // namespace
}  // namespace vel
