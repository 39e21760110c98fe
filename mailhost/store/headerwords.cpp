#include "mailhost/store/headerwords.h"

#include <algorithm>
#include <vector>

#include "core/base/ansitext.h"
#include "mailhost/api/hexdigit.h"

namespace mailhost {

namespace {

constexpr std::string_view kBase64Digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Base64 text with or without its padding; nothing when it is no Base64 text.
std::optional<std::string> decodeB(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;  // six bits make no byte
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto digit = kBase64Digits.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// "_" is a space, "=XY" a byte; a "=" without two hex digits after it stays as it is.
std::string decodeQ(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int hi = c == '=' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
    if (lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c == '_' ? ' ' : c);
    }
  }
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kBase64Digits[(v >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

struct Word {
  std::size_t begin = 0;  // at its "=?"
  std::size_t end = 0;    // after its "?="
  std::string_view charset;
  std::optional<std::string> bytes;  // decoded; nothing when it can't be
};

// Where the white space after a position starts. Asked for positions that only grow, it
// finds each token's end once, so that a long token full of "=?" is read in linear time.
class TokenEnds {
 public:
  explicit TokenEnds(std::string_view value) : m_value(value) {}
  std::size_t from(std::size_t at) {
    if (at >= m_end) {
      m_end = at;
      while (m_end < m_value.size() && !isWhite(m_value[m_end])) ++m_end;
    }
    return m_end;
  }

 private:
  std::string_view m_value;
  std::size_t m_end = 0;
};

// The word at `at` (where "=?" stands), which has no white space in it. When there is none,
// `resume` is where the next one may start.
std::optional<Word> wordAt(std::string_view value, std::size_t at, TokenEnds& tokens,
                           std::size_t& resume) {
  resume = at + 1;
  const std::string_view token = value.substr(0, tokens.from(at));
  const std::size_t charsetEnd = token.find('?', at + 2);
  if (charsetEnd == std::string_view::npos || charsetEnd == at + 2) return std::nullopt;
  if (charsetEnd + 2 >= token.size() || token[charsetEnd + 2] != '?') return std::nullopt;
  const char encoding = lowerAscii(token[charsetEnd + 1]);
  if (encoding != 'q' && encoding != 'b') return std::nullopt;
  const std::size_t textBegin = charsetEnd + 3;
  const std::size_t close = token.find("?=", textBegin);
  if (close == std::string_view::npos) {
    resume = token.size();  // no later word of this token can close either
    return std::nullopt;
  }
  Word w;
  w.begin = at;
  w.end = close + 2;
  w.charset = token.substr(at + 2, charsetEnd - at - 2);
  const std::string_view text = token.substr(textBegin, close - textBegin);
  if (encoding == 'q')
    w.bytes = decodeQ(text);
  else
    w.bytes = decodeB(text);
  return w;
}

// The words after `first` with white space alone between them.
std::vector<Word> runFrom(std::string_view value, Word first, TokenEnds& tokens) {
  std::vector<Word> run{std::move(first)};
  for (;;) {
    std::size_t next = run.back().end;
    while (next < value.size() && isWhite(value[next])) ++next;
    if (value.substr(next, 2) != "=?") return run;
    std::size_t resume = 0;
    std::optional<Word> w = wordAt(value, next, tokens, resume);
    if (!w) return run;
    run.push_back(std::move(*w));
  }
}

// The text of a run of words, in UTF-8.
std::string runText(std::string_view value, const std::vector<Word>& run,
                    const WordTextToUtf8& toUtf8) {
  std::string text;
  std::string pending;  // bytes of decoded words in one charset, converted together
  std::string_view pendingCharset;
  const auto flush = [&] {
    if (!pending.empty()) text += toUtf8(pending, pendingCharset);
    pending.clear();
  };
  for (std::size_t i = 0; i < run.size(); ++i) {
    const Word& w = run[i];
    if (i > 0 && !(w.bytes && run[i - 1].bytes)) {
      // White space beside a word kept as written is text, without its line breaks.
      flush();
      for (const char c : value.substr(run[i - 1].end, w.begin - run[i - 1].end))
        if (c != '\r' && c != '\n') text.push_back(c);
    }
    if (!w.bytes) {
      flush();
      text += toUtf8(value.substr(w.begin, w.end - w.begin), {});
      continue;
    }
    if (!vel::SameText(w.charset, pendingCharset)) {
      flush();
      pendingCharset = w.charset;
    }
    pending += *w.bytes;
  }
  flush();
  return text;
}

}  // namespace

std::optional<std::string> rewriteEncodedWords(std::string_view value,
                                               const WordTextToUtf8& toUtf8) {
  std::string out;
  bool rewritten = false;
  std::size_t copied = 0;
  std::size_t pos = 0;
  TokenEnds tokens(value);
  while (pos < value.size()) {
    const std::size_t at = value.find("=?", pos);
    if (at == std::string_view::npos) break;
    std::optional<Word> first = wordAt(value, at, tokens, pos);
    if (!first) continue;
    const std::vector<Word> run = runFrom(value, std::move(*first), tokens);
    out.append(value.substr(copied, at - copied));
    out += "=?UTF-8?B?" + encodeBase64(runText(value, run, toUtf8)) + "?=";
    copied = pos = run.back().end;
    rewritten = true;
  }
  if (!rewritten) return std::nullopt;
  out.append(value.substr(copied));
  return out;
}

}  // namespace mailhost
