/*
 * Turns text into UTF-8 that a terminal line shows as written. utf8Sequence decodes one sequence
 * strictly. printableText walks the text sequence by sequence, keeping ordinary characters and
 * escaping line breaks, tabs, other controls, invalid bytes and Unicode format characters.
 * escapeFormatCharacter offers the format-character check for a single leading character.
 * printableAnsi first converts code-page bytes to UTF-8, writing \xNN for undefined bytes, then
 * passes the result through printableText, which keeps those ASCII escapes unchanged.
 */
#include "mailhost/store/printable.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "core/base/ansicodepage.h"
#include "core/base/ansitext.h"

namespace mailhost {
namespace {

void appendHex(std::string& out, unsigned char c) {
  char buf[8];
  // Writes four characters, such as \x1B for ESC; the 8-byte buffer holds them and the NUL.
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  out += buf;
}

// Length of the valid UTF-8 sequence at the start of s (0 when it is not one) and its code
// point.
std::size_t utf8Sequence(std::string_view s, char32_t& cp) {
  // Reads s[0] unchecked, so s must not be empty: escapeFormatCharacter and the loop in
  // printableText ensure this.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short fails, such as E2 80 alone.
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Rejects overlong forms (C0 80 gives 0, below the minimum of 0x80), UTF-16 surrogates and
  // values beyond U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool isFormatCharacter(char32_t cp) {
  return u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR;
}

void appendCodePoint(std::string& out, char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
  out += buf;
}

}  // namespace

std::size_t escapeFormatCharacter(std::string_view utf8, std::string& out) {
  char32_t cp = 0;
  const std::size_t n = utf8.empty() ? 0 : utf8Sequence(utf8, cp);
  if (n == 0 || !isFormatCharacter(cp)) return 0;
  appendCodePoint(out, cp);
  return n;
}

std::string printableText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp = 0;
    const std::size_t n = utf8Sequence(utf8, cp);
    if (n == 0) {
      appendHex(out, static_cast<unsigned char>(utf8[0]));
      utf8.remove_prefix(1);
      continue;
    }
    if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      appendHex(out, static_cast<unsigned char>(cp));
    } else if (cp >= 0x80 && cp <= 0x9F) {
      // C1 controls are escaped as their two UTF-8 bytes, such as U+009B as \xC2\x9B.
      for (std::size_t i = 0; i < n; ++i) appendHex(out, static_cast<unsigned char>(utf8[i]));
    } else if (isFormatCharacter(cp)) {
      appendCodePoint(out, cp);
    } else {
      out.append(utf8.substr(0, n));
    }
    utf8.remove_prefix(n);
  }
  return out;
}

std::string printableAnsi(std::string_view text) {
  const vel::AnsiCodePage& page = vel::CurrentAnsiCodePage();
  std::string utf8;
  utf8.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    // A byte the code page leaves undefined becomes the text \xNN.
    if (page.defines(static_cast<unsigned char>(c)))
      utf8 += vel::AnsiToUtf8(std::string_view(&c, 1));
    else
      appendHex(utf8, static_cast<unsigned char>(c));
  }
  return printableText(utf8);
}

}  // namespace mailhost
