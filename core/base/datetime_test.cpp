/*
 * Checks the date routines against fixed serials. The tests cover encode and decode round trips,
 * the calendar's edges and the shared calendar cases under both SerialRules settings. They also
 * cover formatting, out-of-range input and the Unix conversions, then the fake and scoped clocks.
 */
#include "core/base/datetime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/base/clock.h"
#include "core/base/datetime_testcases.h"

namespace vel {
namespace {

TEST(DateTime, EncodeDecodeRoundTrip) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // Serial -1 checks the day before the epoch.
  const Case cases[] = {{1899, 12, 30, 0},    {1900, 1, 1, 2},       {1982, 2, 18, 30000},
                        {2000, 2, 29, 36585}, {2024, 12, 31, 45657}, {1899, 12, 29, -1}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    // Packing y, m and d into one number lets one comparison report the whole date.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
  }
  TDateTime out = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, out));
  // Hour 24 is rejected, so midnight can only be written as 0.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
  TDateTime dt = EncodeDateTime(2024, 3, 5, 23, 59, 58, 999);
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235958999);
}

TEST(DateTime, LeapDaysAndTheEndsOfTheCalendar) {
  const struct {
    int y, m, d;
    bool valid;
    double serial;
  } cases[] = {
      {1900, 2, 28, true, 60},    {1900, 2, 29, false, 0},       {1900, 3, 1, true, 61},
      {2000, 2, 29, true, 36585}, {2024, 2, 29, true, 45351},    {2023, 2, 29, false, 0},
      {1, 1, 1, true, -693593},   {9999, 12, 31, true, 2958465}, {0, 12, 31, false, 0},
      {10000, 1, 1, false, 0},    {2024, 13, 1, false, 0},       {2024, 0, 1, false, 0},
      {2024, 4, 31, false, 0},    {2024, 4, 0, false, 0},        {2024, 257, 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    // Seeded with -7 so that a failed TryEncodeDate can be seen to leave out alone.
    TDateTime out = -7;
    EXPECT_EQ(TryEncodeDate(c.y, c.m, c.d, out), c.valid);
    EXPECT_EQ(out, c.valid ? c.serial : -7) << "out is left alone on failure";
    // EncodeDate matches the serial when the date is valid and gives 0 otherwise.
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
  }
  const struct {
    int y;
    bool leap;
    int february;
  } years[] = {{1900, false, 28}, {2000, true, 29}, {2023, false, 28}, {2024, true, 29},
               {2100, false, 28}, {1, false, 28},   {9996, true, 29}};
  for (const auto& c : years) {
    EXPECT_EQ(IsLeapYear(c.y), c.leap) << c.y;
    EXPECT_EQ(DaysInMonth(c.y, 2), c.february) << c.y;
  }
}

// "yyyy-mm-dd hh:nn:ss.zzz weekday" of a serial, from the decode routines.
std::string calendarText(TDateTime dt, SerialRules rules) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dt, y, m, d, rules);
  DecodeTime(dt, h, n, s, ms, rules);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d %d", y, m, d, h, n, s, ms,
                DayOfWeek(dt, rules));
  return text;
}

// Both rules off: the script pack's reading, as in the cases' script column.
constexpr SerialRules kScriptRules{.holdToKnownDates = false, .roundToNextDay = false};

TEST(DateTime, SerialsReadAsDates) {
  for (const auto& c : test::kCalendarCases) {
    SCOPED_TRACE(c.name);
    const TDateTime dt = std::strtod(c.serial, nullptr);
    EXPECT_EQ(calendarText(dt, {}), c.addin);
    // FormatDateTime must give the same text as the decode routines under the default rules.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz ", dt) + std::to_string(DayOfWeek(dt)),
              c.addin);
    EXPECT_EQ(calendarText(dt, kScriptRules), c.script);
  }
}

