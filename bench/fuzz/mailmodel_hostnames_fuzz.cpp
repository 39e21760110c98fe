// ExtractHostNames on any bytes, with a list of real and unusual domains.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/mail/hostnames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vel::TTldList tlds(
      "COM\r\nORG\r\nNET\r\nDE\r\nUK\r\nCO\r\nCO.UK\r\nMUSEUM\r\nX\r\n");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vel::ExtractHostNames(text, tlds);
  vel::TTldList(text).matchAt(text);
  return 0;
}
