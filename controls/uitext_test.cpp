/*
 * Checks the code-page conversions of uitext.h. Every byte round-trips, code-page letters map to
 * their own Unicode characters rather than Latin-1, a missing character becomes a single '?', and
 * NUL bytes stay.
 */
#include "controls/uitext.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(UiText, RoundTripsEveryCodePageByte) {
  std::string all;
  // Byte 0 is left out here; KeepsNulBytes covers it.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(qStringToAnsi(ansiToQString(all)), all);
}

TEST(UiText, MapsTheCodePageLettersNotLatin1) {
  struct Case {
    std::string ansi;
    QString text;
  } cases[] = {
      {"\x80", QString(QChar(0x20AC))},                             // euro sign
      {"\x93quoted\x94", QString::fromUtf8("\u201cquoted\u201d")},  // typographic quotes
      {"M\xFC"
       "ller",
       QString::fromUtf8("M\u00fcller")},
      {"", QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ansiToQString(c.ansi), c.text) << c.ansi;
    EXPECT_EQ(qStringToAnsi(c.text), c.ansi) << c.ansi;
  }
}

TEST(UiText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(qStringToAnsi(QString::fromUtf8("a\u4e2db")), "a?b");
  // In the QString the character is a high and a low surrogate, and qStringToAnsi joins them into
  // one code point before mapping it.
  EXPECT_EQ(qStringToAnsi(QString::fromUtf8("\U0001F600")), "?");  // one, not two, for a pair
}

TEST(UiText, KeepsNulBytes) {
  // The explicit length keeps the embedded NUL, so three QChars come out.
  std::string s("a\0b", 3);
  EXPECT_EQ(ansiToQString(s).size(), 3);
  EXPECT_EQ(qStringToAnsi(ansiToQString(s)), s);
}

}  // namespace
}  // namespace vel
