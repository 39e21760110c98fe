#include "mailhost/store/lzfu.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

namespace mailhost {

namespace {

// Part of the format: the dictionary starts with this text and writes continue after it.
constexpr std::string_view kInitialDictionary =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0"
    "\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
constexpr std::size_t kDictionarySize = 4096;
constexpr std::size_t kMaxMatch = 17;  // 4-bit length field plus 2
constexpr std::size_t kMinMatch = 2;
constexpr int kMaxChain = 128;  // bound on candidates tried per position

static_assert(kInitialDictionary.size() == 207);

std::uint32_t readLe32(std::string_view data, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
}

void putLe32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string header(std::uint32_t compSize, std::uint32_t rawSize, std::uint32_t type,
                   std::uint32_t crc) {
  std::string h(kLzfuHeaderSize, '\0');
  putLe32(h, 0, compSize);
  putLe32(h, 4, rawSize);
  putLe32(h, 8, type);
  putLe32(h, 12, crc);
  return h;
}

std::uint32_t checkedSize(std::size_t n) {
  if (n > 0xFFFFFFF0u) throw LzfuError("RTF text too large for compressed RTF");
  return static_cast<std::uint32_t>(n);
}

// Collects tokens in runs of eight behind one control byte (bit set = reference).
class TokenWriter {
 public:
  explicit TokenWriter(std::string& out) : m_out(out) {}
  void literal(char c) {
    begin();
    m_out.push_back(c);
    next();
  }
  void reference(std::size_t offset, std::size_t length) {
    begin();
    m_out[m_controlAt] =
        static_cast<char>(static_cast<unsigned char>(m_out[m_controlAt]) | (1u << m_bit));
    const unsigned v = static_cast<unsigned>((offset & 0xFFF) << 4 | ((length - 2) & 0xF));
    m_out.push_back(static_cast<char>(v >> 8));
    m_out.push_back(static_cast<char>(v & 0xFF));
    next();
  }

 private:
  void begin() {
    if (m_bit == 0) {
      m_controlAt = m_out.size();
      m_out.push_back('\0');
    }
  }
  void next() { m_bit = (m_bit + 1) % 8; }

  std::string& m_out;
  std::size_t m_controlAt = 0;
  unsigned m_bit = 0;
};

}  // namespace

std::uint32_t lzfuCrc(std::string_view data) {
  // zlib's crc32 inverts on entry and exit; the format uses neither inversion.
  uLong c = 0xFFFFFFFFul;
  std::size_t at = 0;
  while (at < data.size()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(data.size() - at, 1u << 30));
    c = crc32(c, reinterpret_cast<const Bytef*>(data.data() + at), chunk);
    at += chunk;
  }
  return static_cast<std::uint32_t>(~c & 0xFFFFFFFFul);
}

std::string lzfuStoreUncompressed(std::string_view rtf) {
  const std::uint32_t raw = checkedSize(rtf.size());
  std::string out = header(checkedSize(rtf.size() + 12), raw, kLzfuUncompressed, 0);
  out.append(rtf);
  return out;
}

