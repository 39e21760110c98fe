// The script pack's dates: TDateTime (days since 1899-12-30 as a double, local time) on the
// add-in's calendar (core/base/datetime.h), read by the script pack's own rules.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/datetime.h"

namespace pascal::datetime {

// Scripts read dates past 0001..9999 and keep a time near midnight on its own day.
inline constexpr vel::SerialRules kSerials{.holdToKnownDates = false, .roundToNextDay = false};

inline void decodeDate(double dt, int& year, int& month, int& day) {
  vel::DecodeDate(dt, year, month, day, kSerials);
}
inline void decodeTime(double dt, int& hour, int& minute, int& second, int& msec) {
  vel::DecodeTime(dt, hour, minute, second, msec, kSerials);
}
inline int dayOfWeek(double dt) {  // 1 = Sunday
  return vel::DayOfWeek(dt, kSerials);
}

double nowLocal();
std::int64_t toUnix(double dt);
double fromUnix(std::int64_t seconds);

// Formats with Delphi's FormatDateTime specifiers (d, dd, ddd, dddd, m, mm, mmm, mmmm, yy, yyyy,
// h, hh, n, nn, s, ss, z, zzz, am/pm, a/p, c, t, tt, ddddd, quoted text, '/' and ':').
std::string formatDateTime(const std::string& format, double dt);
std::string dateToStr(double dt);      // yyyy-mm-dd
std::string timeToStr(double dt);      // hh:nn:ss
std::string dateTimeToStr(double dt);  // date, plus the time when it is not midnight

}  // namespace pascal::datetime
