/*
 * Checks the text helpers against Windows-1252 byte values, so these expectations hold only while
 * that code page is in use. Most tests loop over tables of cases and stream each case's name or
 * text into the failure message so that a failing row can be identified. The conversion tests
 * cover both the table paths and the iconv paths of CharsetToAnsi and AnsiToCharset. They include
 * replacement of unmappable and invalid input, and out left unchanged for an unknown charset.
 */
#include "core/base/ansitext.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(AnsiText, CaseTablesCoverTheCodePage) {
  struct Case {
    const char* name;
    std::string lower, upper;
  };
  // Each pair is checked in both directions. 0xFF to 0x9F shows an upper-case letter lying in
  // 0x80..0x9F.
  const Case cases[] = {
      {"ascii", "abc", "ABC"},
      {"umlauts", "\xE4\xF6\xFC", "\xC4\xD6\xDC"},
      {"s caron", "\x9A", "\x8A"},
      {"oe ligature", "\x9C", "\x8C"},
      {"z caron", "\x9E", "\x8E"},
      {"y diaeresis", "\xFF", "\x9F"},
      {"thorn", "\xFE", "\xDE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.lower), c.upper) << c.name;
    EXPECT_EQ(AnsiLowerCase(c.upper), c.lower) << c.name;
  }
  // No case partner: division/multiplication signs, sharp s, micro sign, euro sign.
  for (const char* fixed : {"\xF7", "\xD7", "\xDF", "\xB5", "\x80"}) {
    EXPECT_EQ(AnsiUpperCase(fixed), fixed);
    EXPECT_EQ(AnsiLowerCase(fixed), fixed);
  }
  EXPECT_EQ(UpperCase("\xE4x"), "\xE4X");  // ASCII-only form leaves the umlaut
}

TEST(AnsiText, CompareIgnoresCaseOfTheCodePage) {
  EXPECT_TRUE(AnsiSameText("\xC4rger", "\xE4RGER"));
  EXPECT_FALSE(SameText("\xC4", "\xE4"));
  EXPECT_TRUE(SameText("Worker DNSBL", "worker dnsbl"));
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  EXPECT_GT(AnsiCompareText("abcd", "ABC"), 0);
  EXPECT_NE(AnsiCompareStr("a", "A"), 0);
  std::vector<std::string> list{"beta", "Alpha", "\xC4on", "alpha2", "ALPHA"};
  AnsiSortText(list);
  // "Alpha" precedes "ALPHA" only because the sort is stable; "\xC4on" comes last because 0xE4,
  // its lowered first byte, is above every ASCII letter.
  EXPECT_EQ(list, (std::vector<std::string>{"Alpha", "ALPHA", "alpha2", "beta", "\xC4on"}));
  EXPECT_TRUE(ContainsText(list, "\xE4ON"));
  EXPECT_FALSE(ContainsText(list, "alph")) << "whole entries only";
  EXPECT_FALSE(ContainsText({}, ""));
  // Offset 6 is the 'W' of "Hello W\xD6rld"; the match needs both ASCII and code-page case
  // mapping.
  EXPECT_EQ(AnsiFindText("Hello W\xD6rld", "w\xF6r"), 6u);
  EXPECT_EQ(AnsiFindText("abc", "abcd"), std::string::npos);
  EXPECT_TRUE(AnsiStartsText("HTTP", "http://x"));
  EXPECT_TRUE(AnsiEndsText(".INI", "user.ini"));
}

