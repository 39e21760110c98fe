// HtmlToText on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/mail/htmltotext.h"

// Only checks that HtmlToText returns on arbitrary bytes; the result is discarded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vel::HtmlToText(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
