// The user's short date format and decimal separator, taken from the C library's current
// locale (the mail host sets it from the environment; without that it is the "C" locale).
#pragma once

#include <string>

#include "core/base/datetime.h"

namespace vel {

// The locale's date format in FormatDateTime tokens ("dd.mm.yyyy", "mm/dd/yy", ...).
std::string ShortDateFormat();
// Dt as a date in ShortDateFormat.
std::string ShortDateText(TDateTime Dt);
// Value as the shortest decimal text that reads back the same, with the locale's separator.
std::string FloatToLocaleStr(double Value);

}  // namespace vel
