// The user's short date format and decimal separator, taken from the C library's current
// locale (the mail host sets it from the environment; without that it is the "C" locale).
#pragma once

#include <string>
#include <string_view>

#include "core/base/datetime.h"

namespace vel {

// The locale's date format in FormatDateTime tokens ("dd.mm.yyyy", "mm/dd/yy", ...).
std::string ShortDateFormat();
// Dt as a date in ShortDateFormat.
std::string ShortDateText(TDateTime Dt);
// Text as a date (whole day) in ShortDateFormat: day, month and year in the format's order,
// separated by any non-digits; without a year the current one; a two-digit year is the one
// nearest to the current year (within 50 years). False when the text is no valid date.
bool TryShortDateToDate(std::string_view Text, TDateTime& Dt);
// Value as the shortest decimal text that reads back the same, with the locale's separator.
std::string FloatToLocaleStr(double Value);

}  // namespace vel
