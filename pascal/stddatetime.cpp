/*
 * Builds the date-and-time routine library that scripts call: each entry pairs a Pascal
 * declaration with a host lambda that reads its arguments from the HostCall, converts them through
 * the vel and datetime helpers, and writes the result back. TDateTime values travel as doubles
 * whose whole part counts days and whose fraction is the time of day, so Date truncates, Time
 * keeps the fraction and IncHour divides by 24. The library is built once, on the first call to
 * dateTime(), and then shared read-only. Bad input raises EConvertError in the script instead of
 * returning a flag.
 */
#include "pascal/stdlib.h"

#include "pascal/datetime.h"
#include "pascal/hostcall.h"

#include <cmath>

namespace pascal::stdlib {

namespace {

// The range checks run before the casts to int, so a year of 2^32 + 2024 is refused instead of
// casting to 2024 and encoding as a valid date. Values the checks pass but TryEncodeDate refuses,
// such as 31 February, raise the same error.
double encodeDate(std::int64_t y, std::int64_t m, std::int64_t d) {
  double out;
  if (y > 9999 || m > 12 || d > 31 ||
      !vel::TryEncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), out))
    detail::raise("EConvertError", "Invalid argument to date encode");
  return out;
}

// This follows the same order as encodeDate: upper bounds first, so oversized Int64 arguments
// cannot wrap into range, and then TryEncodeTime for the rest.
double encodeTime(std::int64_t h, std::int64_t n, std::int64_t s, std::int64_t ms) {
  double out;
  if (h > 23 || n > 59 || s > 59 || ms > 999 ||
      !vel::TryEncodeTime(static_cast<int>(h), static_cast<int>(n), static_cast<int>(s),
                          static_cast<int>(ms), out))
    detail::raise("EConvertError", "Invalid argument to time encode");
  return out;
}

// yyyy-mm-dd[ hh:nn[:ss]]
bool parseDateTime(const std::string& s, double& out, bool needDate) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  char tail = 0;
  // sscanf returns how many fields it filled: 3 for a bare date, 5 with hours and minutes, 6 with
  // seconds. A count of 4 is an hour with no minutes and 7 means a character followed the seconds,
  // so both fail, as does any count below 3, including EOF on an empty string.
  int n = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &sec, &tail);
  if (n < 3 || n == 4 || n == 7) return false;
  double date, time = 0;
  if (!vel::TryEncodeDate(y, mo, d, date)) return false;
  // Only counts of 5 or 6 add a time. With 3 fields the time stays 0, giving midnight of that day,
  // and seconds stay 0 when only hh:nn was given.
  if (n >= 5 && (needDate || true) && !vel::TryEncodeTime(h, mi, sec, 0, time)) return false;
  out = date + time;
  return true;
}

