// Integer addition held within the range of the result type instead of wrapping.
// Pure; thread-safe.
#pragma once

#include <concepts>
#include <limits>

namespace vel {

// a + b, or the bound of T it would pass. b may be of a wider type than a.
template <std::integral T, std::integral U>
constexpr T saturatingAdd(T a, U b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

}  // namespace vel
