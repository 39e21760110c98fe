/*
 * Turns the C library locale's date format into FormatDateTime tokens and parses date text back in
 * the same day, month and year order. FloatToLocaleStr swaps the decimal point only for locales
 * that use a comma. Both date functions call ShortDateFormat each time, so they follow whatever
 * locale is in force at the call.
 */
#include "core/engines/localeformat.h"

#include <langinfo.h>
#include <locale.h>

#include <vector>

#include "core/base/ansitext.h"
#include "core/base/clock.h"

namespace vel {

std::string ShortDateFormat() {
  const char* fmt = nl_langinfo(D_FMT);
  std::string out;
  // The null test covers nl_langinfo giving no format, which yields the "yyyy-mm-dd" fallback.
  for (const char* p = fmt; p != nullptr && *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    while (*p == '-' || *p == '_' || *p == '0' || *p == 'E' || *p == 'O') ++p;  // modifiers
    switch (*p) {
      case 'd':
        out += "dd";
        break;
      case 'e':
        out += "d";
        break;
      case 'm':
        out += "mm";
        break;
      case 'y':
        out += "yy";
        break;
      case 'Y':
        out += "yyyy";
        break;
      case 'D':
        out += "mm/dd/yy";
        break;
      case 'F':
        out += "yyyy-mm-dd";
        break;
      // A format that ends in '%' or in modifiers stops here; otherwise the loop's ++p would step
      // past the terminator.
      case '\0':
        return out.empty() ? "yyyy-mm-dd" : out;
      default:
        break;  // weekday and month names have no short-date token
    }
  }
  // A format of names only, such as "%A", produces no tokens and falls back to year-month-day.
  return out.empty() ? "yyyy-mm-dd" : out;
}

std::string ShortDateText(TDateTime Dt) {
  return FormatDateTime(ShortDateFormat(), Dt);
}

bool TryShortDateToDate(std::string_view Text, TDateTime& Dt) {
  // The order of day, month and year in the format.
  std::string order;
  for (char c : ShortDateFormat()) {
    // OR-ing with 0x20 folds ASCII capitals, so "yyyy" and "YYYY" count alike; only the first
    // letter of each part is kept, e.g. "dd.mm.yyyy" gives "dmy".
    const char part = static_cast<char>(c | 0x20);
    if ((part == 'd' || part == 'm' || part == 'y') && order.find(part) == std::string::npos)
      order += part;
  }
  // A format missing any of the three parts is parsed in year-month-day order.
  if (order.size() != 3) order = "ymd";
  // The numbers of the text; anything but digits separates them.
  std::vector<std::string> numbers;
  std::string current;
  for (char c : Text) {
    if (c >= '0' && c <= '9') {
      current += c;
    } else if (!current.empty()) {
      numbers.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) numbers.push_back(current);
  // Two numbers mean day and month: with order "dmy", "4/3" leaves "dm", and the year stays
  // thisYear.
  if (numbers.size() == 2) {
    // Day and month only: the year is left out.
    order.erase(order.find('y'), 1);
  } else if (numbers.size() != 3) {
    return false;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  int thisYear = 0;
  int unused = 0;
  DecodeDate(Now(), thisYear, unused, unused);
  year = thisYear;
  for (size_t i = 0; i < order.size(); ++i) {
    // More than four digits is refused before stoi, which also keeps stoi within int range;
    // "99999/1/1" fails here.
    if (numbers[i].size() > 4) return false;
    const int value = std::stoi(numbers[i]);
    switch (order[i]) {
      case 'd':
        day = value;
        break;
      case 'm':
        month = value;
        break;
      default:
        year = value;
        // Only one- or two-digit years are windowed. With thisYear 2024, "99" becomes 2099, which
        // is above 2074, so it turns into 1999; "30" stays 2030. A year written with three digits,
        // such as "024", is taken as year 24.
        if (numbers[i].size() <= 2) {
          year += thisYear - thisYear % 100;
          if (year > thisYear + 50) year -= 100;
          if (year < thisYear - 50) year += 100;
        }
        break;
    }
  }
  // TryEncodeDate refuses impossible values, such as month 0 or day 45.
  return TryEncodeDate(year, month, day, Dt);
}

std::string FloatToLocaleStr(double Value) {
  std::string s = FloatToStr(Value);
  const lconv* lc = localeconv();
  // Only a comma separator is substituted; any other locale separator leaves the dots from
  // FloatToStr as they are.
  if (lc != nullptr && lc->decimal_point != nullptr && lc->decimal_point[0] == ',') {
    for (char& c : s) {
      if (c == '.') c = ',';
    }
  }
  return s;
}

}  // namespace vel
