/*
 * Gives the script pack's date and time routines over TDateTime doubles: the current local time,
 * conversion to and from Unix seconds, and a formatter for Delphi-style patterns. formatDateTime
 * decodes the date and time once. It then walks the pattern, consuming each run of the same
 * specifier letter case-insensitively and appending its piece. dateToStr, timeToStr and
 * dateTimeToStr are fixed patterns passed through it, and the 'c', 't' and 'ddddd' specifiers call
 * back into those. All decoding goes through kSerials, so every routine reads a serial the same
 * way.
 */
#include "pascal/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace pascal::datetime {

namespace {

constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 as TDateTime

// These tables are indexed by dayOfWeek - 1 (1 = Sunday) and by month - 1.
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Left-pads with zeros up to width and keeps longer numbers whole: pad(7, 2) gives "07", while
// pad(2024, 2) gives "2024".
std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s = "0" + s;
  return s;
}

// Only the text is lowered, so what must be written in lower case; running past the end of s
// counts as no match.
bool startsWithCi(const std::string& s, std::size_t at, const char* what) {
  for (std::size_t k = 0; what[k]; ++k) {
    if (at + k >= s.size()) return false;
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != what[k]) return false;
  }
  return true;
}

}  // namespace

// The calendar fields come from localtime_r, and the milliseconds from the clock's epoch count
// modulo 1000. Date and time are encoded separately and summed, because a TDateTime keeps the day
// in its whole part and the time of day in its fraction.
double nowLocal() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  double date = 0, time = 0;
  vel::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  vel::TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms), time);
  return date + time;
}

// Clamps first, then takes the days since kUnixEpochDays times 86400, rounded to the nearest
// second: 25570.5 gives 129600.
std::int64_t toUnix(double dt) {
  dt = vel::ClampDateTime(dt, kSerials);
  return static_cast<std::int64_t>(std::llround((dt - kUnixEpochDays) * 86400.0));
}

// Inverse of toUnix without rounding: 86400 gives 25570.0.
double fromUnix(std::int64_t seconds) {
  return static_cast<double>(seconds) / 86400.0 + kUnixEpochDays;
}

