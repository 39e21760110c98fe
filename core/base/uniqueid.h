// Short ids from the current time and a counter, in the program's digit encoding
// (least significant digit first, digits "0".."y" in base 35).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vel {

// Hundredths of a second since 1982-02-18 (by the clock service), then Counter when not 0.
std::string MakeUniqueID(uint64_t counter);
// Prefix followed by the digits of n (none for 0).
std::string AppendIDCounter(std::string_view prefix, uint64_t n);

}  // namespace vel
