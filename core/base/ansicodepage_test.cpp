/*
 * Checks the code-page-dependent text helpers across the ten supported pages, setting each page
 * through ScopedAnsiCodePage. It covers case mapping, Unicode and UTF-8 round trips, charset
 * conversion, undefined bytes and the rejection of unknown page numbers.
 */
#include "core/base/ansicodepage.h"

#include <gtest/gtest.h>

#include "core/base/ansicodepage_testutil.h"
#include "core/base/ansitext.h"

namespace vel {
namespace {

constexpr int kAllPages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The case pairs of Windows-1252 as the system always had them.
TEST(AnsiCodePage, WesternCaseTablesStayAsBefore) {
  ScopedAnsiCodePage western(1252);
  unsigned char upper[256], lower[256];
  // Every byte starts as its own upper and lower form, and pair() then records each case partner
  // in both directions.
  for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
  auto pair = [&](int up, int lo) {
    upper[lo] = static_cast<unsigned char>(up);
    lower[up] = static_cast<unsigned char>(lo);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
  // 0xD7 and the byte 32 above it stay mapped to themselves, as does 0xDF, which lies past the
  // loop.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) pair(c, c + 32);
  pair(0x8A, 0x9A);
  pair(0x8C, 0x9C);
  pair(0x8E, 0x9E);
  // 0x9F pairs with 0xFF, not with a byte 32 away.
  pair(0x9F, 0xFF);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(i))), upper[i]) << i;
    EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(i))), lower[i]) << i;
  }
}

TEST(AnsiCodePage, CaseFollowsTheCodePage) {
  struct Case {
    int page;
    const char* what;
    unsigned char lowerByte, upperByte;
  };
  const Case cases[] = {
      {1251, "Cyrillic a", 0xE0, 0xC0}, {1251, "yo", 0xB8, 0xA8},
      {1251, "dje", 0x90, 0x80},        {1251, "short u", 0xA2, 0xA1},
      {1250, "l stroke", 0xB3, 0xA3},   {1250, "z dot", 0xBF, 0xAF},
      {1253, "alpha", 0xE1, 0xC1},      {1253, "alpha tonos", 0xDC, 0xA2},
      {1257, "a ogonek", 0xE0, 0xC0},   {1258, "a breve", 0xE3, 0xC3},
      {1254, "g breve", 0xF0, 0xD0},    {1252, "a diaeresis", 0xE4, 0xC4},
  };
  for (const auto& c : cases) {
    ScopedAnsiCodePage page(c.page);
    const char lo = static_cast<char>(c.lowerByte), up = static_cast<char>(c.upperByte);
    EXPECT_EQ(AnsiUpperChar(lo), up) << c.page << " " << c.what;
    EXPECT_EQ(AnsiLowerChar(up), lo) << c.page << " " << c.what;
    // AnsiSameText must treat the two one-byte strings as equal too.
    EXPECT_TRUE(AnsiSameText(std::string(1, lo), std::string(1, up))) << c.page << " " << c.what;
  }
}

TEST(AnsiCodePage, CaseWithoutPartnerInTheCodePage) {
  {
    ScopedAnsiCodePage turkish(1254);
    // Where a letter's partner has no byte in 1254, the expected result is the plain ASCII letter.
    EXPECT_EQ(AnsiUpperChar('\xFD'), 'I') << "dotless i";
    EXPECT_EQ(AnsiLowerChar('\xDD'), 'i') << "capital I with dot";
    EXPECT_EQ(AnsiLowerChar('I'), 'i');
  }
  ScopedAnsiCodePage greek(1253);
  EXPECT_EQ(AnsiUpperChar('\xF2'), '\xD3') << "final sigma";
  EXPECT_EQ(AnsiLowerChar('\xD3'), '\xF3') << "sigma";
  EXPECT_EQ(AnsiUpperChar('\xB5'), '\xCC') << "micro sign: its partner is capital mu";
}

TEST(AnsiCodePage, EveryByteSurvivesUnicodeInEveryCodePage) {
  std::string all;
  // Byte 0 is left out, and bytes 1..255 must survive the UTF-8 round trip unchanged.
  for (int i = 1; i < 256; ++i) all += static_cast<char>(i);
  for (int number : kAllPages) {
    ScopedAnsiCodePage page(number);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all) << number;
    // ScopedAnsiCodePage has made number the page in use.
    EXPECT_EQ(GetAnsiCodePage(), number);
  }
}

