// Decompresses arbitrary bytes as compressed RTF; also feeds the bytes as RTF
// through compression and back.
#include "mailhost/store/lzfu.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const std::string out = mailhost::lzfuDecompress(input, 1u << 20);
    if (out.size() > (1u << 20)) std::abort();
  } catch (const mailhost::LzfuError&) {
  }
  if (mailhost::lzfuDecompress(mailhost::lzfuCompress(input)) != input) std::abort();
  return 0;
}
