// The program's 16-bit checksum of a text (part of the rule file format: rule ids derive
// from it, so the quirks below must stay).
#pragma once

#include <cstdint>
#include <string_view>

namespace vel {

// CCITT table (0x1021, MSB first), start 0xFFFF, the byte combined after the table step,
// only the first (length mod 256) bytes counted, result complemented.
uint16_t Crc16(std::string_view text);

}  // namespace vel
