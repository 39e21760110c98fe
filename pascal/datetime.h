// TDateTime arithmetic: days since 1899-12-30 as a double, local time.
#pragma once

#include <cstdint>
#include <string>

namespace pascal::datetime {

// False when the parts are out of range.
bool tryEncodeDate(int year, int month, int day, double& out);
bool tryEncodeTime(int hour, int minute, int second, int msec, double& out);
void decodeDate(double dt, int& year, int& month, int& day);
void decodeTime(double dt, int& hour, int& minute, int& second, int& msec);
int dayOfWeek(double dt);  // 1 = Sunday
bool isLeapYear(int year);
int daysInMonth(int year, int month);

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