// Each rule works alone.
TEST(DateTime, SerialRulesApplyOneByOne) {
  // Holding alone keeps a time just before midnight on its day, and clamps 2958466.5 to
  // kMaxDateTime, whose fraction rounds to 23:59:59.999. Rounding alone carries 45351.999999999 to
  // March 1 and, unclamped, carries 2958465.999999999 into year 10000. It also rounds
  // -693594.999999999 up from day -693594 to 0001-01-01.
  const struct {
    SerialRules rules;
    double serial;
    const char* text;
  } cases[] = {
      {{.holdToKnownDates = true, .roundToNextDay = false},
       45351.999999999,
       "2024-02-29 23:59:59.999 5"},
      {{.holdToKnownDates = true, .roundToNextDay = false}, 2958466.5, "9999-12-31 23:59:59.999 6"},
      {{.holdToKnownDates = false, .roundToNextDay = true},
       45351.999999999,
       "2024-03-01 00:00:00.000 6"},
      {{.holdToKnownDates = false, .roundToNextDay = true},
       2958465.999999999,
       "10000-01-01 00:00:00.000 7"},
      {{.holdToKnownDates = false, .roundToNextDay = true},
       -693594.999999999,
       "0001-01-01 00:00:00.000 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.serial << " " << c.rules.holdToKnownDates << c.rules.roundToNextDay);
    EXPECT_EQ(calendarText(c.serial, c.rules), c.text);
  }
  // 3e6 lies within the script bound and passes through; 1e9 is outside the strict bound and gives
  // 0.
  EXPECT_EQ(ClampDateTime(3e6, kScriptRules), 3e6);
  EXPECT_EQ(ClampDateTime(1e9, kScriptRules), 0);
  EXPECT_EQ(ClampDateTime(std::numeric_limits<double>::quiet_NaN(), kScriptRules), 0);
  // Default rules clamp 3e6 to the last known date.
  EXPECT_EQ(ClampDateTime(3e6, SerialRules{}), kMaxDateTime);
}

TEST(DateTime, DayNumbersAndWeekdays) {
  TDateTime dt = EncodeDateTime(2024, 1, 15, 18, 30, 0, 0);  // a Monday
  EXPECT_EQ(DayNumber(dt), 45306);
  // 45306 days of 1440 minutes, plus 18:30 as 1110 minutes.
  EXPECT_EQ(MinuteStamp(dt), 45306LL * 1440 + 18 * 60 + 30);
  EXPECT_EQ(DayOfWeek(dt), 2);
  EXPECT_EQ(DayOfWeek(0), 7);  // 1899-12-30 was a Saturday
  EXPECT_DOUBLE_EQ(DateOf(dt), 45306);
  int y, m, d;
  // Jan 31 plus a month is cut to Feb 29 in leap 2024.
  DecodeDate(IncMonth(EncodeDate(2024, 1, 31), 1), y, m, d);
  EXPECT_EQ(m * 100 + d, 229);
}

TEST(DateTime, FormatTokens) {
  TDateTime dt = EncodeDateTime(2024, 3, 5, 7, 8, 9, 42);
  struct Case {
    const char* fmt;
    const char* out;
  };
  // In hh:mm:ss the m after h means minutes; d.m.yy shows single letters unpadded and yy as two
  // digits.
  const Case cases[] = {
      {"yyyymmdd", "20240305"}, {"hh:nn:ss", "07:08:09"}, {"hh:mm:ss", "07:08:09"},
      {"yyyy-mm", "2024-03"},   {"d.m.yy", "5.3.24"},     {"'at' hh 'h'", "at 07 h"},
      {"zzz", "042"},           {"mm/dd/yy", "03/05/24"},  // a locale's short date keeps its '/'
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, dt), c.out) << c.fmt;
}

// Dates read from files may be any double (a rule's expiry in filter.dat): they are held
// within 0001-01-01 .. 9999-12-31, and no routine overflows on them.
TEST(DateTime, OutOfRangeDatesAreHeldToTheDatesTheSystemKnows) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1.1e14 days is about 9.5e21 ms, past int64, so these cases need the clamp before any
  // conversion to milliseconds; the int64 minimum tests the far negative side.
  const struct {
    const char* name;
    double value;
    const char* date;  // "yyyy-mm-dd hh:nn:ss"
    int32_t day;
    bool known;  // IsKnownDateTime
  } cases[] = {
      {"NaN", nan, "1899-12-30 00:00:00", 0, false},
      {"+inf", inf, "9999-12-31 23:59:59", 2958465, false},
      {"-inf", -inf, "0001-01-01 00:00:00", -693593, false},
      {"1e300", 1e300, "9999-12-31 23:59:59", 2958465, false},
      {"-1e300", -1e300, "0001-01-01 00:00:00", -693593, false},
      {"beyond int64 milliseconds", 1.1e14, "9999-12-31 23:59:59", 2958465, false},
      {"below int64 milliseconds", -1.1e14, "0001-01-01 00:00:00", -693593, false},
      {"int64 minimum as days", -9.2233720368547758e18, "0001-01-01 00:00:00", -693593, false},
      {"day after the last", 2958466.0, "9999-12-31 23:59:59", 2958465, false},
      {"last day", 2958465.5, "9999-12-31 12:00:00", 2958465, true},
      {"first day", -693593.0, "0001-01-01 00:00:00", -693593, true},
      {"an ordinary expiry", 45306.75, "2024-01-15 18:00:00", 45306, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs through formatting, day numbers and clamping, and the closing calls run only
    // to show that they complete.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", c.value), c.date);
    EXPECT_EQ(DayNumber(c.value), c.day);
    EXPECT_EQ(IsKnownDateTime(c.value), c.known);
    EXPECT_GE(ClampDateTime(c.value), kMinDateTime);
    EXPECT_LE(ClampDateTime(c.value), kMaxDateTime);
    (void)MinuteStamp(c.value);
    (void)DayOfWeek(c.value);
    (void)IncMonth(c.value, 1);
  }
  EXPECT_EQ(ClampDateTime(45306.75), 45306.75) << "dates in range stay as they are";
}

TEST(DateTime, UnixRoundTripInLocalTime) {
  TDateTime dt = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
  // 1e-9 of a day is about 86 microseconds; the round trip passes through localtime_r and mktime.
  EXPECT_NEAR(UnixToDateTime(DateTimeToUnix(dt)), dt, 1e-9);
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
  FakeClock fake(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0));
  ScopedClock use(fake);
  TDateTime t0 = Now();
  int64_t m0 = clock().monotonicMs();
  EXPECT_EQ(Now(), t0);
  // A fake sleep returns at once and moves both the monotonic tick and the wall time by 1500 ms.
  clock().sleep(1500);
  EXPECT_EQ(clock().monotonicMs() - m0, 1500);
  EXPECT_NEAR((Now() - t0) * 86400.0, 1.5, 1e-6);
  fake.set(EncodeDate(2030, 1, 1));
  EXPECT_EQ(DayNumber(Now()), DayNumber(EncodeDate(2030, 1, 1)));
}

TEST(Clock, SystemClockIsRestored) {
  Clock* before = &clock();
  {
    FakeClock fake;
    ScopedClock use(fake);
    // Within the scope clock() is the fake; leaving the scope puts back whatever was installed
    // before.
    EXPECT_EQ(&clock(), &fake);
  }
  EXPECT_EQ(&clock(), before);
}

}  // namespace
}  // namespace vel