std::string lzfuCompress(std::string_view rtf) {
  const std::uint32_t raw = checkedSize(rtf.size());
  // Positions count through the virtual stream "initial dictionary + input";
  // stream position p lives at dictionary offset p % 4096.
  std::string stream;
  stream.reserve(kInitialDictionary.size() + rtf.size());
  stream.append(kInitialDictionary);
  stream.append(rtf);

  // Chains of earlier positions per hash of the leading byte pair, newest first.
  // Input size is below 4 GB (checked above), so positions fit 32 bits.
  constexpr std::size_t kHashSize = 1u << 12;
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> head(kHashSize, kNone);
  std::vector<std::uint32_t> prev(stream.size(), kNone);
  auto hashAt = [&](std::size_t p) {
    const auto b0 = static_cast<unsigned char>(stream[p]);
    const auto b1 = static_cast<unsigned char>(stream[p + 1]);
    return (b0 * 33u + b1 * 7u) & (kHashSize - 1);
  };
  auto insert = [&](std::size_t p) {
    if (p + kMinMatch > stream.size()) return;
    const auto h = hashAt(p);
    prev[p] = head[h];
    head[h] = static_cast<std::uint32_t>(p);
  };
  for (std::size_t p = 0; p < kInitialDictionary.size(); ++p) insert(p);

  std::string out = header(0, raw, kLzfuCompressed, 0);
  TokenWriter tokens(out);
  std::size_t cur = kInitialDictionary.size();
  while (cur < stream.size()) {
    std::size_t bestLen = 0;
    std::size_t bestPos = 0;
    if (cur + kMinMatch <= stream.size()) {
      const std::size_t limit = std::min(kMaxMatch, stream.size() - cur);
      // The source must stay inside the last 4095 bytes: distance 4096 would
      // name the write offset, which is the end marker.
      int chain = 0;
      for (std::uint32_t cand = head[hashAt(cur)];
           cand != kNone && cand + (kDictionarySize - 1) >= cur && chain < kMaxChain;
           cand = prev[cand], ++chain) {
        const std::size_t c = cand;
        std::size_t len = 0;
        while (len < limit && stream[c + len] == stream[cur + len]) ++len;
        // Ties go to the oldest candidate, as the reference encoder does; a
        // longest possible match ends the search.
        if (len >= bestLen && len >= kMinMatch) {
          bestLen = len;
          bestPos = c;
          if (len == kMaxMatch) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      tokens.reference(bestPos % kDictionarySize, bestLen);
      for (std::size_t i = 0; i < bestLen; ++i) insert(cur + i);
      cur += bestLen;
    } else {
      tokens.literal(stream[cur]);
      insert(cur);
      ++cur;
    }
  }
  tokens.reference(cur % kDictionarySize, 2);  // end marker: offset = write offset

  const std::uint32_t comp = checkedSize(out.size() - 4);
  putLe32(out, 0, comp);
  putLe32(out, 12, lzfuCrc(std::string_view(out).substr(kLzfuHeaderSize)));
  return out;
}

std::string lzfuDecompress(std::string_view data, std::size_t maxOutput) {
  if (data.size() < kLzfuHeaderSize) throw LzfuError("compressed RTF: header too short");
  const std::uint32_t compSize = readLe32(data, 0);
  const std::uint32_t rawSize = readLe32(data, 4);
  const std::uint32_t type = readLe32(data, 8);
  const std::uint32_t crc = readLe32(data, 12);
  if (compSize < kLzfuHeaderSize - 4) throw LzfuError("compressed RTF: size field too small");
  if (compSize > data.size() - 4) throw LzfuError("compressed RTF: data truncated");
  if (rawSize > maxOutput) throw LzfuError("compressed RTF: uncompressed size above the limit");
  const std::string_view body = data.substr(kLzfuHeaderSize, compSize - (kLzfuHeaderSize - 4));

  if (type == kLzfuUncompressed) {
    if (rawSize > body.size()) throw LzfuError("compressed RTF: data truncated");
    return std::string(body.substr(0, rawSize));
  }
  if (type != kLzfuCompressed) throw LzfuError("compressed RTF: unknown type");
  if (lzfuCrc(body) != crc) throw LzfuError("compressed RTF: CRC mismatch");

  std::array<char, kDictionarySize> dict{};
  std::copy(kInitialDictionary.begin(), kInitialDictionary.end(), dict.begin());
  std::size_t write = kInitialDictionary.size();
  std::string out;
  // A reference gives at most 17 bytes for its 2 bytes (and control bit): the
  // data bounds the output better than the header does.
  out.reserve(std::min<std::size_t>(rawSize, body.size() * 9));
  auto emit = [&](char c) {
    if (out.size() >= rawSize) return false;
    out.push_back(c);
    dict[write] = c;
    write = (write + 1) % kDictionarySize;
    return true;
  };

  std::size_t at = 0;
  while (at < body.size()) {
    const auto control = static_cast<unsigned char>(body[at++]);
    for (int bit = 0; bit < 8; ++bit) {
      if (at >= body.size()) break;
      if ((control & (1u << bit)) == 0) {
        emit(body[at++]);
        continue;
      }
      if (at + 2 > body.size()) throw LzfuError("compressed RTF: data truncated");
      const unsigned v = static_cast<unsigned>(static_cast<unsigned char>(body[at])) << 8 |
                         static_cast<unsigned char>(body[at + 1]);
      at += 2;
      std::size_t offset = v >> 4;
      const std::size_t length = (v & 0xF) + 2;
      if (offset == write) return out;  // end marker
      for (std::size_t i = 0; i < length; ++i) {
        if (!emit(dict[offset])) break;
        offset = (offset + 1) % kDictionarySize;
      }
    }
  }
  if (out.size() < rawSize) throw LzfuError("compressed RTF: end marker missing");
  return out;
}

}  // namespace mailhost