std::shared_ptr<Library> build() {
  auto lib = std::make_shared<Library>();
  Library& L = *lib;
  L.addRoutine("function EncodeDate(Year, Month, Day: Word): TDateTime;", [](HostCall& c) {
    c.returnReal(encodeDate(c.intArg(0), c.intArg(1), c.intArg(2)));
  });
  L.addRoutine("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", [](HostCall& c) {
    c.returnReal(encodeTime(c.intArg(0), c.intArg(1), c.intArg(2), c.intArg(3)));
  });
  L.addRoutine("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);",
               [](HostCall& c) {
                 int y, m, d;
                 datetime::decodeDate(c.realArg(0), y, m, d);
                 c.varArg(1).i = y;
                 c.varArg(2).i = m;
                 c.varArg(3).i = d;
               });
  L.addRoutine("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);",
               [](HostCall& c) {
                 int h, m, s, ms;
                 datetime::decodeTime(c.realArg(0), h, m, s, ms);
                 c.varArg(1).i = h;
                 c.varArg(2).i = m;
                 c.varArg(3).i = s;
                 c.varArg(4).i = ms;
               });
  L.addRoutine("function Now: TDateTime;", [](HostCall& c) { c.returnReal(c.now()); });
  L.addRoutine("function Date: TDateTime;", [](HostCall& c) { c.returnReal(std::trunc(c.now())); });
  L.addRoutine("function Time: TDateTime;", [](HostCall& c) {
    double n = c.now();
    c.returnReal(n - std::trunc(n));
  });
  L.addRoutine("function DayOfWeek(const DateTime: TDateTime): Word;",
               [](HostCall& c) { c.returnInt(datetime::dayOfWeek(c.realArg(0))); });
  L.addRoutine("function DateTimeToUnix(const AValue: TDateTime): Int64;",
               [](HostCall& c) { c.returnInt(datetime::toUnix(c.realArg(0))); });
  L.addRoutine("function UnixToDateTime(const AValue: Int64): TDateTime;",
               [](HostCall& c) { c.returnReal(datetime::fromUnix(c.intArg(0))); });
  L.addRoutine(
      "function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
      [](HostCall& c) { c.returnString(datetime::formatDateTime(c.strArg(0), c.realArg(1))); });
  L.addRoutine("function DateToStr(const DateTime: TDateTime): string;",
               [](HostCall& c) { c.returnString(datetime::dateToStr(c.realArg(0))); });
  L.addRoutine("function TimeToStr(const DateTime: TDateTime): string;",
               [](HostCall& c) { c.returnString(datetime::timeToStr(c.realArg(0))); });
  L.addRoutine("function DateTimeToStr(const DateTime: TDateTime): string;",
               [](HostCall& c) { c.returnString(datetime::dateTimeToStr(c.realArg(0))); });
  L.addRoutine("function StrToDate(const S: string): TDateTime;", [](HostCall& c) {
    double v;
    // Any nonzero time part leaves a fraction, so StrToDate refuses a string with a time such as
    // 12:00, while StrToDateTime accepts it.
    if (!parseDateTime(c.strArg(0), v, true) || v != std::trunc(v))
      detail::raise("EConvertError", "'" + c.strArg(0) + "' is not a valid date");
    c.returnReal(v);
  });
  L.addRoutine("function StrToDateTime(const S: string): TDateTime;", [](HostCall& c) {
    double v;
    if (!parseDateTime(c.strArg(0), v, true))
      detail::raise("EConvertError", "'" + c.strArg(0) + "' is not a valid date and time");
    c.returnReal(v);
  });
  L.addRoutine("function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer): TDateTime;",
               [](HostCall& c) { c.returnReal(c.realArg(0) + static_cast<double>(c.intArg(1))); });
  // Hours become fractions of a day, so 36 hours adds 36 / 24 = 1.5 days. IncMinute divides by the
  // 1440 minutes in a day.
  L.addRoutine(
      "function IncHour(const AValue: TDateTime; const ANumberOfHours: Int64): TDateTime;",
      [](HostCall& c) { c.returnReal(c.realArg(0) + static_cast<double>(c.intArg(1)) / 24.0); });
  L.addRoutine(
      "function IncMinute(const AValue: TDateTime; const ANumberOfMinutes: Int64): TDateTime;",
      [](HostCall& c) { c.returnReal(c.realArg(0) + static_cast<double>(c.intArg(1)) / 1440.0); });
  // The absolute difference makes argument order irrelevant. The 1e-9 nudge lets a difference that
  // rounding left at 2.9999999999 count as 3 days, and truncation drops any partial day.
  L.addRoutine("function DaysBetween(const ANow, AThen: TDateTime): Integer;", [](HostCall& c) {
    c.returnInt(
        static_cast<std::int64_t>(std::trunc(std::fabs(c.realArg(0) - c.realArg(1)) + 1e-9)));
  });
  L.addRoutine("function IsLeapYear(Year: Word): Boolean;",
               [](HostCall& c) { c.returnBool(vel::IsLeapYear(static_cast<int>(c.intArg(0)))); });
  L.addRoutine("function DaysInAMonth(const AYear, AMonth: Word): Word;", [](HostCall& c) {
    c.returnInt(vel::DaysInMonth(static_cast<int>(c.intArg(0)), static_cast<int>(c.intArg(1))));
  });
  // Each part routine decodes the whole value into v (year, month, day, hour, minute, second,
  // millisecond) and returns the index it captured. The index is captured by value because each
  // call to part returns before any script runs.
  auto part = [&](const char* decl, int which) {
    L.addRoutine(decl, [which](HostCall& c) {
      int v[7];
      datetime::decodeDate(c.realArg(0), v[0], v[1], v[2]);
      datetime::decodeTime(c.realArg(0), v[3], v[4], v[5], v[6]);
      c.returnInt(v[which]);
    });
  };
  part("function YearOf(const AValue: TDateTime): Word;", 0);
  part("function MonthOf(const AValue: TDateTime): Word;", 1);
  part("function DayOf(const AValue: TDateTime): Word;", 2);
  part("function HourOf(const AValue: TDateTime): Word;", 3);
  part("function MinuteOf(const AValue: TDateTime): Word;", 4);
  part("function SecondOf(const AValue: TDateTime): Word;", 5);
  return lib;
}

}  // namespace

std::shared_ptr<const Library> dateTime() {
  // As a function-local static, the library is built on the first call, and every later caller
  // gets the same shared pointer.
  static const std::shared_ptr<const Library> lib = build();
  return lib;
}

std::vector<std::shared_ptr<const Library>> all() {
  return {dateTime(), baseClasses(), listsAndStreams()};
}

}  // namespace pascal::stdlib
