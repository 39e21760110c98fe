/*
 * Decodes RFC 2047 encoded words in header text and turns their bytes into the code page in use.
 * DecodeEncodedWords scans for "=?", and parseWord checks the candidate and splits it. The body
 * goes through decodeQ or decodeB, then toAnsi picks the charset conversion. Candidates that fail
 * to parse are copied byte by byte. Zero bytes, including those produced by Base64 fill, are
 * removed at the end. JisToShiftJis is a two-state converter driven by ESC sequences.
 */
#include "core/mail/encodedwords.h"

#include <algorithm>

#include "core/base/ansitext.h"

namespace vel {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct EncodedWord {
  std::string_view charset;
  char encoding = 0;
  std::string_view encoded;  // between the third '?' and the final "?="
  size_t end = 0;            // one past the final "?="
};

// Checks the candidate that starts with "=?" at `start`.
bool parseWord(std::string_view text, size_t start, EncodedWord& w) {
  // The search begins one past the first charset character, so the charset is never empty.
  const size_t charsetEnd = text.find('?', start + 3);
  if (charsetEnd == std::string_view::npos) return false;
  const size_t encodingEnd = text.find('?', charsetEnd + 1);
  if (encodingEnd == std::string_view::npos) return false;
  const size_t close = text.find("?=", encodingEnd + 1);
  if (close == std::string_view::npos) return false;
  // Any white space between "=?" and "?=" rejects the candidate, which is then copied as it
  // stands.
  for (size_t i = start; i < close; ++i) {
    if (isWhite(text[i])) return false;
  }
  w.charset = text.substr(start + 2, charsetEnd - start - 2);
  w.encoding = text[charsetEnd + 1];
  w.encoded = text.substr(encodingEnd + 1, close - encodingEnd - 1);
  w.end = close + 2;
  return true;
}

std::string decodeQ(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < s.size()) {
      const int hi = hexDigit(s[i + 1]);
      const int lo = hexDigit(s[i + 2]);
      if (hi < 0 || lo < 0) {
        out.append(s.substr(i, 3));  // not a hex pair: kept as it stands
      } else {
        out += static_cast<char>(hi * 16 + lo);
      }
      // Skips both following characters, whether they were decoded or copied with the '='.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Groups of four characters, the closing "?=" included, as the decoder always read them.
std::string decodeB(std::string_view s) {
  std::string in(s);
  in += "?=";
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (size_t i = 0; i + 4 <= in.size(); i += 4) {
    const unsigned v = (Base64Value(in[i]) << 18) | (Base64Value(in[i + 1]) << 12) |
                       (Base64Value(in[i + 2]) << 6) | Base64Value(in[i + 3]);
    out += static_cast<char>((v >> 16) & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }
  return out;
}

std::string toAnsi(std::string bytes, std::string_view charset) {
  const std::string upper = UpperCase(charset);
  // Tested before the "ISO" prefix rule below; otherwise ISO-2022-JP bytes would pass through
  // unconverted.
  if (upper == "ISO-2022-JP") return JisToShiftJis(bytes);
  // These charsets were always passed through byte for byte; rules match those bytes.
  if (upper.starts_with("ISO") || upper.starts_with("WINDOWS") || upper.starts_with("KOI8")) {
    return bytes;
  }
  std::string_view name = charset;
  if (const size_t star = name.find('*'); star != std::string_view::npos) {
    name = name.substr(0, star);  // RFC 2231 language suffix
  }
  std::string converted;
  // An empty name or a failed conversion falls back to the raw bytes.
  if (!name.empty() && CharsetToAnsi(bytes, name, converted)) return converted;
  return bytes;
}

}  // namespace

int Base64Value(char ch) {
  const size_t i = kBase64Alphabet.find(ch);
  // '=', '?' and any other non-alphabet character give 0, which decodeB depends on.
  return i == std::string_view::npos ? 0 : static_cast<int>(i);
}

std::string DecodeEncodedWords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;                                  // first input byte not yet copied
  size_t lastDecodedEnd = std::string_view::npos;  // input end of the last decoded word
  while (pos < text.size()) {
    const size_t start = text.find("=?", pos);
    if (start == std::string_view::npos) break;
    EncodedWord w;
    if (!parseWord(text, start, w)) {
      // Copies through the '=' and resumes one byte later, so a real word that starts inside the
      // rejected candidate is still found.
      out.append(text.substr(pos, start + 1 - pos));
      pos = start + 1;
      continue;
    }
    const std::string_view gap = text.substr(pos, start - pos);
    // Only white space between two decoded words is dropped. Before the first word, lastDecodedEnd
    // is npos, so that gap is kept; text other than white space between words is always kept.
    const bool joins = lastDecodedEnd == pos && std::all_of(gap.begin(), gap.end(), isWhite);
    if (!joins) out.append(gap);
    std::string decoded =
        (w.encoding == 'Q' || w.encoding == 'q') ? decodeQ(w.encoded) : decodeB(w.encoded);
    out += toAnsi(std::move(decoded), w.charset);
    pos = w.end;
    lastDecodedEnd = pos;
  }
  out.append(text.substr(std::min(pos, text.size())));
  // Removes Base64 fill bytes and any zero bytes of the original text alike.
  std::erase(out, '\0');
  return out;
}

std::string JisToShiftJis(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool twoByte = false;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B) {
      // The ESC and the next two bytes are consumed whatever they are, so an unknown escape such
      // as "ESC ( J" simply disappears. With fewer than two bytes after it, only the ESC goes: "a
      // ESC $" becomes "a$".
      if (i + 2 < text.size()) {
        const std::string_view seq = text.substr(i + 1, 2);
        if (seq == "$B")
          twoByte = true;
        else if (seq == "(B")
          twoByte = false;
        i += 3;
      } else {
        i += 1;  // too short an escape: only the ESC goes
      }
      continue;
    }
    if (twoByte) {
      if (i + 1 >= text.size()) break;  // a lone byte at the end is dropped
      const unsigned j1 = c;
      const unsigned j2 = static_cast<unsigned char>(text[i + 1]);
      // For the pair 0x30 0x21: s1 = (0x31>>1) + 0x70 = 0x88; j1 is even, so s2 = 0x21 + 0x7E =
      // 0x9F.
      const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
      unsigned s2;
      if (j1 & 1)
        s2 = j2 + (j2 < 0x60 ? 0x1F : 0x20);
      else
        s2 = j2 + 0x7E;
      out += static_cast<char>(s1 & 0xFF);
      out += static_cast<char>(s2 & 0xFF);
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace vel
