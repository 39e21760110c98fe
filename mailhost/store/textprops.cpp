#include "mailhost/store/textprops.h"

#include <algorithm>

#include "core/base/ansicodepage.h"
#include "core/base/ansitext.h"
#include "mailhost/store/iconvrun.h"

namespace mailhost {
namespace {

// Converts between two Unicode forms; an input sequence iconv rejects becomes `replacement`
// (already in the target form) and `unit` input bytes are skipped. `expected`: the size the
// output is reserved for.
std::string convert(std::string_view in, const char* to, const char* from,
                    std::string_view replacement, std::size_t unit, std::size_t expected) {
  const Iconv cd(to, from);
  std::string out;
  if (!cd.ok()) return out;
  out.reserve(expected);
  runIconv(cd, in, out, [&](std::string_view) {
    out += replacement;
    return unit;
  });
  return out;
}

// What a bad UTF-8 byte becomes in UTF-16LE: U+FFFD.
const std::string_view kReplacement16("\xFD\xFF", 2);

bool isText(ULONG type) {
  return type == PT_STRING8 || type == PT_UNICODE;
}

}  // namespace

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string utf8ToUtf16(std::string_view utf8) {
  return convert(utf8, "UTF-16LE", "UTF-8", kReplacement16, 1, utf8.size() * 2);
}

std::uint64_t utf8ToUtf16InPieces(std::string_view utf8, std::size_t piece,
                                  const std::function<void(std::string_view)>& put) {
  const Iconv cd("UTF-16LE", "UTF-8");
  if (!cd.ok()) return 0;
  // Room for the longest sequence, so that every piece converts something.
  piece = std::max<std::size_t>(piece, 8);
  std::string out;
  std::uint64_t made = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::string_view in = utf8.substr(at, piece);
    const bool last = at + in.size() == utf8.size();
    out.clear();
    const std::size_t left = runIconv(
        cd, in, out,
        [&](std::string_view) {
          out += kReplacement16;
          return std::size_t{1};
        },
        last);
    at += in.size() - left;
    made += out.size();
    if (!out.empty()) put(out);
  }
  return made;
}

std::uint64_t utf16Size(std::string_view utf8) {
  if (isAscii(utf8)) return 2 * static_cast<std::uint64_t>(utf8.size());
  return utf8ToUtf16InPieces(utf8, 1 << 16, [](std::string_view) {});
}

std::size_t utf16ToAnsi(std::string_view utf16, std::string& out, bool last) {
  const vel::AnsiCodePage& page = vel::CurrentAnsiCodePage();
  const std::size_t n = utf16.size();
  auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                 static_cast<unsigned char>(utf16[i + 1]) << 8);
  };
  auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  out.reserve(out.size() + n / 2);
  std::size_t i = 0;
  while (i + 2 <= n) {
    const char16_t u = unit(i);
    if (u < 0xD800 || u > 0xDFFF) {
      out += page.fromUnicode(u);
      i += 2;
    } else if (u <= 0xDBFF && i + 4 <= n) {
      // A pair is one character outside the code page; a high surrogate without its low one
      // stands alone.
      out += '?';
      i += isLow(unit(i + 2)) ? 4 : 2;
    } else if (u <= 0xDBFF && !last) {
      return n - i;
    } else {
      out += '?';
      i += 2;
    }
  }
  if (i < n) {
    if (!last) return n - i;
    out += '?';
  }
  return 0;
}

std::string utf16ToUtf8(std::string_view utf16) {
  return convert(utf16, "UTF-8", "UTF-16LE", "\xEF\xBF\xBD", 2, utf16.size() / 2);
}

SPropValue unicodeValue(ULONG tag, std::string_view utf8) {
  return SPropValue::String(CHANGE_PROP_TYPE(tag, PT_UNICODE), utf8ToUtf16(utf8));
}

Utf8Text utf8Text(ULONG tag, std::string utf8) {
  const std::uint64_t size = utf16Size(utf8);
  return {CHANGE_PROP_TYPE(tag, PT_UNICODE), std::move(utf8), size};
}

std::string textUtf8(const SPropValue& v) {
  return PROP_TYPE(v.ulPropTag) == PT_UNICODE ? utf16ToUtf8(v.bin) : vel::AnsiToUtf8(v.bin);
}

bool readsAs(ULONG have, ULONG type) {
  const bool eightBit = type == PT_STRING8 || type == PT_BINARY;
  return (isText(have) || (have == PT_BINARY && eightBit)) && (eightBit || type == PT_UNICODE);
}

std::optional<SPropValue> stringAs(const SPropValue& v, ULONG type) {
  const ULONG have = PROP_TYPE(v.ulPropTag);
  if (!readsAs(have, type)) return std::nullopt;
  const bool eightBit = type == PT_STRING8 || type == PT_BINARY;
  const ULONG tag = CHANGE_PROP_TYPE(v.ulPropTag, type);
  // A converted text is made anew: no copy of the value it comes from.
  if (have == PT_UNICODE && eightBit) {
    std::string ansi;
    utf16ToAnsi(v.bin, ansi);
    return SPropValue::String(tag, std::move(ansi));
  }
  if (have != PT_UNICODE && type == PT_UNICODE)
    return SPropValue::String(tag, utf8ToUtf16(vel::AnsiToUtf8(v.bin)));
  SPropValue out = v;
  out.ulPropTag = tag;
  return out;
}

SPropValue ansiWriteOverUnicode(const SPropValue& old, const SPropValue& written) {
  const ULONG tag = CHANGE_PROP_TYPE(written.ulPropTag, PT_UNICODE);
  const std::string oldText = textUtf8(old);
  const std::string oldAnsi = vel::Utf8ToAnsi(oldText);
  const std::string_view now = written.bin;
  // Only text the code page could not hold needs the old Unicode.
  const std::size_t at = oldAnsi.empty() || vel::AnsiToUtf8(oldAnsi) == oldText
                             ? std::string_view::npos
                             : now.find(oldAnsi);
  if (at == std::string_view::npos) return unicodeValue(tag, vel::AnsiToUtf8(now));
  return unicodeValue(tag, vel::AnsiToUtf8(now.substr(0, at)) + oldText +
                               vel::AnsiToUtf8(now.substr(at + oldAnsi.size())));
}

}  // namespace mailhost
