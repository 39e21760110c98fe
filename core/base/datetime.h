// TDateTime: days since 1899-12-30 as a double, fraction = time of day, local time.
// Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vel {

using TDateTime = double;

// The dates the system handles: 0001-01-01 00:00 to 9999-12-31 23:59:59.999.
constexpr TDateTime kMinDateTime = -693593.0;
constexpr TDateTime kMaxDateTime = 2958465.99999999;
// Dt held within that range (NaN gives 0, the empty date). Dates read from files go
// through it; every routine here treats its argument so, so no value overflows them.
TDateTime ClampDateTime(TDateTime Dt);
// True when Dt is a number within those dates (no NaN, nothing beyond them).
bool IsKnownDateTime(TDateTime Dt);

// How a serial reads as a day and a time of day. Before the epoch the whole part is the day and
// the fraction's size the time (-1.25 is 1899-12-29 06:00). The defaults are the add-in's.
struct SerialRules {
  // Held within the dates above (ClampDateTime); else read on past them up to +-1e9 days, 0 beyond.
  bool holdToKnownDates = true;
  // A time within 0.5 ms of midnight is 00:00:00.000 of the next day; else 23:59:59.999.
  bool roundToNextDay = true;
};
// Dt as the rules read it: held to the known dates, or 0 when NaN or beyond +-1e9 days.
TDateTime ClampDateTime(TDateTime Dt, SerialRules rules);

// Day 0 is 1899-12-30. Invalid parts give false from the Try forms and 0 from the others.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day, SerialRules rules = {});
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec, SerialRules rules = {});
// 1 = Sunday ... 7 = Saturday, as in Delphi.
int DayOfWeek(TDateTime dt, SerialRules rules = {});
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The system's day number (whole days since 1899-12-30) and minute stamp (whole minutes).
int32_t DayNumber(TDateTime dt);
int64_t MinuteStamp(TDateTime dt);
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
TDateTime IncDay(TDateTime dt, double days);
TDateTime IncMinute(TDateTime dt, int64_t minutes);
TDateTime IncSecond(TDateTime dt, int64_t seconds);
TDateTime IncMonth(TDateTime dt, int months);

// Conversions between Unix time (UTC seconds) and local TDateTime.
TDateTime UnixToDateTime(double unixSeconds);
double DateTimeToUnix(TDateTime dt);

// Format with Delphi's tokens: yyyy yy m mm d dd h hh n nn s ss z zzz, "ampm" is not
// supported; m/mm directly after h/hh mean minutes; text in '...' or "..." is copied.
std::string FormatDateTime(std::string_view format, TDateTime dt);

}  // namespace vel
