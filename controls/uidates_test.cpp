/*
 * Checks the conversions of uidates.h both ways from one table, and that out-of-range, NaN and
 * invalid inputs give invalid Qt values or 0.
 */
#include "controls/uidates.h"

#include <gtest/gtest.h>

#include <limits>

namespace vel {
namespace {

TEST(UiDates, DaysAndTimesBothWays) {
  struct Case {
    TDateTime dt;
    QDateTime q;
    // The whole day fromQDate returns for q's date. For -1.25 that day is -1: the date is
    // 1899-12-29, and its 06:00 time is dropped.
    TDateTime day;
  } cases[] = {
      {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
      {EncodeDateTime(2024, 2, 29, 13, 45, 10, 250),
       QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 250)), EncodeDate(2024, 2, 29)},
      {EncodeDate(1, 1, 1), QDateTime(QDate(1, 1, 1), QTime(0, 0)), EncodeDate(1, 1, 1)},
      {EncodeDate(9999, 12, 31), QDateTime(QDate(9999, 12, 31), QTime(0, 0)),
       EncodeDate(9999, 12, 31)},
      // Negative days keep a positive time of day.
      {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toQDateTime(c.dt), c.q) << c.dt;
    EXPECT_EQ(toQDate(c.dt), c.q.date()) << c.dt;
    EXPECT_DOUBLE_EQ(fromQDateTime(c.q), c.dt) << c.dt;
    EXPECT_DOUBLE_EQ(fromQDate(c.q.date()), c.day) << c.dt;
  }
}

TEST(UiDates, OutOfRangeAndInvalid) {
  // 1e9 days lies far beyond 9999-12-31, so no QDate is formed.
  EXPECT_FALSE(toQDate(1e9).isValid());
  EXPECT_FALSE(toQDate(std::numeric_limits<double>::quiet_NaN()).isValid());
  EXPECT_FALSE(toQDateTime(-1e9).isValid());
  EXPECT_EQ(fromQDate(QDate()), 0);
  EXPECT_EQ(fromQDateTime(QDateTime()), 0);
  // Year 10000 is a valid QDate but lies outside 1..9999, so 0 comes back.
  EXPECT_EQ(fromQDate(QDate(10000, 1, 1)), 0);
}

}  // namespace
}  // namespace vel
