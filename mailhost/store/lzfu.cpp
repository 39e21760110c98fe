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
constexpr std::uint32_t kHashSize = 1u << 12;
constexpr std::uint64_t kNone = UINT64_MAX;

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

LzfuCompressor::LzfuCompressor()
    : m_window(kWindowSize, '\0'), m_head(kHashSize, kNone), m_prev(kWindowSize, kNone) {
  m_out = header(0, 0, kLzfuCompressed, 0);
  std::copy(kInitialDictionary.begin(), kInitialDictionary.end(), m_window.begin());
  m_end = kInitialDictionary.size();
  m_cur = m_end;
  // The last position of the dictionary pairs with the first byte of the text.
  for (std::uint64_t p = 0; p + 1 < kInitialDictionary.size(); ++p) insert(p);
}

LzfuCompressor::~LzfuCompressor() = default;

// Tokens go in runs of eight behind one control byte (bit set = reference).
void LzfuCompressor::beginToken() {
  if (m_bit == 0) {
    m_controlAt = m_out.size();
    m_out.push_back('\0');
  }
}

void LzfuCompressor::literal(char c) {
  beginToken();
  m_out.push_back(c);
  m_bit = (m_bit + 1) % 8;
}

void LzfuCompressor::reference(std::size_t offset, std::size_t length) {
  beginToken();
  m_out[m_controlAt] =
      static_cast<char>(static_cast<unsigned char>(m_out[m_controlAt]) | (1u << m_bit));
  const unsigned v = static_cast<unsigned>((offset & 0xFFF) << 4 | ((length - 2) & 0xF));
  m_out.push_back(static_cast<char>(v >> 8));
  m_out.push_back(static_cast<char>(v & 0xFF));
  m_bit = (m_bit + 1) % 8;
}

std::uint32_t LzfuCompressor::hashAt(std::uint64_t p) const {
  return (static_cast<unsigned char>(at(p)) * 33u + static_cast<unsigned char>(at(p + 1)) * 7u) &
         (kHashSize - 1);
}

void LzfuCompressor::insert(std::uint64_t p) {
  if (p + kMinMatch > m_end) return;
  const auto h = hashAt(p);
  m_prev[p & (kWindowSize - 1)] = m_head[h];
  m_head[h] = p;
}

void LzfuCompressor::add(std::string_view rtf) {
  if (m_finished) throw LzfuError("compressed RTF: text added after the end");
  checkedSize(m_end - kInitialDictionary.size() + rtf.size());
  while (!rtf.empty()) {
    // Bytes still read by matches stay in the window: the last 4095 before the current
    // position and the look-ahead behind it.
    const std::size_t room =
        static_cast<std::size_t>(kWindowSize - kDictionarySize - (m_end - m_cur));
    const std::size_t n = std::min(room, rtf.size());
    for (std::size_t i = 0; i < n; ++i) m_window[(m_end + i) & (kWindowSize - 1)] = rtf[i];
    if (m_end == kInitialDictionary.size() && n > 0) {
      m_end += n;
      insert(kInitialDictionary.size() - 1);
    } else {
      m_end += n;
    }
    rtf.remove_prefix(n);
    compress(false);
  }
}

void LzfuCompressor::compress(bool last) {
  // Before the end, a position is coded only once its whole look-ahead (and the byte that
  // pairs with the last position it inserts) is there.
  while (m_cur < m_end && (last || m_end - m_cur > kMaxMatch)) {
    std::size_t bestLen = 0;
    std::uint64_t bestPos = 0;
    if (m_cur + kMinMatch <= m_end) {
      const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxMatch, m_end - m_cur));
      // The source must stay inside the last 4095 bytes: distance 4096 would name the write
      // offset, which is the end marker.
      int chain = 0;
      for (std::uint64_t cand = m_head[hashAt(m_cur)];
           cand != kNone && cand + (kDictionarySize - 1) >= m_cur && chain < kMaxChain;
           cand = m_prev[cand & (kWindowSize - 1)], ++chain) {
        std::size_t len = 0;
        while (len < limit && at(cand + len) == at(m_cur + len)) ++len;
        // Ties go to the oldest candidate, as the reference encoder does; a longest possible
        // match ends the search.
        if (len >= bestLen && len >= kMinMatch) {
          bestLen = len;
          bestPos = cand;
          if (len == kMaxMatch) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      reference(static_cast<std::size_t>(bestPos % kDictionarySize), bestLen);
      for (std::size_t i = 0; i < bestLen; ++i) insert(m_cur + i);
      m_cur += bestLen;
    } else {
      literal(at(m_cur));
      insert(m_cur);
      ++m_cur;
    }
  }
}

