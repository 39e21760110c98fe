/*
 * Parses, formats, generates and serializes Guid values. parse is the single text reader, and
 * fromString throws on its failure. toString writes the braced upper-case form that parse reads
 * back, and bytes gives the wire layout. create fills the fields from a per-thread generator and
 * then stamps the version and variant bits.
 */
#include "mailhost/api/guid.h"

#include <random>

#include "mailhost/api/hexdigit.h"
#include "mailhost/api/hosterror.h"

namespace mailhost {

std::optional<Guid> Guid::parse(std::string_view text) {
  // Braces are stripped only as a matching pair around exactly 36 characters, so a lone brace
  // fails the length check.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> b{};
  std::size_t n = 0;
  // Hex digits are read in pairs, and the dashes at positions 8, 13, 18 and 23 are skipped one
  // character at a time; 32 digits yield exactly 16 bytes.
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    b[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  Guid g;
  // The first three groups are read as written, most significant byte first; for example,
  // "12345678" gives data1 0x12345678.
  g.data1 =
      (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  g.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  g.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

Guid Guid::fromString(std::string_view text) {
  auto g = parse(text);
  if (!g) throw HostError(E_INVALIDARG, "invalid GUID " + std::string(text));
  return *g;
}

Guid Guid::create() {
  // Each thread has its own generator, so no state is shared between threads; it is seeded once
  // from random_device.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uint64_t a = rng(), b = rng();
  Guid g;
  g.data1 = static_cast<std::uint32_t>(a >> 32);
  g.data2 = static_cast<std::uint16_t>(a >> 16);
  // Setting the top nibble of data3 to 4 marks version 4, and setting the top two bits of data4[0]
  // to 10 marks the variant.
  g.data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
  g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);
  return g;
}

std::string Guid::toString() const {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "{";
  auto put = [&](std::uint64_t v, int nibbles) {
    for (int i = nibbles - 1; i >= 0; --i) out += digits[(v >> (4 * i)) & 0xF];
  };
  put(data1, 8);
  out += '-';
  put(data2, 4);
  out += '-';
  put(data3, 4);
  out += '-';
  put(data4[0], 2);
  put(data4[1], 2);
  out += '-';
  for (int i = 2; i < 8; ++i) put(data4[i], 2);
  out += '}';
  return out;
}

std::array<std::uint8_t, 16> Guid::bytes() const {
  std::array<std::uint8_t, 16> b{};
  // data1, data2 and data3 are written low byte first while data4 keeps its order, so a data1 of
  // 0x12345678 starts the array with 78 56 34 12.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
  b[4] = static_cast<std::uint8_t>(data2);
  b[5] = static_cast<std::uint8_t>(data2 >> 8);
  b[6] = static_cast<std::uint8_t>(data3);
  b[7] = static_cast<std::uint8_t>(data3 >> 8);
  for (int i = 0; i < 8; ++i) b[8 + i] = data4[i];
  return b;
}

bool Guid::isNull() const {
  return *this == Guid{};
}

}  // namespace mailhost
