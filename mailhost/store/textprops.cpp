#include "mailhost/store/textprops.h"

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

bool isText(ULONG type) {
  return type == PT_STRING8 || type == PT_UNICODE;
}

}  // namespace

std::string utf8ToUtf16(std::string_view utf8) {
  return convert(utf8, "UTF-16LE", "UTF-8", std::string_view("\xFD\xFF", 2), 1, utf8.size() * 2);
}

std::string utf16ToUtf8(std::string_view utf16) {
  return convert(utf16, "UTF-8", "UTF-16LE", "\xEF\xBF\xBD", 2, utf16.size() / 2);
}

SPropValue unicodeValue(ULONG tag, std::string_view utf8) {
  return SPropValue::String(CHANGE_PROP_TYPE(tag, PT_UNICODE), utf8ToUtf16(utf8));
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
  if (have == PT_UNICODE && eightBit)
    return SPropValue::String(tag, vel::Utf8ToAnsi(utf16ToUtf8(v.bin)));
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
