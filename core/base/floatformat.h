// Float to text in Delphi's formats: general (the shortest form with a
// given number of significant digits, switching to scientific notation for very large or
// small values), exponent, fixed and number (fixed with thousands separators).
// Pure functions; thread-safe.
#pragma once

#include <string>

namespace vel {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

struct TFloatFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
};

// Precision: significant digits (1..18). Digits: general and exponent: minimum digits of the
// exponent (0..4); fixed and number: digits after the decimal separator (0..18).
// Rounding is half away from zero on the decimal digits of the value; NaN and infinities
// give "NAN", "INF" and "-INF".
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const TFloatFormatSettings& settings = {});

// The general format with 15 significant digits (the platform's plain float to text):
// 0.8 - 1 gives -0.2, 1e-5 gives 1E-5, 0.0001 stays 0.0001.
std::string FloatToStrGeneral(long double value, const TFloatFormatSettings& settings = {});

}  // namespace vel
