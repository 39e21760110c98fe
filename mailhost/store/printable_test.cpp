// Terminal lines: what a mail brings can neither break a line, send escape sequences, nor
// reorder or hide text.
#include "mailhost/store/printable.h"

#include <gtest/gtest.h>

#include "core/base/ansicodepage_testutil.h"

namespace mailhost {
namespace {

TEST(Printable, ControlAndFormatCharactersAreEscaped) {
  struct Case {
    const char* what;
    std::string in, utf8, cp1252;
  };
  const Case cases[] = {
      {"plain", "Hello | world", "Hello | world", "Hello | world"},
      {"line breaks", "a\r\nb\tc", "a\\r\\nb\\tc", "a\\r\\nb\\tc"},
      {"escape sequence", "\x1b[2Jx", "\\x1B[2Jx", "\\x1B[2Jx"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7F", "a\\x00b\\x7F"},
      {"accents", "K\xc3\xb6ln", "K\xc3\xb6ln", "K\xc3\x83\xc2\xb6ln"},
      {"C1 control in UTF-8",
       "\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J",
       "\xc3\x82\xe2\x80\xba"
       "2J"},
      {"Windows-1252 euro", "\x80", "\\x80", "\xe2\x82\xac"},
      {"undefined in Windows-1252", "\x81", "\\x81", "\\x81"},
      // Format characters would reorder or hide what the line shows (the Windows-1252 form
      // of their UTF-8 is left out: other characters).
      {"direction override",
       "evil\xe2\x80\xae"
       "exe.pdf",
       "evil\\u{202E}exe.pdf", ""},
      {"isolates and marks",
       "\xe2\x81\xa6"
       "a\xe2\x81\xa9\xe2\x80\x8e\xd8\x9c",
       "\\u{2066}a\\u{2069}\\u{200E}\\u{061C}", ""},
      {"zero width and byte order mark",
       "a\xe2\x80\x8b"
       "b\xef\xbb\xbf",
       "a\\u{200B}b\\u{FEFF}", ""},
      {"zero width joiner", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x92\xbb",
       "\xf0\x9f\x91\xa8\\u{200D}\xf0\x9f\x92\xbb", ""},
      {"soft hyphen", "soft\xc2\xad", "soft\\u{00AD}", ""},
      {"soft hyphen in Windows-1252", "soft\xad", "soft\\xAD", "soft\\u{00AD}"},
      {"tag character outside the BMP", "\xf3\xa0\x81\x81", "\\u{E0041}", ""},
      {"letters and symbols stay", "\xd0\x9f\xd1\x80\xe6\x97\xa5\xe2\x82\xac \xf0\x9f\x93\xa7",
       "\xd0\x9f\xd1\x80\xe6\x97\xa5\xe2\x82\xac \xf0\x9f\x93\xa7", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printableText(c.in), c.utf8) << c.what;
    if (!c.cp1252.empty()) {
      EXPECT_EQ(printableAnsi(c.in), c.cp1252) << c.what;
    }
  }
}

// 8-bit text reads in the process's code page; what it leaves undefined stays visible as \xNN.
TEST(Printable, TheProcesssCodePage) {
  struct Case {
    int page;
    std::string in, out;
  };
  const Case cases[] = {
      {1252, "K\xF6ln \x80\x81", "K\xC3\xB6ln \xE2\x82\xAC\\x81"},
      {1251, "\xD4\xEE\xF2\xEE \x88", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE \xE2\x82\xAC"},
      {1251, "\x98", "\\x98"},  // undefined in Windows-1251
      {1253, "\xAA\xE1", "\\xAA\xCE\xB1"},
      {874, "\xA1\xFF", "\xE0\xB8\x81\\xFF"},
  };
  for (const auto& c : cases) {
    vel::ScopedAnsiCodePage page(c.page);
    EXPECT_EQ(printableAnsi(c.in), c.out) << c.page << " " << c.in;
  }
}

// A format character at the start of a text is escaped and its sequence's length returned;
// anything else is left to the caller.
TEST(Printable, OneFormatCharacterAtTheStart) {
  const struct {
    std::string in;
    std::size_t length;
    std::string out;
  } cases[] = {
      {"\xe2\x80\xae"
       "abc",
       3, "\\u{202E}"},
      {"\xc2\xad", 2, "\\u{00AD}"},
      {"\xf3\xa0\x81\x81", 4, "\\u{E0041}"},
      {"a\xe2\x80\xae", 0, ""},
      {"\xd0\x9f", 0, ""},
      {"\xe2\x80", 0, ""},  // cut short
      {"\xad", 0, ""},      // not UTF-8
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string out = ">";
    EXPECT_EQ(escapeFormatCharacter(c.in, out), c.length) << c.in;
    EXPECT_EQ(out, ">" + c.out) << c.in;
  }
}

}  // namespace
}  // namespace mailhost
