// The LZFu decompressor of compressed RTF on any bytes, raw and behind a valid header (so the
// token loop is reached past the CRC check); round trip of the compressor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mailhost/store/lzfu.h"

namespace {

void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    mailhost::lzfuDecompress(input, 1 << 20);
  } catch (const mailhost::LzfuError&) {
  }
  // Header: compressed size, raw size, "LZFu", CRC of the tokens.
  std::string framed(16, '\0');
  put32(framed, 0, static_cast<uint32_t>(size + 12));
  put32(framed, 4, static_cast<uint32_t>(size * 8));
  std::memcpy(framed.data() + 8, "LZFu", 4);
  put32(framed, 12, mailhost::lzfuCrc(input));
  framed.append(input);
  try {
    mailhost::lzfuDecompress(framed, 1 << 20);
  } catch (const mailhost::LzfuError&) {
  }
  const std::string packed = mailhost::lzfuCompress(input);
  if (mailhost::lzfuDecompress(packed, size + 4096) != input) __builtin_trap();
  return 0;
}
