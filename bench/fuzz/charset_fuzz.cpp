// Charset conversion never fails on any input, and Windows-1252 survives UTF-8 both ways.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/ansitext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  if (vel::Utf8ToAnsi(vel::AnsiToUtf8(in)) != in) std::abort();
  std::string out;
  for (const char* cs : {"utf-8", "utf-16le", "koi8-r", "shift_jis", "iso-2022-jp"}) {
    if (!vel::CharsetToAnsi(in, cs, out)) std::abort();
    if (!vel::AnsiToCharset(in, cs, out)) std::abort();
  }
  return 0;
}
