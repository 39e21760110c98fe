#include "controls/uimath.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vel {

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t den = denominator;
  if (den < 0) {
    product = -product;
    den = -den;
  }
  // Round half away from zero: move the magnitude by half the divisor before truncating.
  int64_t half = den / 2;
  int64_t result = product >= 0 ? (product + half) / den : (product - half) / den;
  if (result > std::numeric_limits<int32_t>::max() || result < -std::numeric_limits<int32_t>::max())
    return -1;
  return static_cast<int32_t>(result);
}

int64_t RoundHalfEven(double value) {
  return static_cast<int64_t>(std::nearbyint(value));
}

}  // namespace vel
