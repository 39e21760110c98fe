// RFC 2047 encoded words of header values, and the ISO-2022-JP to Shift_JIS step.
// Pure functions on 8-bit text in the code page in use (core/base/ansicodepage.h); thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vel {

// Text with its encoded words (=?charset?Q|B?text?=) decoded, in the order they appear.
// Words in ISO-*, WINDOWS-* and KOI8-* charsets keep their bytes (ISO-2022-JP goes through
// JisToShiftJis); words in other charsets that iconv knows (UTF-8 ...) are converted to
// the code page in use with '?' for unmappable characters. White space between two decoded words
// is dropped; every byte 0 is removed from the result. Never throws on malformed input.
std::string DecodeEncodedWords(std::string_view text);

// ISO-2022-JP (ESC $B / ESC (B) to Shift_JIS.
std::string JisToShiftJis(std::string_view text);

// Index of ch in the Base64 alphabet, 0 for any other character.
int Base64Value(char ch);

}  // namespace vel