TEST(AnsiCodePage, CyrillicConversions) {
  ScopedAnsiCodePage cyrillic(1251);
  const std::string photo1251 = "\xD4\xEE\xF2\xEE";                  // "Фото"
  const std::string photoUtf8 = "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE";  // the same in UTF-8
  EXPECT_EQ(AnsiToUtf8(photo1251), photoUtf8);
  EXPECT_EQ(Utf8ToAnsi(photoUtf8), photo1251);
  // Characters that 1251 lacks become '?', while the euro sign comes out as byte 0x88 in this
  // page.
  EXPECT_EQ(Utf8ToAnsi("\xC3\xA9 \xCE\xB1 \xE2\x82\xAC"), "? ? \x88") << "e acute, alpha, euro";
  EXPECT_EQ(AnsiCharToUnicode(0xA8), U'\u0401');
  EXPECT_EQ(UnicodeToAnsiChar(U'\u0451'), '\xB8');
  EXPECT_FALSE(CurrentAnsiCodePage().has(U'\u00E4'));
  EXPECT_TRUE(CurrentAnsiCodePage().has(U'\u0416'));
  EXPECT_EQ(AnsiUpperCase(photo1251), "\xD4\xCE\xD2\xCE");
  // AnsiCompareText returns 0 for strings that differ only in case under the 1251 tables.
  EXPECT_EQ(AnsiCompareText("\xD4\xEE\xF2\xEE", "\xF4\xCE\xD2\xEE"), 0);
  EXPECT_TRUE(AnsiContainsText("x \xD4\xCE\xD2\xCE y", "\xF2\xEE"));

  struct Case {
    const char* name;
    std::string in, charset, out;
  };
  // An empty, own or cp-named charset passes the bytes through unchanged. iso-8859-1 input is read
  // as 1252 and then written out in 1251, where a character the page lacks becomes '?'.
  const Case cases[] = {
      {"koi8-r", "\xE6\xCF\xD4\xCF", "koi8-r", photo1251},
      {"utf-8", photoUtf8, "utf-8", photo1251},
      {"own code page keeps bytes", photo1251, "Windows-1251", photo1251},
      {"cp name keeps bytes", photo1251, "cp1251", photo1251},
      {"unlabelled keeps bytes", photo1251, "", photo1251},
      {"latin-1 read as 1252", "\x80\xE4", "iso-8859-1", "\x88?"},
      {"windows-1252", "\x93q\x94", "windows-1252", "\x93q\x94"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(CharsetToAnsi(c.in, c.charset, out)) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  std::string out;
  ASSERT_TRUE(AnsiToCharset(photo1251, "koi8-r", out));
  EXPECT_EQ(out, "\xE6\xCF\xD4\xCF");
  ASSERT_TRUE(AnsiToCharset(photo1251, "windows-1251", out));
  EXPECT_EQ(out, photo1251);
  ASSERT_TRUE(AnsiToCharset(photo1251, "windows-1252", out));
  // 1252 has none of the four characters, so each one becomes '?'.
  EXPECT_EQ(out, "????");
}

TEST(AnsiCodePage, UndefinedBytesReadAsTheirOwnCharacters) {
  struct Case {
    int page;
    unsigned char byte;
    char32_t cp;
  };
  const Case cases[] = {
      {1252, 0x81, 0x81}, {1251, 0x98, 0x98}, {1253, 0xAA, 0xF7AA}, {874, 0xFF, 0xF7FF}};
  for (const auto& c : cases) {
    ScopedAnsiCodePage page(c.page);
    EXPECT_EQ(AnsiCharToUnicode(c.byte), c.cp) << c.page;
    EXPECT_EQ(static_cast<unsigned char>(UnicodeToAnsiChar(c.cp)), c.byte) << c.page;
  }
}

TEST(AnsiCodePage, OnlyKnownCodePagesAreSet) {
  ScopedAnsiCodePage cyrillic(1251);
  for (int number : {0, 932, 1200, 65001, 437}) {
    // Each of these numbers is rejected, and 1251 stays in use.
    EXPECT_FALSE(SetAnsiCodePage(number)) << number;
    EXPECT_EQ(GetAnsiCodePage(), 1251) << number;
  }
  // charset() puts "windows-" before the number, 874 included.
  EXPECT_EQ(FindAnsiCodePage(1255)->charset(), "windows-1255");
  EXPECT_EQ(FindAnsiCodePage(874)->charset(), "windows-874");
}

}  // namespace
}  // namespace vel
