/*
 * Turns a long double into a Decimal of at most 18 significant digits through snprintf, rounds
 * those digits half up with roundTo, and lays them out with scientific or fixedText. FloatToStrF
 * chooses by format: general and exponent round to precision significant digits, while fixed and
 * number round at the requested decimal place but keep no more than precision digits. The helpers
 * read only the Decimal and the separators, so every function is pure.
 */
#include "core/base/floatformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vel {

namespace {

constexpr int kMaxDigits = 18;

// The value as decimal digits: value = 0.d1d2d3... x 10^exponent. digits holds at most 18
// significant digits without trailing zeros; empty for zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Decimal toDecimal(long double value) {
  Decimal d;
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0) return d;
  char buf[64];
  // With 17 digits after the point every value gives 18 digits: 1234.5 gives
  // 1.23450000000000000e+03. The loop keeps the digits, and the exponent becomes 3 + 1 = 4, that
  // is 0.12345 x 10^4.
  std::snprintf(buf, sizeof buf, "%.*Le", kMaxDigits - 1, value);
  // "d.ddddde+XX"
  const char* p = buf;
  while (*p && *p != 'e') {
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
    ++p;
  }
  const int e10 = *p == 'e' ? std::atoi(p + 1) : 0;
  d.exponent = e10 + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps the first keep digits, rounding half up on the next digit. keep may be 0 or less.
void roundTo(Decimal& d, int keep) {
  if (static_cast<int>(d.digits.size()) <= keep) return;
  // Below zero, the first digit lies past the rounding digit and cannot round up: 0.000004 at 4
  // decimals has exponent -5 and keep -1, and becomes zero.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      // Every kept digit was 9, or none was kept: 0.00005 at 4 decimals (digits 5, exponent -4,
      // keep 0) becomes digits 1, exponent -3, which is 0.0001.
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

std::string exponentText(int exp, int minDigits, bool plusSign) {
  std::string s = "E";
  if (exp < 0) {
    s += '-';
  } else if (plusSign) {
    s += '+';
  }
  std::string n = std::to_string(std::abs(exp));
  if (static_cast<int>(n.size()) < minDigits) n.insert(0, minDigits - n.size(), '0');
  return s + n;
}

// d.ddd E exp, trailing zeros already removed (general) or padded to precision (exponent).
std::string scientific(const Decimal& d, int mantissaDigits, int expDigits, bool plusSign,
                       const TFloatFormatSettings& fs) {
  std::string digits = d.digits.empty() ? "0" : d.digits;
  if (static_cast<int>(digits.size()) < mantissaDigits) digits.append(mantissaDigits - digits.size(), '0');
  std::string s = d.negative && !d.digits.empty() ? "-" : "";
  s += digits[0];
  if (digits.size() > 1) {
    s += fs.DecimalSeparator;
    s.append(digits, 1, std::string::npos);
  }
  // One less than Decimal's exponent, because one digit stands before the separator: 1234.5
  // (exponent 4) shows E3, and zero shows E0.
  return s + exponentText(d.digits.empty() ? 0 : d.exponent - 1, expDigits, plusSign);
}

std::string fixedText(const Decimal& d, int decimals, bool thousands,
                      const TFloatFormatSettings& fs) {
  std::string intPart;
  if (d.exponent <= 0 || d.digits.empty()) {
    intPart = "0";
  } else {
    for (int i = 0; i < d.exponent; ++i) {
      intPart += i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
    }
  }
  if (thousands && intPart.size() > 3) {
    std::string grouped;
    // The first group holds the length modulo 3, or 3 when the length divides evenly: 1234567
    // groups as 1, 234, 567.
    const std::size_t lead = intPart.size() % 3 == 0 ? 3 : intPart.size() % 3;
    grouped = intPart.substr(0, lead);
    for (std::size_t i = lead; i < intPart.size(); i += 3) {
      grouped += fs.ThousandSeparator;
      grouped.append(intPart, i, 3);
    }
    intPart = grouped;
  }
  std::string s = d.negative && !d.digits.empty() ? "-" : "";
  s += intPart;
  if (decimals > 0) {
    s += fs.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) {
      // Decimal place i is digit exponent + i, and negative indexes are leading zeros: 0.00012
      // (exponent -3) has zeros in places 0 to 2.
      const int idx = d.exponent + i;
      s += idx >= 0 && idx < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(idx)] : '0';
    }
  }
  return s;
}

}  // namespace

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const TFloatFormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, kMaxDigits);
  Decimal d = toDecimal(value);
  switch (format) {
    case TFloatFormat::ffGeneral: {
      roundTo(d, precision);
      if (d.digits.empty()) return "0";
      // 0.0001 has exponent -3 and stays fixed; 0.00001 has -4 and turns scientific, as does any
      // integer part longer than precision.
      if (d.exponent > precision || d.exponent < -3) {
        return scientific(d, 0, std::clamp(digits, 0, 4), false, settings);
      }
      const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
      return fixedText(d, decimals, false, settings);
    }
    case TFloatFormat::ffExponent:
      roundTo(d, precision);
      return scientific(d, precision, std::clamp(digits, 0, 4), true, settings);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber: {
      digits = std::clamp(digits, 0, kMaxDigits);
      roundTo(d, std::min(precision, d.exponent + digits));
      // An integer part longer than precision falls back to scientific with an unpadded exponent:
      // 123456 at precision 4 keeps 1235 with exponent 6 and gives 1.235E5.
      if (!d.digits.empty() && d.exponent > precision) return scientific(d, 0, 0, false, settings);
      return fixedText(d, digits, format == TFloatFormat::ffNumber, settings);
    }
  }
  return {};
}

std::string FloatToStrGeneral(long double value, const TFloatFormatSettings& settings) {
  return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

}  // namespace vel
