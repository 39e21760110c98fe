#pragma once
// Compressed RTF (the LZFu format of PR_RTF_COMPRESSED): compression, the
// uncompressed "MELA" form and decompression with the CRC check.
// Pure functions without shared state; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mailhost {

// Raised by lzfuDecompress for data that is not valid compressed RTF.
class LzfuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Part of the stored format: header layout and the two type tags.
inline constexpr std::size_t kLzfuHeaderSize = 16;
inline constexpr std::uint32_t kLzfuCompressed = 0x75465A4C;    // "LZFu"
inline constexpr std::uint32_t kLzfuUncompressed = 0x414C454D;  // "MELA"

// Default cap on the decompressed size; hostile headers cannot make us allocate more.
inline constexpr std::size_t kLzfuDefaultMaxOutput = 256u * 1024u * 1024u;

// Compresses RTF text into the LZFu form (header, CRC, tokens, end marker).
std::string lzfuCompress(std::string_view rtf);

// Wraps RTF text into the uncompressed "MELA" form (header plus the raw bytes).
std::string lzfuStoreUncompressed(std::string_view rtf);

// Gives the RTF text of either form. Throws LzfuError on a short or unknown header,
// a CRC mismatch, truncated data or output above maxOutput.
std::string lzfuDecompress(std::string_view data, std::size_t maxOutput = kLzfuDefaultMaxOutput);

// The CRC of the format (CRC-32 table, start value 0, no final inversion).
std::uint32_t lzfuCrc(std::string_view data);

}  // namespace mailhost
