/*
 * Checks DecodeEncodedWords, JisToShiftJis and Base64Value against tables of input and expected
 * output, each case named for the rule it shows. The cases cover Q and B decoding, joining of
 * adjacent words, charset handling, malformed words and removal of zero bytes. A long hostile
 * input checks that the output never grows beyond the input.
 */
#include "core/mail/encodedwords.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

struct DecodeCase {
  const char* name;
  std::string in;
  std::string out;
};

// In "base64 short group reads the closing", "QQ" plus the appended "?=" forms one group yielding
// 'A' and two zero bytes that are then removed. In "q = at the end copied", "=4" lacks a second
// digit and stays literal.
TEST(DecodeEncodedWords, Table) {
  const DecodeCase cases[] = {
      {"plain text stays", "Hello world", "Hello world"},
      {"q lower case, iso", "=?iso-8859-1?q?Gr=FC=DFe?=",
       "Gr\xFC\xDF"
       "e"},
      {"underscore is a blank", "=?ISO-8859-1?Q?a_b?=", "a b"},
      {"adjacent words join", "=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
      {"folded white space joins", "=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=", "ab"},
      {"text between words stays", "=?ISO-8859-1?Q?a?= x =?ISO-8859-1?Q?b?=", "a x b"},
      {"base64 with fill", "=?ISO-8859-1?B?SGVsbG8=?=", "Hello"},
      {"base64 without fill", "=?ISO-8859-1?B?SGVsbG8?=", "Hello"},
      {"base64 short group reads the closing", "=?ISO-8859-1?B?QQ?=", "A"},
      {"blank inside the word: undecoded", "=?ISO-8859-1?Q?a b?=", "=?ISO-8859-1?Q?a b?="},
      {"unterminated word", "=?ISO-8859-1?Q?abc", "=?ISO-8859-1?Q?abc"},
      {"windows charset", "x =?windows-1252?Q?=80?= y", "x \x80 y"},
      {"koi8 keeps its bytes", "=?koi8-r?B?8NLJ18XU?=", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      // Mended: a bad hex pair is copied and decoding goes on.
      {"bad q hex copied", "=?ISO-8859-1?Q?a=ZZb=41?=", "a=ZZbA"},
      {"q = at the end copied", "=?ISO-8859-1?Q?ab=4?=", "ab=4"},
      // Mended: other charsets are decoded too, into Windows-1252.
      {"utf-8 to ansi", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
       "Gr\xFC\xDF"
       "e"},
      {"utf-8 base64 euro", "=?utf-8?B?4oKs?=", "\x80"},
      {"utf-8 unmappable is ?", "=?UTF-8?B?5pel?=", "?"},
      {"unknown charset keeps bytes", "=?x-nonsense?Q?a=41?=", "aA"},
      {"decoded in order of appearance",
       "=?windows-1252?Q?one?= =?UTF-8?Q?two?= =?ISO-8859-1?Q?three?=", "onetwothree"},
      {"zero bytes removed", std::string("a\0b", 3), "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeEncodedWords(c.in), c.out) << c.name;
  }
}

// The Base64 body decodes to ESC $ B, the pair 0x30 0x21 and ESC ( B; the JIS pair maps to 0x88
// 0x9F.
TEST(DecodeEncodedWords, Iso2022JpGoesThroughShiftJis) {
  // ESC $ B 0x30 0x21 ESC ( B  ->  Shift_JIS 0x88 0x9F
  EXPECT_EQ(DecodeEncodedWords("=?ISO-2022-JP?B?GyRCMCEbKEI=?="), "\x88\x9F");
}

// 20000 repetitions of a word with a bad hex pair followed by an unterminated candidate; each
// rejected candidate is copied, and nothing is expanded beyond the input length.
TEST(DecodeEncodedWords, HostileInputStaysBounded) {
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "=?UTF-8?Q?=ZZ?= =?x?";
  const std::string out = DecodeEncodedWords(many);
  EXPECT_LE(out.size(), many.size());
}

// For "\x21\x60": j1 is odd, so s1 = (0x22>>1) + 0x70 = 0x81, and j2 is not below 0x60, so s2 =
// 0x60 + 0x20 = 0x80. For "\x60\x21": j1 is above 0x5E, so s1 = (0x61>>1) + 0xB0 = 0xE0.
TEST(JisToShiftJis, Table) {
  const DecodeCase cases[] = {
      {"ascii copied", "abc", "abc"},
      {"two-byte pair", "\x1B$B\x30\x21\x1B(B", "\x88\x9F"},
      {"odd first byte, second >= 0x60", "\x1B$B\x21\x60", "\x81\x80"},
      {"even first byte", "\x1B$B\x22\x21", "\x81\x9F"},
      {"first byte above 0x5E", "\x1B$B\x60\x21", "\xE0\x9F"},
      {"lone byte at the end dropped", "\x1B$B\x30\x21\x30", "\x88\x9F"},
      {"unknown escape dropped", "a\x1B(Jb", "ab"},
      {"short escape at the end", "a\x1B$", "a$"},
      {"escape alone at the end", "a\x1B", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JisToShiftJis(c.in), c.out) << c.name;
  }
}

TEST(Base64Value, AlphabetAndOthers) {
  EXPECT_EQ(Base64Value('A'), 0);
  EXPECT_EQ(Base64Value('a'), 26);
  EXPECT_EQ(Base64Value('/'), 63);
  // '=' and '?' both read as 0, which is what lets decodeB read fill and the closing "?=" as zero
  // bits.
  EXPECT_EQ(Base64Value('='), 0);
  EXPECT_EQ(Base64Value('?'), 0);
}

}  // namespace
}  // namespace vel
