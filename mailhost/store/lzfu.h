#pragma once
// Compressed RTF (the LZFu format of PR_RTF_COMPRESSED): compression, the
// uncompressed "MELA" form and decompression with the CRC check.
// Pure functions without shared state; safe from any thread.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// lzfuCompress of a text given in pieces: the same bytes, in memory bounded by the window of
// the format rather than by the text (the compressed form aside).
class LzfuCompressor {
 public:
  LzfuCompressor();
  ~LzfuCompressor();
  LzfuCompressor(const LzfuCompressor&) = delete;
  LzfuCompressor& operator=(const LzfuCompressor&) = delete;
  // Throws LzfuError when the text grows too large for the format or after finish.
  void add(std::string_view rtf);
  // The compressed form of everything added.
  std::string finish();

 private:
  // Text positions count through "initial dictionary + text"; a window of the last bytes
  // holds what matches still read.
  static constexpr std::size_t kWindowSize = 8192;
  char at(std::uint64_t p) const { return m_window[p & (kWindowSize - 1)]; }
  std::uint32_t hashAt(std::uint64_t p) const;
  void insert(std::uint64_t p);
  // Codes the positions whose look-ahead is complete (every one when last).
  void compress(bool last);
  void beginToken();
  void literal(char c);
  void reference(std::size_t offset, std::size_t length);

  std::string m_window;
  // Chains of earlier positions per hash of the leading byte pair, newest first.
  std::vector<std::uint64_t> m_head;
  std::vector<std::uint64_t> m_prev;  // by position within the window
  std::uint64_t m_end = 0;            // positions held
  std::uint64_t m_cur = 0;            // next position to code
  std::string m_out;
  std::size_t m_controlAt = 0;
  unsigned m_bit = 0;
  bool m_finished = false;
};

// Wraps RTF text into the uncompressed "MELA" form (header plus the raw bytes).
std::string lzfuStoreUncompressed(std::string_view rtf);

// Gives the RTF text of either form. Throws LzfuError on a short or unknown header,
// a CRC mismatch, truncated data or output above maxOutput.
std::string lzfuDecompress(std::string_view data, std::size_t maxOutput = kLzfuDefaultMaxOutput);

// Decodes either form as far as asked: the header and the CRC are checked at once, the
// tokens when the output reaches them.
class LzfuDecoder {
 public:
  // Throws LzfuError as lzfuDecompress does for the header, the sizes and the CRC.
  explicit LzfuDecoder(std::string data, std::size_t maxOutput = kLzfuDefaultMaxOutput);
  // Not copied or moved: the body is a view into the decoder's own copy of the data.
  LzfuDecoder(const LzfuDecoder&) = delete;
  LzfuDecoder& operator=(const LzfuDecoder&) = delete;
  // The size of the text, from the header.
  std::size_t size() const { return m_rawSize; }
  // Whether the text has ended, and how much of it was given out.
  bool done() const { return m_done; }
  std::size_t produced() const { return m_produced; }
  // Appends the text to `out` until `produced` bytes of it have been given out in all, or
  // to its end (any `want` past the end reads the tokens to the end marker). Throws
  // LzfuError for damaged tokens.
  void decodeTo(std::string& out, std::size_t want);

 private:
  void emit(std::string& out, char c);
  void finish();

  std::string m_data;
  std::string_view m_body;
  std::size_t m_rawSize = 0;
  bool m_uncompressed = false;
  std::string m_dict;
  std::size_t m_write = 0;
  std::size_t m_at = 0;
  unsigned m_control = 0;
  int m_bit = 8;
  std::size_t m_refOffset = 0;
  std::size_t m_refLeft = 0;
  std::size_t m_produced = 0;
  bool m_done = false;
};

// The CRC of the format (CRC-32 table, start value 0, no final inversion).
std::uint32_t lzfuCrc(std::string_view data);

}  // namespace mailhost
