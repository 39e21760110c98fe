/*
 * Checks FloatToStrF and FloatToStrGeneral against tables of values and expected texts, with each
 * case labelled by its text so that a failure names its row.
 */
#include "core/base/floatformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vel {
namespace {

// At 15 digits, values from 0.0001 up to 15 integer digits stay fixed and the others turn
// scientific; 999999999999999.9 rounds up to 16 digits and so becomes 1E15.
TEST(FloatFormat, GeneralFifteenDigits) {
  struct Case {
    long double value;
    const char* text;
  } cases[] = {
      {0.8L - 1.0L, "-0.2"},
      {static_cast<long double>(0.8 - 1.0), "-0.2"},  // double rounding noise goes
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.5, "0.5"},
      {2.0L * 0.99L - 1.0L, "0.98"},
      {1.0L / 3.0L, "0.333333333333333"},
      {2.0L / 3.0L, "0.666666666666667"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {0.000012345L, "1.2345E-5"},
      {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {1e20L, "1E20"},
      {-2.5e-7L, "-2.5E-7"},
      {100, "100"},
      {999999999999999.9L, "1E15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrGeneral(c.value), c.text) << c.text;
  }
}

TEST(FloatFormat, DecimalSeparatorFromSettings) {
  // Aggregate order is DecimalSeparator then ThousandSeparator, so a comma marks decimals and a
  // dot marks thousands.
  TFloatFormatSettings german{',', '.'};
  EXPECT_EQ(FloatToStrGeneral(-0.2L, german), "-0,2");
  // 12345.678 rounds at two decimals to 12345.68, then groups as 12.345.
  EXPECT_EQ(FloatToStrF(12345.678L, TFloatFormat::ffNumber, 15, 2, german), "12.345,68");
}

// Rounding falls at digits decimals, capped at precision significant digits; 0.99999 at 4 decimals
// carries into the integer part and gives 1.0000.
TEST(FloatFormat, FixedAndNumber) {
  struct Case {
    long double value;
    TFloatFormat format;
    int precision, digits;
    const char* text;
  } cases[] = {
      {0.98765L, TFloatFormat::ffNumber, 5, 4, "0.9877"},  // the BLAST L= line
      {0.987649L, TFloatFormat::ffNumber, 5, 4, "0.9876"},
      {0.99999L, TFloatFormat::ffNumber, 5, 4, "1.0000"},
      {1.0L, TFloatFormat::ffNumber, 5, 4, "1.0000"},
      {0.5L, TFloatFormat::ffNumber, 5, 4, "0.5000"},
      {0.00004L, TFloatFormat::ffFixed, 15, 4, "0.0000"},
      {0.00005L, TFloatFormat::ffFixed, 15, 4, "0.0001"},
      {1234567.891L, TFloatFormat::ffNumber, 15, 2, "1,234,567.89"},
      {1234567.891L, TFloatFormat::ffFixed, 15, 2, "1234567.89"},
      {123.0L, TFloatFormat::ffNumber, 15, 0, "123"},
      {-1234.5L, TFloatFormat::ffNumber, 15, 1, "-1,234.5"},
      {0.125L, TFloatFormat::ffFixed, 15, 2, "0.13"},  // half away from zero
      {123456.0L, TFloatFormat::ffFixed, 4, 2, "1.235E5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text) << c.text;
  }
}

TEST(FloatFormat, ExponentAndSpecialValues) {
  // The mantissa is padded to precision digits and the exponent to digits, with a plus sign:
  // 1234.5 at precision 4 gives 1.235E+03, and digits 0 leaves the exponent unpadded.
  EXPECT_EQ(FloatToStrF(1234.5L, TFloatFormat::ffExponent, 4, 2), "1.235E+03");
  EXPECT_EQ(FloatToStrF(-0.00012L, TFloatFormat::ffExponent, 3, 0), "-1.20E-4");
  EXPECT_EQ(FloatToStrGeneral(std::numeric_limits<long double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStrGeneral(std::numeric_limits<long double>::infinity()), "INF");
  EXPECT_EQ(FloatToStrGeneral(-std::numeric_limits<long double>::infinity()), "-INF");
}

}  // namespace
}  // namespace vel