std::string LzfuCompressor::finish() {
  if (m_finished) throw LzfuError("compressed RTF: finished twice");
  m_finished = true;
  compress(true);
  // End marker: offset = write offset.
  reference(static_cast<std::size_t>(m_cur % kDictionarySize), 2);
  putLe32(m_out, 0, checkedSize(m_out.size() - 4));
  putLe32(m_out, 4, checkedSize(m_end - kInitialDictionary.size()));
  putLe32(m_out, 12, lzfuCrc(std::string_view(m_out).substr(kLzfuHeaderSize)));
  return std::move(m_out);
}

std::string lzfuCompress(std::string_view rtf) {
  checkedSize(rtf.size());
  LzfuCompressor compressor;
  compressor.add(rtf);
  return compressor.finish();
}

LzfuDecoder::LzfuDecoder(std::string data, std::size_t maxOutput) : m_data(std::move(data)) {
  const std::string_view d = m_data;
  if (d.size() < kLzfuHeaderSize) throw LzfuError("compressed RTF: header too short");
  const std::uint32_t compSize = readLe32(d, 0);
  m_rawSize = readLe32(d, 4);
  const std::uint32_t type = readLe32(d, 8);
  const std::uint32_t crc = readLe32(d, 12);
  if (compSize < kLzfuHeaderSize - 4) throw LzfuError("compressed RTF: size field too small");
  if (compSize > d.size() - 4) throw LzfuError("compressed RTF: data truncated");
  if (m_rawSize > maxOutput) throw LzfuError("compressed RTF: uncompressed size above the limit");
  m_body = d.substr(kLzfuHeaderSize, compSize - (kLzfuHeaderSize - 4));
  if (type == kLzfuUncompressed) {
    if (m_rawSize > m_body.size()) throw LzfuError("compressed RTF: data truncated");
    m_uncompressed = true;
    return;
  }
  if (type != kLzfuCompressed) throw LzfuError("compressed RTF: unknown type");
  if (lzfuCrc(m_body) != crc) throw LzfuError("compressed RTF: CRC mismatch");
  m_dict.assign(kDictionarySize, '\0');
  std::copy(kInitialDictionary.begin(), kInitialDictionary.end(), m_dict.begin());
  m_write = kInitialDictionary.size();
}

// Bytes past the size of the header are dropped, as is the rest of a reference then.
void LzfuDecoder::emit(std::string& out, char c) {
  if (m_produced >= m_rawSize) {
    m_refLeft = 0;
    return;
  }
  out.push_back(c);
  ++m_produced;
  m_dict[m_write] = c;
  m_write = (m_write + 1) % kDictionarySize;
}

void LzfuDecoder::finish() {
  m_done = true;
  if (m_produced < m_rawSize) throw LzfuError("compressed RTF: end marker missing");
}

void LzfuDecoder::decodeTo(std::string& out, std::size_t want) {
  if (m_uncompressed) {
    const std::size_t end = std::min(want, m_rawSize);
    if (end > m_produced) out.append(m_body.substr(m_produced, end - m_produced));
    m_produced = std::max(m_produced, end);
    return;
  }
  while (!m_done && (m_produced < want || want > m_rawSize)) {
    if (m_refLeft > 0) {
      --m_refLeft;
      const char c = m_dict[m_refOffset];
      m_refOffset = (m_refOffset + 1) % kDictionarySize;
      emit(out, c);
      continue;
    }
    if (m_at >= m_body.size()) {
      finish();
      break;
    }
    if (m_bit == 8) {
      m_control = static_cast<unsigned char>(m_body[m_at++]);
      m_bit = 0;
      continue;
    }
    const bool reference = (m_control & (1u << m_bit)) != 0;
    ++m_bit;
    if (!reference) {
      emit(out, m_body[m_at++]);
      continue;
    }
    if (m_at + 2 > m_body.size()) throw LzfuError("compressed RTF: data truncated");
    const unsigned v = static_cast<unsigned>(static_cast<unsigned char>(m_body[m_at])) << 8 |
                       static_cast<unsigned char>(m_body[m_at + 1]);
    m_at += 2;
    m_refOffset = v >> 4;
    if (m_refOffset == m_write) {  // end marker
      m_done = true;
      break;
    }
    m_refLeft = (v & 0xF) + 2;
  }
}

std::string lzfuDecompress(std::string_view data, std::size_t maxOutput) {
  LzfuDecoder decoder{std::string(data), maxOutput};
  std::string out;
  // A reference gives at most 17 bytes for its 2 bytes (and control bit): the
  // data bounds the output better than the header does.
  out.reserve(std::min<std::size_t>(decoder.size(), data.size() * 9));
  decoder.decodeTo(out, SIZE_MAX);
  return out;
}

}  // namespace mailhost