TEST(AnsiText, TrimSplitReplace) {
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(SplitString("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitString("", ','), (std::vector<std::string>{""}));
  // A trailing CR LF adds no empty line, while an empty line between two breaks is kept.
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(StringReplace("a\\N b\\n", "\\n", "|", true, true), "a| b|");
  EXPECT_EQ(StringReplace("aaa", "a", "b", false), "baa");
  EXPECT_EQ(StringReplace("aXa", "", "b"), "aXa");
}

TEST(AnsiText, IntegerAndFloatTexts) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Failing texts expect the default -1. "$FFFFFFFF" also gives -1 because 32-bit hex is taken as
  // a bit pattern. A trailing blank, "1.5" and 2147483648 fail.
  const Case cases[] = {{"12", 12},        {" 12", 12},          {"12 ", -1},
                        {"-5", -5},        {"+7", 7},            {"$1F", 31},
                        {"0x10", 16},      {"$FFFFFFFF", -1},    {"abc", -1},
                        {"", -1},          {"2147483647", INT32_MAX},
                        {"2147483648", -1}, {"-2147483648", INT32_MIN}, {"1.5", -1}};
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.expected) << c.text;
  EXPECT_EQ(StrToInt64Def("9000000000", 0), 9000000000LL);
  EXPECT_DOUBLE_EQ(StrToFloatDef("1.5", 0), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatDef(" 1,25 ", 0), 1.25);
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", 7), 7);
  // FloatToStr output must read back as exactly the same double.
  EXPECT_DOUBLE_EQ(StrToFloatDef(FloatToStr(0.1), 0), 0.1);
  EXPECT_EQ(IntToHex(255, 4), "00FF");
}

TEST(AnsiText, HexForms) {
  const struct {
    uint64_t v;
    int digits;
    const char* hex;
  } numbers[] = {
      {0, 0, "0"},
      {0xABCDEF, 16, "0000000000ABCDEF"},
      {UINT64_MAX, 16, "FFFFFFFFFFFFFFFF"},
      {0x12345, 2, "12345"},  // digits is a minimum
  };
  for (const auto& c : numbers) EXPECT_EQ(IntToHex(c.v, c.digits), c.hex) << c.hex;
  const struct {
    std::string bytes;
    const char* hex;
  } bytes[] = {
      {"", ""},
      {"AZ", "415A"},
      {std::string("\x00\x0F\x7F\x80\xAB\xFF", 6), "000F7F80ABFF"},
  };
  for (const auto& c : bytes) EXPECT_EQ(BinToHex(c.bytes), c.hex) << c.hex;
}

TEST(AnsiText, Utf8ConversionIsLosslessForEveryByte) {
  std::string all;
  // Every byte value except NUL must survive the round trip through UTF-8.
  for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(AnsiToUtf8("\xE4"), "\xC3\xA4");
}

TEST(AnsiText, UnmappableAndInvalidInputBecomesQuestionMark) {
  struct Case {
    const char* name;
    std::string in, charset, out;
  };
  // The overlong case gives two '?', because 0xC0 0xAF decodes below 0x80 and is rejected one byte
  // at a time. Latin-9 0xA4 is the euro sign, which Windows-1252 holds at 0x80.
  const Case cases[] = {
      {"cjk in utf-8", "\xE6\x97\xA5x", "utf-8", "?x"},
      {"truncated utf-8", "a\xC3", "UTF-8", "a?"},
      {"overlong utf-8", "\xC0\xAF", "utf-8", "??"},
      {"latin-9 euro", "\xA4", "iso-8859-15", "\x80"},
      {"koi8-r cyrillic", "\xC1", "koi8-r", "?"},
      {"utf-16le", std::string("\xE4\x00", 2), "utf-16le", "\xE4"},
      {"latin-1 read as 1252", "\x80\xE4", "ISO-8859-1", "\x80\xE4"},
      {"charset with blanks", "\xC3\xA4", " utf-8 ", "\xE4"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(CharsetToAnsi(c.in, c.charset, out)) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  // A charset that iconv does not know must return false and leave out as it was.
  std::string out = "kept";
  EXPECT_FALSE(CharsetToAnsi("x", "no-such-charset", out));
  EXPECT_EQ(out, "kept");
}

TEST(AnsiText, AnsiToOtherCharsets) {
  std::string out;
  // The euro sign has no ISO-8859-1 form, so it becomes '?', while 0xE4 carries over unchanged.
  ASSERT_TRUE(AnsiToCharset("\x80\xE4", "iso-8859-1", out));
  EXPECT_EQ(out, "?\xE4");
  ASSERT_TRUE(AnsiToCharset("\x80", "iso-8859-15", out));
  EXPECT_EQ(out, "\xA4");
  ASSERT_TRUE(AnsiToCharset("\x80", "utf-16le", out));
  // U+20AC in UTF-16LE is the bytes 0xAC 0x20.
  EXPECT_EQ(out, std::string("\xAC\x20", 2));
  EXPECT_FALSE(AnsiToCharset("x", "no-such-charset", out));
}

}  // namespace
}  // namespace vel
