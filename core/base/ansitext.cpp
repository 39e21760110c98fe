/*
 * Implements 8-bit text helpers over the code page in use. Case mapping and case-insensitive
 * comparison index the page's upper and lower tables, while trimming, splitting and replacing work
 * on raw bytes. Number parsing wraps std::from_chars and handles blanks, signs and hex prefixes
 * itself. Charset conversion first tries byte-keeping names, UTF-8 and the Western aliases by
 * table lookup; otherwise it goes through iconv with UTF-32LE as the middle form, using one cached
 * converter per thread and direction. Functions that use the code page fetch it at each call, so a
 * change of code page applies from the next call.
 */
#include "core/base/ansitext.h"

#include "core/base/ansicodepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>

namespace vel {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

const AnsiCodePage& page() { return CurrentAnsiCodePage(); }

// Used before any table index or comparison, so bytes 0x80..0xFF count as 128..255 rather than as
// negative values where char is signed.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

std::string mapCase(std::string_view s, const unsigned char* t) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(t[U(c)]);
  return r;
}

// Only 'a'..'z' and 'A'..'Z' move, by the ASCII case distance of 32; bytes from 0x80 up pass
// through unchanged, so 0xE4 stays 0xE4.
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Compares mapped bytes as unsigned values and returns -1 or 1 at the first difference; when one
// text is a prefix of the other, the shorter sorts first. For example, "abcd" against "ABC" under
// a lower-case map gives 1 after three equal bytes.
template <typename Map>
int compareMapped(std::string_view a, std::string_view b, Map map) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = U(map(a[i])), y = U(map(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Chooses 1 to 4 bytes by range. For example, U+20AC takes the three-byte branch: 0xE0|2 = 0xE2,
// then 0x80|((0x20AC>>6)&0x3F) = 0x82, then 0x80|0x2C = 0xAC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input gives U+FFFD and one byte.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  unsigned char c = U(s[i]);
  int len = 0;
  char32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A lead byte whose sequence would run past the end counts as invalid and consumes only itself,
  // so the following bytes are decoded afresh.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Each continuation byte must be 10xxxxxx and adds its low six bits. On a bad one only the lead
  // byte is consumed, so the bad byte starts the next decode.
  for (int k = 1; k < len; ++k) {
    unsigned char d = U(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. For example, 0xC0 0xAF builds
  // 0x2F, which is below 0x80, so it gives U+FFFD and advances one byte; 0xAF alone then fails
  // every lead-byte test, giving a second U+FFFD.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

std::string codePageToUtf8(const AnsiCodePage& p, std::string_view text) {
  std::string r;
  r.reserve(text.size() + text.size() / 8);
  for (char c : text) appendUtf8(r, p.toUnicode(U(c)));
  return r;
}

std::string normCharset(std::string_view cs) { return LowerCase(Trim(cs)); }

// Names of the code page (number) as charsets write it.
bool isCodePageName(const std::string& cs, int number) {
  const std::string n = std::to_string(number);
  return cs == "windows-" + n || cs == "cp" + n || cs == "x-cp" + n;
}

// Text that keeps its bytes: ASCII, unlabelled text (in the code page in use) and the code
// page's own names.
bool isAnsiAlias(const std::string& cs) {
  return cs == "us-ascii" || cs == "ascii" || cs.empty() || isCodePageName(cs, GetAnsiCodePage());
}

// iso-8859-1 is read as its superset windows-1252, as mail readers do.
bool isWesternAlias(const std::string& cs) {
  return isCodePageName(cs, 1252) || cs == "iso-8859-1" || cs == "iso8859-1" || cs == "latin1" ||
         cs == "l1";
}

bool isUtf8Alias(const std::string& cs) { return cs == "utf-8" || cs == "utf8"; }

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// One converter per thread and direction; iconv_t is not safe to share between threads.
iconv_t converter(const std::string& from, const std::string& to) {
  thread_local std::map<std::string, IconvHandle> cache;
  std::string key = from + '\n' + to;
  auto it = cache.find(key);
  if (it != cache.end()) {
    iconv_t cd = static_cast<iconv_t>(it->second.get());
    // A cached descriptor may still hold shift state from its last use; calling iconv with
    // all-null arguments returns it to the initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
  // Past 64 entries the whole cache is emptied, which closes every descriptor it held through
  // IconvCloser; this keeps the number of open converters per thread bounded.
  if (cache.size() > 64) cache.clear();
  cache.emplace(key, IconvHandle(cd));
  return cd;
}

constexpr char32_t kBad = 0xFFFD;

// Runs iconv over in; on an invalid or unmappable input unit calls onBad(offset) which
// returns the number of input bytes to skip and may append a replacement to out.
template <typename OnBad>
void runIconv(iconv_t cd, std::string_view in, std::string& out, OnBad onBad) {
  char* inp = const_cast<char*>(in.data());
  size_t inleft = in.size();
  char buf[4096];
  while (true) {
    char* outp = buf;
    size_t outleft = sizeof buf;
    // When no input is left, a null input pointer is passed, which makes iconv finish. This also
    // covers empty input in the first round.
    size_t rc = iconv(cd, inleft ? &inp : nullptr, &inleft, &outp, &outleft);
    out.append(buf, outp - buf);
    if (rc != static_cast<size_t>(-1)) {
      if (inleft == 0) {
        outp = buf, outleft = sizeof buf;
        iconv(cd, nullptr, nullptr, &outp, &outleft);
        out.append(buf, outp - buf);
        return;
      }
      continue;
    }
    // E2BIG only means the 4096-byte buffer filled up; its contents were already appended above,
    // so the loop just converts the next part.
    if (errno == E2BIG) continue;
    // Any other error (an invalid or incomplete input unit) hands the output so far to onBad. The
    // skip it returns is capped at the bytes left, and a skip of 0 ends the conversion with what
    // has been produced.
    size_t skip = std::min(inleft, onBad(out));
    if (skip == 0) return;
    inp += skip;
    inleft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

char AnsiUpperChar(char c) { return static_cast<char>(page().upper()[U(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(page().lower()[U(c)]); }
std::string AnsiUpperCase(std::string_view s) { return mapCase(s, page().upper()); }
std::string AnsiLowerCase(std::string_view s) { return mapCase(s, page().lower()); }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = asciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = asciiLower(c);
  return r;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  const unsigned char* t = page().lower();
  return compareMapped(a, b, [&t](char c) { return static_cast<char>(t[U(c)]); });
}
bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}
int AnsiCompareStr(std::string_view a, std::string_view b) {
  return compareMapped(a, b, [](char c) { return c; });
}
int CompareText(std::string_view a, std::string_view b) { return compareMapped(a, b, asciiLower); }
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

void AnsiSortText(std::vector<std::string>& list) {
  // stable_sort keeps entries that compare equal when case is ignored in their input order, so
  // "Alpha" stays before "ALPHA".
  std::stable_sort(list.begin(), list.end(), AnsiLessText{});
}

bool ContainsText(const std::vector<std::string>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(),
                     [text](const std::string& s) { return AnsiSameText(s, text); });
}

// Tries each start from 'from' for as long as the needle still fits, comparing lowered bytes. A
// 'from' past the end gives npos at once; an empty needle matches at 'from' when from <= size.
size_t AnsiFindText(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.size() > haystack.size()) return std::string::npos;
  const unsigned char* t = page().lower();
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && t[U(haystack[i + k])] == t[U(needle[k])]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

bool AnsiContainsText(std::string_view haystack, std::string_view needle) {
  return AnsiFindText(haystack, needle) != std::string::npos;
}
bool AnsiStartsText(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && AnsiSameText(text.substr(0, prefix.size()), prefix);
}
bool AnsiEndsText(std::string_view suffix, std::string_view text) {
  return text.size() >= suffix.size() &&
         AnsiSameText(text.substr(text.size() - suffix.size()), suffix);
}

// Bytes up to ' ' count as blanks, including tab, CR, LF and NUL. Because the test is unsigned,
// 0xA0 and other high bytes stay.
std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && U(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}
std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && U(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}
std::string Trim(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n && U(s[i]) <= ' ') ++i;
  while (n > i && U(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(i, n - i));
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          bool replaceAll, bool ignoreCase) {
  if (from.empty()) return std::string(s);
  std::string r;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t hit = ignoreCase ? AnsiFindText(s, from, pos) : s.find(from, pos);
    if (hit == std::string::npos) break;
    r.append(s.substr(pos, hit - pos));
    r.append(to);
    // Searching resumes after the match, so replacements never overlap and the inserted text is
    // never searched again: "aaa" with "a" to "b" gives "bbb".
    pos = hit + from.size();
    if (!replaceAll) break;
  }
  if (pos <= s.size()) r.append(s.substr(pos));
  return r;
}

// Each separator ends a part, and the text after the last separator is always added even when
// empty, so n separators give n+1 parts.
std::vector<std::string> SplitString(std::string_view s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    // CR, LF and CR LF each end one line; a CR directly followed by LF also consumes the LF. For
    // example, "a\r\n\r\nb" gives "a", "" and "b".
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinStrings(const std::vector<std::string>& parts, std::string_view sep) {
  std::string r;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r.append(sep);
    r.append(parts[i]);
  }
  return r;
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int base = 10;
  // from_chars reads neither a sign into an unsigned value nor a "$" or "0x" prefix, so these are
  // consumed here and applied after parsing.
  if (i < s.size() && s[i] == '$') {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i >= s.size()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  if (base == 10) {
    // Decimal magnitudes may go up to INT64_MAX, or one more when negative, so
    // "-9223372036854775808" becomes INT64_MIN through the unsigned negation 0 - v.
    if (v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return false;
    out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  } else {
    // Hex keeps the full 64-bit pattern without a range check, so "$FFFFFFFFFFFFFFFF" gives -1.
    out = static_cast<int64_t>(neg ? 0 - v : v);
  }
  return true;
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  if (!TryStrToInt64(s, v)) return false;
  // After a successful parse, any '$', 'x' or 'X' can only come from a hex prefix.
  bool hex = s.find_first_of("$xX") != std::string_view::npos;
  // Hex values of up to 32 bits are taken as a bit pattern: "$FFFFFFFF" parses as 4294967295 and
  // becomes -1. Anything else must fit int32_t.
  if (hex && v >= 0 && v <= static_cast<int64_t>(UINT32_MAX)) {
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}
int64_t StrToInt64Def(std::string_view s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& out) {
  // Blanks are trimmed first, and ',' is turned into '.', so " 1,25 " reads as 1.25. from_chars
  // rejects a leading '+', so it is skipped below.
  std::string t = Trim(s);
  if (t.empty()) return false;
  std::replace(t.begin(), t.end(), ',', '.');
  const char* b = t.data();
  if (*b == '+') ++b;
  double v;
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  out = v;
  return true;
}

double StrToFloatDef(std::string_view s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

// Builds digits from the lowest nibble up; the do-while emits "0" for zero. digits is only a
// minimum width, so 0x12345 with 2 gives "12345".
std::string IntToHex(uint64_t v, int digits) {
  std::string r;
  do {
    r.insert(r.begin(), kHexDigits[v & 15]);
    v >>= 4;
  } while (v);
  while (static_cast<int>(r.size()) < digits) r.insert(r.begin(), '0');
  return r;
}

std::string BinToHex(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    r += kHexDigits[c >> 4];
    r += kHexDigits[c & 15];
  }
  return r;
}

std::string FloatToStr(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string("0");
}

char32_t AnsiCharToUnicode(unsigned char c) {
  return page().toUnicode(c);
}

char UnicodeToAnsiChar(char32_t cp) {
  return page().fromUnicode(cp);
}

std::string AnsiToUtf8(std::string_view ansi) {
  return codePageToUtf8(page(), ansi);
}

std::string Windows1252ToUtf8(std::string_view text) {
  return codePageToUtf8(*FindAnsiCodePage(1252), text);
}

// decodeUtf8 consumes at least one byte per call, so the loop ends. Each decoded code point,
// U+FFFD included, goes through the page's fromUnicode.
std::string Utf8ToAnsi(std::string_view utf8) {
  const AnsiCodePage& p = page();
  std::string r;
  r.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) r += p.fromUnicode(decodeUtf8(utf8, i));
  return r;
}

bool CharsetToAnsi(std::string_view text, std::string_view charset, std::string& out) {
  std::string cs = normCharset(charset);
  // Byte-keeping names are tested before the Western ones, so with code page 1252 in use
  // "windows-1252" copies the bytes instead of going through the tables.
  if (isAnsiAlias(cs)) {
    out.assign(text);
    return true;
  }
  if (isUtf8Alias(cs)) {
    out = Utf8ToAnsi(text);
    return true;
  }
  if (isWesternAlias(cs)) {
    const AnsiCodePage& western = *FindAnsiCodePage(1252);
    const AnsiCodePage& p = page();
    out.clear();
    out.reserve(text.size());
    for (char c : text) out += p.fromUnicode(western.toUnicode(U(c)));
    return true;
  }
  iconv_t cd = converter(cs, "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string wide;
  // An undecodable input unit becomes U+FFFD in the UTF-32LE stream and skips one input byte, so
  // decoding picks up again at the next byte.
  runIconv(cd, text, wide, [](std::string& o) {
    char32_t bad = kBad;
    o.append(reinterpret_cast<const char*>(&bad), 4);
    return size_t{1};
  });
  const AnsiCodePage& p = page();
  std::string r;
  r.reserve(wide.size() / 4);
  // Each four bytes form one little-endian code point. The top byte is widened to char32_t before
  // the shift by 24, because shifting the promoted int could leave its range.
  for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
    char32_t cp = U(wide[i]) | U(wide[i + 1]) << 8 | U(wide[i + 2]) << 16 |
                  static_cast<char32_t>(U(wide[i + 3])) << 24;
    r += p.fromUnicode(cp);
  }
  out = std::move(r);
  return true;
}

bool AnsiToCharset(std::string_view ansi, std::string_view charset, std::string& out) {
  std::string cs = normCharset(charset);
  if (cs.empty() || isCodePageName(cs, GetAnsiCodePage())) {
    out.assign(ansi);
    return true;
  }
  if (isUtf8Alias(cs)) {
    out = AnsiToUtf8(ansi);
    return true;
  }
  iconv_t cd = converter("UTF-32LE", cs);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string wide;
  wide.reserve(ansi.size() * 4);
  const AnsiCodePage& p = page();
  for (char c : ansi) {
    char32_t cp = p.toUnicode(U(c));
    wide.append(reinterpret_cast<const char*>(&cp), 4);
  }
  std::string r;
  iconv_t qcd = cd;
  // An unmappable unit is replaced by '?' converted with the same descriptor, and all four bytes
  // of that UTF-32 unit are skipped; if '?' cannot be converted, nothing is added. When writing
  // iso-8859-1, for example, 0x80 (U+20AC) becomes '?'.
  runIconv(cd, wide, r, [qcd](std::string& o) {
    // Replace the unmappable character by the target's '?'.
    char32_t q = '?';
    char* in = reinterpret_cast<char*>(&q);
    size_t inleft = 4;
    char buf[16];
    char* outp = buf;
    size_t outleft = sizeof buf;
    if (iconv(qcd, &in, &inleft, &outp, &outleft) != static_cast<size_t>(-1))
      o.append(buf, outp - buf);
    return size_t{4};
  });
  out = std::move(r);
  return true;
}

}  // namespace vel
