#include "core/engines/localeformat.h"

#include <langinfo.h>
#include <locale.h>

#include "core/base/ansitext.h"

namespace vel {

std::string ShortDateFormat() {
  const char* fmt = nl_langinfo(D_FMT);
  std::string out;
  for (const char* p = fmt; p != nullptr && *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    while (*p == '-' || *p == '_' || *p == '0' || *p == 'E' || *p == 'O') ++p;  // modifiers
    switch (*p) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'D': out += "mm/dd/yy"; break;
      case 'F': out += "yyyy-mm-dd"; break;
      case '\0': return out.empty() ? "yyyy-mm-dd" : out;
      default: break;  // weekday and month names have no short-date token
    }
  }
  return out.empty() ? "yyyy-mm-dd" : out;
}

std::string ShortDateText(TDateTime Dt) { return FormatDateTime(ShortDateFormat(), Dt); }

std::string FloatToLocaleStr(double Value) {
  std::string s = FloatToStr(Value);
  const lconv* lc = localeconv();
  if (lc != nullptr && lc->decimal_point != nullptr && lc->decimal_point[0] == ',') {
    for (char& c : s) {
      if (c == '.') c = ',';
    }
  }
  return s;
}

}  // namespace vel
