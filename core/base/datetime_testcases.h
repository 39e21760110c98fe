// Serials and the dates they read as, for the tests of the add-in's dates (core/base) and of the
// script pack's date routines (pascal), which share one calendar but read two edges apart.
// Header only: linked into test programs, never into the add-in.
#pragma once

namespace vel::test {

struct CalendarCase {
  const char* name;
  const char* serial;  // a literal that C++ (strtod) and a script read alike
  const char* addin;   // "yyyy-mm-dd hh:nn:ss.zzz weekday" (1 = Sunday) under the add-in's rules
  const char* script;  // the same under the script pack's
};

inline constexpr CalendarCase kCalendarCases[] = {
    {"the epoch", "0", "1899-12-30 00:00:00.000 7", "1899-12-30 00:00:00.000 7"},
    {"1900 is not leap: February ends on the 28th", "60", "1900-02-28 00:00:00.000 4",
     "1900-02-28 00:00:00.000 4"},
    {"and March follows", "61", "1900-03-01 00:00:00.000 5", "1900-03-01 00:00:00.000 5"},
    {"2000 is leap", "36585", "2000-02-29 00:00:00.000 3", "2000-02-29 00:00:00.000 3"},
    {"2024-02-29 at noon", "45351.5", "2024-02-29 12:00:00.000 5", "2024-02-29 12:00:00.000 5"},
    {"before the epoch the date is the whole part, the fraction the time", "-1.25",
     "1899-12-29 06:00:00.000 6", "1899-12-29 06:00:00.000 6"},
    {"less than a day before the epoch is still day 0", "-0.75", "1899-12-30 18:00:00.000 7",
     "1899-12-30 18:00:00.000 7"},
    {"the first date", "-693593", "0001-01-01 00:00:00.000 2", "0001-01-01 00:00:00.000 2"},
    {"a time on the second date", "-693592.5", "0001-01-02 12:00:00.000 3",
     "0001-01-02 12:00:00.000 3"},
    {"the last millisecond", "2958465.99999999", "9999-12-31 23:59:59.999 6",
     "9999-12-31 23:59:59.999 6"},
    {"the add-in rounds the whole serial to milliseconds, the script the time of day",
     "45351.500000005784", "2024-02-29 12:00:00.001 5", "2024-02-29 12:00:00.000 5"},
    {"within 0.5 ms of midnight", "45351.999999999", "2024-03-01 00:00:00.000 6",
     "2024-02-29 23:59:59.999 5"},
    {"within 0.5 ms of midnight before the epoch", "-1.999999999", "1899-12-30 00:00:00.000 7",
     "1899-12-29 23:59:59.999 6"},
    {"after 9999", "2958466.5", "9999-12-31 23:59:59.999 6", "10000-01-01 12:00:00.000 7"},
    {"before 0001", "-693594.25", "0001-01-01 00:00:00.000 2", "0000-12-31 06:00:00.000 1"},
    {"past the years a calendar library counts", "999999999.75", "9999-12-31 23:59:59.999 6",
     "2739807-01-01 18:00:00.000 5"},
    {"before the years a calendar library counts", "-999999999.75", "0001-01-01 00:00:00.000 2",
     "-2736008-12-28 18:00:00.000 2"},
    {"far after", "1e9", "9999-12-31 23:59:59.999 6", "1899-12-30 00:00:00.000 7"},
    {"far before", "-1e9", "0001-01-01 00:00:00.000 2", "1899-12-30 00:00:00.000 7"},
};

}  // namespace vel::test
