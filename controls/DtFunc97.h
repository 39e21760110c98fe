// Date routines of the calendar: leap year, days of the month and first of the month of a
// TDateTime. In their own namespace because core/base/datetime has IsLeapYear(int) and
// DaysInMonth(int, int) of year numbers. Pure functions; thread-safe.
#pragma once

#include "core/base/datetime.h"

namespace vel::dtfunc97 {

bool IsLeapYear(TDateTime date);
int DaysInMonth(TDateTime date);
TDateTime FirstOfMonth(TDateTime date);

}  // namespace vel::dtfunc97
