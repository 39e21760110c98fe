/*
 * Converts TDateTime serials to calendar parts and back. Every decode goes through splitSerial,
 * which clamps by the SerialRules and splits a serial into a day and that day's milliseconds.
 * civilFromDay then turns the day into a date, reaching past chrono's years by whole 400-year
 * cycles. Encoding checks the parts before chrono sees them, FormatDateTime decodes once and then
 * walks its format, and the Unix conversions go through the C library's local time.
 */
#include "core/base/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vel {

namespace {
namespace chr = std::chrono;

constexpr double kMsPerDay = 86400000.0;
constexpr int64_t kWholeDayMs = 86400000;
constexpr int64_t kUnixEpochDay = 25569;      // 1970-01-01 as TDateTime
constexpr int64_t kDaysPer400Years = 146097;  // after which the Gregorian calendar repeats
// Under script rules a serial must lie strictly within this many days of the epoch, or it reads as
// 0.
constexpr double kFarthestScriptDay = 1e9;

// Rounds toward minus infinity for a positive b: floorDiv(-1, 60000) is -1, where plain division
// gives 0.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}

// A serial as a day (since 1899-12-30) and the milliseconds of that day.
struct DayAndTime {
  int64_t day;
  int64_t ms;
};

DayAndTime splitSerial(TDateTime dt, SerialRules rules) {
  // Clamping first keeps dt * kMsPerDay within int64 for llround; even 1e9 days is only 8.64e16
  // ms.
  dt = ClampDateTime(dt, rules);
  if (rules.roundToNextDay && dt >= 0) {
    // E.g. 45351.999999999 gives 3918412799999.91 ms, which rounds to 3918412800000: day 45352, ms
    // 0, so 2024-03-01 00:00.
    const int64_t ms = std::llround(dt * kMsPerDay);  // the whole serial to milliseconds
    return {ms / kWholeDayMs, ms % kWholeDayMs};
  }
  // Otherwise (a negative serial, or no rounding to the next day) the truncated whole part is the
  // day and the fraction's size, rounded to ms, is the time: -1.25 is day -1 with 21600000 ms
  // (06:00).
  const double whole = std::trunc(dt);
  DayAndTime r{static_cast<int64_t>(whole), std::llround(std::fabs(dt - whole) * kMsPerDay)};
  // A fraction within 0.5 ms of a whole day, as in -1.999999999, becomes the next day's midnight
  // or stays at 23:59:59.999.
  if (r.ms == kWholeDayMs) {
    if (rules.roundToNextDay) {
      ++r.day;
      r.ms = 0;
    } else {
      r.ms = kWholeDayMs - 1;
    }
  }
  return r;
}

chr::sys_days unixDays(int64_t day) {
  return chr::sys_days{chr::days{day - kUnixEpochDay}};
}

// chrono's years end at 32767; the script pack reads serials further, through the 400-year cycle.
void civilFromDay(int64_t day, int& y, int& m, int& d) {
  // Moves the day into the 400-year cycle that begins 1970-01-01 and adds the cycles back as
  // years: 0001-01-01 (day -693593) gives cycles -5 and is read as 2001-01-01, and 2001 - 2000 is
  // year 1.
  const int64_t cycles = floorDiv(day - kUnixEpochDay, kDaysPer400Years);
  const chr::year_month_day ymd{unixDays(day - cycles * kDaysPer400Years)};
  y = static_cast<int>(static_cast<int>(ymd.year()) + cycles * 400);
  m = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}
}  // namespace

TDateTime ClampDateTime(TDateTime Dt) {
  // std::clamp lets NaN through, since every comparison with it is false, so NaN is caught first.
  if (std::isnan(Dt)) return 0;
  return std::clamp(Dt, kMinDateTime, kMaxDateTime);
}

bool IsKnownDateTime(TDateTime Dt) {
  return Dt >= kMinDateTime && Dt <= kMaxDateTime;  // false for NaN
}

TDateTime ClampDateTime(TDateTime Dt, SerialRules rules) {
  if (rules.holdToKnownDates) return ClampDateTime(Dt);
  // NaN fails both comparisons, so it also gives 0; 1e9 itself lies beyond the strict bound.
  return Dt > -kFarthestScriptDay && Dt < kFarthestScriptDay ? Dt : 0;
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return (m == 2 && IsLeapYear(y)) ? 29 : days[m - 1];
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  // Checked before chrono builds the date, so out stays untouched on failure and EncodeDate
  // returns 0.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  const chr::sys_days day{chr::year{y} / m / d};
  out = static_cast<double>(day.time_since_epoch().count() + kUnixEpochDay);
  return true;
}

TDateTime EncodeDate(int y, int m, int d) {
  TDateTime r = 0;
  TryEncodeDate(y, m, d, r);
  return r;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  out = ((h * 3600.0 + n * 60.0 + s) * 1000.0 + ms) / kMsPerDay;
  return true;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime r = 0;
  TryEncodeTime(h, n, s, ms, r);
  return r;
}

TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms) {
  // An invalid date adds 0, which leaves the time on 1899-12-30; an invalid time adds 0 too.
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d, SerialRules rules) {
  civilFromDay(splitSerial(dt, rules).day, y, m, d);
}

void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& msec, SerialRules rules) {
  const int64_t ms = splitSerial(dt, rules).ms;
  h = static_cast<int>(ms / 3600000);
  n = static_cast<int>(ms / 60000 % 60);
  s = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt, SerialRules rules) {
  // c_encoding gives 0 for Sunday, so adding 1 yields 1..7; day 0, a Saturday, gives 7.
  return static_cast<int>(chr::weekday{unixDays(splitSerial(dt, rules).day)}.c_encoding()) + 1;
}

int32_t DayNumber(TDateTime dt) {
  // Default rules clamp the day to -693593..2958465, which int32 holds; a time within 0.5 ms of
  // midnight counts as the next day.
  return static_cast<int32_t>(splitSerial(dt, {}).day);
}

int64_t MinuteStamp(TDateTime dt) {
  const DayAndTime t = splitSerial(dt, {});
  // Adding the day's ms to the day keeps minutes in calendar order across the epoch: -1.25
  // (1899-12-29 06:00) is -64800000 ms, which is minute -1080.
  return floorDiv(t.day * kWholeDayMs + t.ms, 60000);
}

TDateTime DateOf(TDateTime dt) {
  return static_cast<double>(DayNumber(dt));
}
TDateTime TimeOf(TDateTime dt) {
  return dt - DateOf(dt);
}
TDateTime IncDay(TDateTime dt, double days) {
  return dt + days;
}
TDateTime IncMinute(TDateTime dt, int64_t minutes) {
  return dt + minutes / 1440.0;
}
TDateTime IncSecond(TDateTime dt, int64_t seconds) {
  return dt + seconds / 86400.0;
}

TDateTime IncMonth(TDateTime dt, int months) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // Counting in months lets the year carry: 2024-12 plus 1 is a total of 24300, which is year
  // 2025, month 1.
  int total = y * 12 + (m - 1) + months;
  y = total / 12;
  m = total % 12 + 1;
  // The day is cut to the new month's length: Jan 31 plus one month in 2024 is Feb 29.
  d = std::min(d, DaysInMonth(y, m));
  return EncodeDate(y, m, d) + TimeOf(dt);
}

TDateTime UnixToDateTime(double unixSeconds) {
  // floor keeps the fraction within 0..1 for negative times too: -1.5 s is whole -2 plus 0.5.
  time_t whole = static_cast<time_t>(std::floor(unixSeconds));
  double frac = unixSeconds - static_cast<double>(whole);
  struct tm lt {};
  localtime_r(&whole, &lt);
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + frac) / 86400.0;
}

double DateTimeToUnix(TDateTime dt) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, ms);
  struct tm lt {};
  lt.tm_year = y - 1900;
  lt.tm_mon = m - 1;
  lt.tm_mday = d;
  lt.tm_hour = h;
  lt.tm_min = n;
  lt.tm_sec = s;
  // A value of -1 lets mktime work out whether daylight saving applies to the date.
  lt.tm_isdst = -1;
  return static_cast<double>(mktime(&lt)) + ms / 1000.0;
}

std::string FormatDateTime(std::string_view f, TDateTime dt) {
  int y, mo, d, h, n, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, n, s, ms);
  std::string r;
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char c) {
    size_t k = i;
    while (k < f.size() && (f[k] | 0x20) == c) ++k;
    return k - i;
  };
  while (i < f.size()) {
    char c = f[i];
    char lc = static_cast<char>(c | 0x20);
    if (c == '\'' || c == '"') {
      size_t e = f.find(c, i + 1);
      if (e == std::string_view::npos) e = f.size();
      r.append(f.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    size_t len = (lc >= 'a' && lc <= 'z') ? run(lc) : 0;
    switch (lc) {
      case 'y':
        // y and yy give two digits; three or more y give four.
        r += len <= 2 ? pad(y % 100, 2) : pad(y, 4);
        break;
      case 'm':
        // afterHour stays set from an h until an m uses it, so 'hh:mm' prints minutes.
        if (afterHour) {
          r += len >= 2 ? pad(n, 2) : std::to_string(n);
          afterHour = false;
        } else {
          r += len >= 2 ? pad(mo, 2) : std::to_string(mo);
        }
        break;
      case 'd':
        r += len >= 2 ? pad(d, 2) : std::to_string(d);
        break;
      case 'h':
        r += len >= 2 ? pad(h, 2) : std::to_string(h);
        afterHour = true;
        break;
      case 'n':
        r += len >= 2 ? pad(n, 2) : std::to_string(n);
        break;
      case 's':
        r += len >= 2 ? pad(s, 2) : std::to_string(s);
        break;
      case 'z':
        r += len >= 3 ? pad(ms, 3) : std::to_string(ms);
        break;
      // Any other character, letter or not, is copied alone and the scan moves on one place.
      default:
        r += c;
        i += 1;
        continue;
    }
    i += len;
  }
  return r;
}

}  // namespace vel
