// 8-bit text held in std::string, in the code page in use (ansicodepage.h; Windows-1252 unless
// the host chose another): case tables, comparison, trimming, splitting, number conversions
// with the usual defaults, and charset conversion over iconv.
// All functions are thread-safe; those that depend on the code page read it at each call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Upper/lower case of one byte (letters of the code page, not only ASCII).
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);

std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// ASCII-only case mapping (Delphi's plain UpperCase/LowerCase).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Case-insensitive over the code page: <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Case-sensitive byte order.
int AnsiCompareStr(std::string_view a, std::string_view b);
// ASCII-only case-insensitive variants.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Strict weak order for sorting and ordered containers, case-insensitive.
struct AnsiLessText {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return AnsiCompareText(a, b) < 0;
  }
};
void AnsiSortText(std::vector<std::string>& list);
// True when text is in list, compared without regard to case.
bool ContainsText(const std::vector<std::string>& list, std::string_view text);

// Case-insensitive search; returns the byte offset or std::string::npos.
size_t AnsiFindText(std::string_view haystack, std::string_view needle, size_t from = 0);
bool AnsiContainsText(std::string_view haystack, std::string_view needle);
bool AnsiStartsText(std::string_view prefix, std::string_view text);
bool AnsiEndsText(std::string_view suffix, std::string_view text);

// Trim removes bytes <= ' ' (blanks and control characters) like Delphi's Trim.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          bool replaceAll = true, bool ignoreCase = false);

// Splits at every separator; "a,,b" gives three parts, the empty text gives one empty part.
std::vector<std::string> SplitString(std::string_view s, char sep);
// Splits a text into lines at CR LF, LF or CR (a final line break adds no empty line).
std::vector<std::string> SplitLines(std::string_view text);
std::string JoinStrings(const std::vector<std::string>& parts, std::string_view sep);

// Integer text: optional blanks, sign, decimal or hex ("$1F", "0x1F"); anything else fails.
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
int32_t StrToIntDef(std::string_view s, int32_t def);
int64_t StrToInt64Def(std::string_view s, int64_t def);
// Float text with '.' or ',' as decimal separator.
bool TryStrToFloat(std::string_view s, double& out);
double StrToFloatDef(std::string_view s, double def);
std::string IntToStr(int64_t v);
std::string IntToHex(uint64_t v, int digits);
// Two upper-case hex digits per byte ("\x01\xAB" gives "01AB").
std::string BinToHex(std::string_view bytes);
// Shortest text that reads back the same value, '.' as decimal separator.
std::string FloatToStr(double v);

// Charset conversion. 8-bit <-> UTF-8 is lossless (a byte the code page leaves undefined maps
// to the C1 control of its value, or from 0xA0 on to the private-use character U+F700 + byte).
// Characters the code page lacks become '?'.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// Windows-1252 text as UTF-8 whatever the code page in use, each byte a character.
std::string Windows1252ToUtf8(std::string_view text);
// Converts text in any iconv charset (names as in MIME: "iso-8859-1", "utf-8", "koi8-r"...)
// to the code page. us-ascii, the empty name and the code page's own names keep the bytes;
// iso-8859-1 is read as windows-1252. Returns false (out untouched) when the charset is
// unknown; invalid bytes of the input become '?'.
bool CharsetToAnsi(std::string_view text, std::string_view charset, std::string& out);
// 8-bit text to any iconv charset; unmappable characters become '?'.
bool AnsiToCharset(std::string_view ansi, std::string_view charset, std::string& out);
// Unicode code point of a byte and back ('?' when there is none).
char32_t AnsiCharToUnicode(unsigned char c);
char UnicodeToAnsiChar(char32_t cp);

}  // namespace vel