std::string formatDateTime(const std::string& f, double dt) {
  int y, mo, d, h, mi, s, ms;
  decodeDate(dt, y, mo, d);
  decodeTime(dt, h, mi, s, ms);
  std::string out;
  bool lastWasHour = false;
  bool twelve = false;
  // A 12-hour clock is used when the format holds an am/pm specifier.
  for (std::size_t k = 0; k < f.size(); ++k)
    if (startsWithCi(f, k, "am/pm") || startsWithCi(f, k, "a/p")) twelve = true;
  std::size_t k = 0;
  while (k < f.size()) {
    char c = f[k];
    char lc = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // Counts the consecutive characters equal to ch ignoring case, since | 0x20 maps 'A'..'Z' onto
    // 'a'..'z'; ch must be lower case.
    auto run = [&](char ch) {
      std::size_t n = 0;
      while (k + n < f.size() && (f[k + n] | 0x20) == ch) ++n;
      return n;
    };
    // Quoted text is copied without its quotes. An unterminated quote runs to the end of the
    // pattern, and k then passes the size, which ends the loop.
    if (c == '\'' || c == '"') {
      std::size_t end = f.find(c, k + 1);
      if (end == std::string::npos) end = f.size();
      out += f.substr(k + 1, end - k - 1);
      k = end + 1;
      continue;
    }
    if (startsWithCi(f, k, "am/pm")) {
      out += h < 12 ? "am" : "pm";
      // An uppercase 'A' turns the two letters just appended into "AM" or "PM".
      if (f[k] == 'A') out = out.substr(0, out.size() - 2) + (h < 12 ? "AM" : "PM");
      k += 5;
      continue;
    }
    if (startsWithCi(f, k, "a/p")) {
      out += f[k] == 'A' ? (h < 12 ? "A" : "P") : (h < 12 ? "a" : "p");
      k += 3;
      continue;
    }
    // On a 12-hour clock, hour 0 shows as 12, 13 as 1, and 12 stays 12.
    int hour = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
    switch (lc) {
      case 'y': {
        std::size_t n = run('y');
        // One or two y's give a two-digit year and more give four: 2024 with "yy" gives "24".
        out += n <= 2 ? pad(y % 100, 2) : pad(y, 4);
        k += n;
        lastWasHour = false;
        continue;
      }
      case 'm': {
        std::size_t n = run('m');
        // One or two m's right after an hour specifier, with only blanks or colons between, mean
        // minutes. So "hh:mm" prints minutes while "dd/mm" prints the month; "mmm" always prints a
        // month name.
        if (lastWasHour && n <= 2) {
          out += n == 1 ? std::to_string(mi) : pad(mi, 2);
        } else if (n == 1) {
          out += std::to_string(mo);
        } else if (n == 2) {
          out += pad(mo, 2);
        } else if (n == 3) {
          out += kShortMonths[mo - 1];
        } else {
          out += kLongMonths[mo - 1];
        }
        k += n;
        lastWasHour = false;
        continue;
      }
      case 'd': {
        std::size_t n = run('d');
        if (n == 1)
          out += std::to_string(d);
        else if (n == 2)
          out += pad(d, 2);
        else if (n == 3)
          out += kShortDays[dayOfWeek(dt) - 1];
        else if (n == 4)
          out += kLongDays[dayOfWeek(dt) - 1];
        else if (n == 5)
          out += dateToStr(dt);
        else
          out += std::string(kLongDays[dayOfWeek(dt) - 1]) + ", " + kLongMonths[mo - 1] + " " +
                 std::to_string(d) + ", " + std::to_string(y);
        k += n;
        lastWasHour = false;
        continue;
      }
      case 'h': {
        std::size_t n = run('h');
        out += n == 1 ? std::to_string(hour) : pad(hour, 2);
        k += n;
        lastWasHour = true;
        continue;
      }
      case 'n': {
        std::size_t n = run('n');
        out += n == 1 ? std::to_string(mi) : pad(mi, 2);
        k += n;
        lastWasHour = false;
        continue;
      }
      case 's': {
        std::size_t n = run('s');
        out += n == 1 ? std::to_string(s) : pad(s, 2);
        k += n;
        lastWasHour = false;
        continue;
      }
      case 'z': {
        std::size_t n = run('z');
        // Three or more z's pad the milliseconds to three digits and fewer leave them bare: 5 ms
        // gives "005" or "5".
        out += n >= 3 ? pad(ms, 3) : std::to_string(ms);
        k += n;
        continue;
      }
      // 'c' is not read as a run, so "cc" prints the date and time twice.
      case 'c':
        out += dateTimeToStr(dt);
        ++k;
        continue;
      case 't': {
        std::size_t n = run('t');
        // A single t gives hours and minutes through a recursive call; two or more give timeToStr.
        out += n == 1 ? formatDateTime("hh:nn", dt) : timeToStr(dt);
        k += n;
        continue;
      }
      // The date separator '/' is always written as '-'.
      case '/':
        out += '-';
        ++k;
        continue;
      default:
        if (lc != ' ' && lc != ':') lastWasHour = lastWasHour && false;
        out += c;
        ++k;
    }
  }
  return out;
}

std::string dateToStr(double dt) {
  return formatDateTime("yyyy-mm-dd", dt);
}

std::string timeToStr(double dt) {
  return formatDateTime("hh:nn:ss", dt);
}

// The value is clamped before the test, so the midnight check and the printing see the same value;
// a whole-number serial prints the date alone.
std::string dateTimeToStr(double dt) {
  dt = vel::ClampDateTime(dt, kSerials);
  if (dt == std::trunc(dt)) return dateToStr(dt);
  return dateToStr(dt) + " " + timeToStr(dt);
}

}  // namespace pascal::datetime
