// Integer arithmetic of the VCL's layout and drawing code, so that sizes and positions
// come out pixel for pixel as the system computes them. Pure functions; thread-safe.
//   MulDiv(a, b, c)  a * b / c with a 64-bit product, rounded to the nearest integer (halves
//                    away from zero); -1 when c is 0 or the result does not fit 32 bits.
//   RoundHalfEven(x) Delphi's Round: nearest integer, halves to the even neighbour.
//   Div(a, b)        Delphi's div: truncates toward zero (C++ '/' already does; the name
//                    documents the intent where one could be tempted to floor).
#pragma once

#include <cstdint>

namespace vel {

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);
int64_t RoundHalfEven(double value);
constexpr int32_t Div(int32_t a, int32_t b) {
  return a / b;
}

}  // namespace vel
