#include "pascal/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace pascal::datetime {

namespace {

constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 as TDateTime

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Clamps absurd values so the integer conversions stay defined.
double sane(double dt) {
  if (!(dt > -1e9 && dt < 1e9)) return 0;
  return dt;
}

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

std::string pad(int v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s = "0" + s;
  return s;
}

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

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

bool tryEncodeDate(int year, int month, int day, double& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return false;
  out = static_cast<double>(
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDays);
  return true;
}

bool tryEncodeTime(int hour, int minute, int second, int msec, double& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
  return true;
}

void decodeDate(double dt, int& year, int& month, int& day) {
  dt = sane(dt);
  auto days = static_cast<std::int64_t>(std::trunc(dt));
  civilFromDays(days - kUnixEpochDays, year, month, day);
}

void decodeTime(double dt, int& hour, int& minute, int& second, int& msec) {
  dt = sane(dt);
  double frac = std::fabs(dt - std::trunc(dt));
  auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int dayOfWeek(double dt) {
  dt = sane(dt);
  auto days = static_cast<std::int64_t>(std::trunc(dt));
  // 1899-12-30 was a Saturday (7).
  std::int64_t r = ((days - 1) % 7 + 7) % 7 + 1;
  return static_cast<int>(r);
}

double nowLocal() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  double date = 0, time = 0;
  tryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  tryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms), time);
  return date + time;
}

std::int64_t toUnix(double dt) {
  dt = sane(dt);
  return static_cast<std::int64_t>(std::llround((dt - kUnixEpochDays) * 86400.0));
}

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
    auto run = [&](char ch) {
      std::size_t n = 0;
      while (k + n < f.size() && (f[k + n] | 0x20) == ch) ++n;
      return n;
    };
    if (c == '\'' || c == '"') {
      std::size_t end = f.find(c, k + 1);
      if (end == std::string::npos) end = f.size();
      out += f.substr(k + 1, end - k - 1);
      k = end + 1;
      continue;
    }
    if (startsWithCi(f, k, "am/pm")) {
      out += h < 12 ? "am" : "pm";
      if (f[k] == 'A') out = out.substr(0, out.size() - 2) + (h < 12 ? "AM" : "PM");
      k += 5;
      continue;
    }
    if (startsWithCi(f, k, "a/p")) {
      out += f[k] == 'A' ? (h < 12 ? "A" : "P") : (h < 12 ? "a" : "p");
      k += 3;
      continue;
    }
    int hour = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
    switch (lc) {
      case 'y': {
        std::size_t n = run('y');
        out += n <= 2 ? pad(y % 100, 2) : pad(y, 4);
        k += n;
        lastWasHour = false;
        continue;
      }
      case 'm': {
        std::size_t n = run('m');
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
        out += n >= 3 ? pad(ms, 3) : std::to_string(ms);
        k += n;
        continue;
      }
      case 'c':
        out += dateTimeToStr(dt);
        ++k;
        continue;
      case 't': {
        std::size_t n = run('t');
        out += n == 1 ? formatDateTime("hh:nn", dt) : timeToStr(dt);
        k += n;
        continue;
      }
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

std::string dateTimeToStr(double dt) {
  dt = sane(dt);
  if (dt == std::trunc(dt)) return dateToStr(dt);
  return dateToStr(dt) + " " + timeToStr(dt);
}

}  // namespace pascal::datetime
