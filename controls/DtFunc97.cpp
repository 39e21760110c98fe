/*
 * Each function decodes the TDateTime into year, month and day and answers from those parts alone,
 * so the time of day never affects the result.
 */
#include "controls/DtFunc97.h"

namespace vel::dtfunc97 {

bool IsLeapYear(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  return vel::IsLeapYear(y);
}

int DaysInMonth(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  return vel::DaysInMonth(y, m);
}

TDateTime FirstOfMonth(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  return EncodeDate(y, m, 1);
}

}  // namespace vel::dtfunc97
