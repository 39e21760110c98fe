// A 128-bit class, interface or property-set identifier.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mailhost {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, any case).
  static std::optional<Guid> parse(std::string_view text);
  // Parses or throws HostError(E_INVALIDARG); meant for constants.
  static Guid fromString(std::string_view text);
  // A random (version 4) identifier.
  static Guid create();

  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  std::string toString() const;
  // The 16 bytes in the little-endian wire order of Windows GUIDs.
  std::array<std::uint8_t, 16> bytes() const;
  bool isNull() const;

  friend bool operator==(const Guid&, const Guid&) = default;
  friend auto operator<=>(const Guid&, const Guid&) = default;
};

}  // namespace mailhost
