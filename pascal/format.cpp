/*
 * Implements Delphi-style Format and FormatFloat over Variant values. format walks the pattern,
 * copying text and "%%". For each specifier it reads an optional "index:", '-', width and
 * ".precision", takes an argument, renders it by its type letter and pads it to width. Any
 * mismatch raises EConvertError through bad. formatFloat picks a section by the value's sign,
 * splits it into a literal prefix, a digit picture and a suffix, and renders the digits with fixed
 * and groupThousands.
 */
#include "pascal/format.h"

#include "pascal/convert.h"
#include "pascal/errors.h"

#include <cmath>
#include <cstdio>

namespace pascal::format {

namespace {

// The message quotes the whole pattern; detail::raise throws, so no caller continues past this
// call.
[[noreturn]] void bad(const std::string& fmt) {
  detail::raise("EConvertError", "Format '" + fmt + "' invalid or incompatible with argument");
}

// The 400-byte buffer holds the 309 integer digits of the largest double plus a sign, the point
// and at most 18 decimals.
std::string fixed(double v, int decimals) {
  if (decimals > 18) decimals = 18;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Puts a comma before each group of three counted from the right: "1234567" gives "1,234,567". The
// input must be bare digits with no sign.
std::string groupThousands(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int k = 0; k < n; ++k) {
    out += digits[static_cast<std::size_t>(k)];
    int left = n - k - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// "1234567.891" -> "1,234,567.891"
std::string withThousands(const std::string& number) {
  // The sign stays outside the grouping, and everything from the dot onward is left as it is.
  std::size_t start = number[0] == '-' ? 1 : 0;
  std::size_t dot = number.find('.');
  std::string intPart =
      number.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
  std::string rest = dot == std::string::npos ? "" : number.substr(dot);
  return number.substr(0, start) + groupThousands(intPart) + rest;
}

std::string scientific(double v, int precision) {
  // A precision outside 1..18 falls back to 15; %E counts digits after the point, hence precision
  // - 1.
  if (precision < 1 || precision > 18) precision = 15;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", precision - 1, v);
  std::string s = buf;
  // Delphi writes the exponent with a sign and at least three digits.
  std::size_t e = s.find('E');
  if (e != std::string::npos) {
    // For example, "1.5E+07" splits into sign '+' and digits "07" and becomes "1.5E+007".
    char sign = s[e + 1];
    std::string digits = s.substr(e + 2);
    while (digits.size() < 3) digits = "0" + digits;
    s = s.substr(0, e + 1) + sign + digits;
  }
  return s;
}

// Date counts as a number, so the float specifiers accept dates through varToReal.
bool isNumber(const Value& v) {
  return v.vt == VarType::Integer || v.vt == VarType::Real || v.vt == VarType::Date;
}

}  // namespace

std::string format(const std::string& fmt, const std::vector<const Value*>& args) {
  std::string out;
  // next is the argument cursor. An "index:" prefix moves it, and later specifiers continue from
  // there.
  std::size_t next = 0;
  std::size_t k = 0;
  while (k < fmt.size()) {
    char c = fmt[k];
    if (c != '%') {
      out += c;
      ++k;
      continue;
    }
    ++k;
    if (k < fmt.size() && fmt[k] == '%') {
      out += '%';
      ++k;
      continue;
    }
    // '*' consumes the next argument, which must be an Integer. Otherwise digits are read, with a
    // value over 1000 raising. The result tells whether anything was read.
    auto readNumber = [&](int& value) -> bool {
      if (k < fmt.size() && fmt[k] == '*') {
        ++k;
        if (next >= args.size() || args[next]->vt != VarType::Integer) bad(fmt);
        value = static_cast<int>(args[next++]->i);
        return true;
      }
      bool any = false;
      value = 0;
      while (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9') {
        value = value * 10 + (fmt[k] - '0');
        if (value > 1000) bad(fmt);
        ++k;
        any = true;
      }
      return any;
    };
    int number = 0;
    bool left = false;
    int width = -1, precision = -1;
    // Digits followed by ':' form an index. Otherwise k rewinds so the same digits are read again
    // as the width: "%1:s" against "%8s".
    std::size_t save = k;
    if (readNumber(number) && k < fmt.size() && fmt[k] == ':') {
      next = static_cast<std::size_t>(number);
      ++k;
    } else {
      k = save;
    }
    if (k < fmt.size() && fmt[k] == '-') {
      left = true;
      ++k;
    }
    int w;
    if (readNumber(w)) width = w;
    if (k < fmt.size() && fmt[k] == '.') {
      ++k;
      int p;
      // A '.' with no digits after it means precision 0.
      precision = readNumber(p) ? p : 0;
    }
    if (k >= fmt.size()) bad(fmt);
    // The type letter is lower-cased, so "%D" acts like "%d".
    char type = static_cast<char>(fmt[k] | 0x20);
    ++k;
    // Each specifier consumes one argument; running out raises.
    if (next >= args.size()) bad(fmt);
    const Value& a = *args[next++];
    std::string piece;
    switch (type) {
      case 'd':
      case 'u': {
        if (a.vt != VarType::Integer && a.vt != VarType::Boolean) bad(fmt);
        std::int64_t v = a.i;
        // 'u' reads a negative value as 32-bit unsigned: -1 gives 4294967295.
        if (type == 'u' && v < 0) v = static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
        // The magnitude is taken in unsigned arithmetic so the most negative value negates
        // cleanly. Precision pads the digits and the sign goes in front: %.4d of -7 gives "-0007".
        std::string digits =
            std::to_string(v < 0 ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
        while (precision > 0 && static_cast<int>(digits.size()) < precision) digits = "0" + digits;
        piece = (v < 0 ? "-" : "") + digits;
        break;
      }
      case 'x': {
        if (a.vt != VarType::Integer) bad(fmt);
        char buf[32];
        // Prints the 64-bit pattern, so -1 gives "FFFFFFFFFFFFFFFF".
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(a.i));
        piece = buf;
        while (precision > 0 && static_cast<int>(piece.size()) < precision) piece = "0" + piece;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (!isNumber(a)) bad(fmt);
        double v = convert::varToReal(a);
        // 'e' defaults to 15 digits and 'g' ignores precision. 'f' defaults to 2 decimals, as do
        // 'n' and 'm', which also group thousands.
        if (type == 'e')
          piece = scientific(v, precision < 0 ? 15 : precision);
        else if (type == 'g')
          piece = convert::floatToStr(v);
        else if (type == 'f')
          piece = fixed(v, precision < 0 ? 2 : precision);
        else
          piece = withThousands(fixed(v, precision < 0 ? 2 : precision));
        break;
      }
      case 's': {
        // Precision truncates strings: %.3s of "abcdef" gives "abc".
        if (a.vt == VarType::Null) bad(fmt);
        piece = convert::varToStr(a);
        if (precision >= 0 && static_cast<int>(piece.size()) > precision)
          piece.resize(static_cast<std::size_t>(precision));
        break;
      }
      default:
        bad(fmt);
    }
    // Pads with spaces, on the left unless '-' was given; a piece longer than width is not cut.
    if (width > 0 && static_cast<int>(piece.size()) < width) {
      std::string pad(static_cast<std::size_t>(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
    // Once the output passes 1 << 26 bytes (67,108,864), the call raises.
    if (out.size() > (std::size_t(1) << 26)) bad(fmt);
  }
  return out;
}

std::string formatFloat(const std::string& fmtAll, double value) {
  // Sections: positive;negative;zero.
  std::vector<std::string> sections;
  {
    // Splits on ';' only outside quotes, and keeps the quote characters so the second pass can
    // recognise literals.
    std::string cur;
    char quote = 0;
    for (char c : fmtAll) {
      if (quote) {
        if (c == quote) quote = 0;
        cur += c;
      } else if (c == '\'' || c == '"') {
        quote = c;
        cur += c;
      } else if (c == ';') {
        sections.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    sections.push_back(cur);
  }
  std::string fmt = sections[0];
  bool negSection = false;
  // A negative value uses a present, non-empty second section, which then suppresses the automatic
  // minus. An exact zero uses a non-empty third section, and an empty chosen section falls back to
  // floatToStr.
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    fmt = sections[1];
    negSection = true;
  }
  if (value == 0 && sections.size() > 2 && !sections[2].empty()) fmt = sections[2];
  if (fmt.empty()) return convert::floatToStr(value);

  // Split into literal prefix, picture and literal suffix.
  std::string prefix, picture, suffix;
  // The stages are 0 for the prefix, 1 for the picture and 2 for the suffix. After the picture
  // ends, any later picture characters go into the suffix, and quoted text lands in the prefix or
  // suffix without its quotes.
  int stage = 0;
  bool percent = false;
  for (std::size_t k = 0; k < fmt.size(); ++k) {
    char c = fmt[k];
    if (c == '\'' || c == '"') {
      std::size_t end = fmt.find(c, k + 1);
      if (end == std::string::npos) end = fmt.size();
      (stage == 0 ? prefix : suffix) += fmt.substr(k + 1, end - k - 1);
      if (stage == 1) stage = 2;
      k = end;
      continue;
    }
    bool pic = c == '0' || c == '#' || c == '.' || c == ',';
    if (pic && stage < 2) {
      stage = 1;
      picture += c;
    } else {
      if (c == '%') percent = true;
      if (stage == 1) stage = 2;
      (stage == 0 ? prefix : suffix) += c;
    }
  }
  // A '%' anywhere in the literals scales the value by 100.
  if (percent) value *= 100;
  std::size_t dot = picture.find('.');
  std::string intPic = dot == std::string::npos ? picture : picture.substr(0, dot);
  std::string fracPic = dot == std::string::npos ? "" : picture.substr(dot + 1);
  bool thousands = intPic.find(',') != std::string::npos;
  int minInt = 0;
  for (char c : intPic)
    if (c == '0') ++minInt;
  int maxFrac = 0, minFrac = 0;
  // maxFrac counts every placeholder after the dot, and minFrac is the position of the last '0':
  // ".0#0#" gives 4 and 3.
  for (char c : fracPic) {
    if (c == '0' || c == '#') ++maxFrac;
    if (c == '0') minFrac = maxFrac;
  }
  // Rounds the absolute value to maxFrac decimals, then trims trailing zeros down to minFrac: 1.5
  // with "0.00##" gives "1.5000", then "1.50".
  std::string num = fixed(std::fabs(value), maxFrac);
  std::size_t p = num.find('.');
  std::string ip = p == std::string::npos ? num : num.substr(0, p);
  std::string fp = p == std::string::npos ? "" : num.substr(p + 1);
  while (static_cast<int>(fp.size()) > minFrac && !fp.empty() && fp.back() == '0') fp.pop_back();
  // With no '0' before the dot, a zero integer part disappears: 0.5 with "#.##" gives ".5".
  if (ip == "0" && minInt == 0) ip.clear();
  while (static_cast<int>(ip.size()) < minInt) ip = "0" + ip;
  if (thousands && !ip.empty()) ip = groupThousands(ip);
  std::string body = ip + (fp.empty() ? "" : "." + fp);
  // The zero test comes before an empty body becomes "0", and it blocks the minus sign: -0.001
  // with "0.00" gives "0.00".
  bool isZero = body.find_first_not_of("0.,") == std::string::npos;
  if (body.empty()) body = "0";
  std::string sign = value < 0 && !negSection && !isZero ? "-" : "";
  return sign + prefix + body + suffix;
}

}  // namespace pascal::format
