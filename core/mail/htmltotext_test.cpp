/*
 * Checks HtmlToText through table-driven cases and property tests. The tables pair an input with
 * its exact expected text, and the loops label each failure with the case name. The wrap test
 * rebuilds the input from the output to show that only blanks were turned into line breaks. The
 * last test feeds deep, long or unterminated markup and checks that the output stays bounded.
 */
#include "core/mail/htmltotext.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vel {
namespace {

// One table row: a label reported on failure, the HTML given, and the exact text expected.
struct Case {
  const char* name;
  std::string html;
  std::string text;
};

TEST(HtmlToText, Entities) {
  // Numeric references are reduced modulo 256, so 321 gives 321 - 256 = 65, which is "A". A
  // reference that cannot be read is copied through literally.
  const Case cases[] = {
      {"auml", "<body>&auml;", "\xE4"},
      {"Auml", "<body>&Auml;", "\xC4"},
      {"nbsp is a plain blank", "<body>a&nbsp;b", "a b"},
      {"decimal", "<body>&#65;", "A"},
      {"hex", "<body>&#x41;", "A"},
      {"modulo 256", "<body>&#321;", "A"},
      {"table before numbers", "<body>&#147;", "\x94"},
      {"escaped markup is text", "<body>&lt;b&gt;", "<b>"},
      {"unknown name stays", "<body>&bogus;", "&bogus;"},
      {"ended by a blank", "<body>&#65 x", "Ax"},
      // Mended: a reference that is no number stays and the conversion goes on.
      {"no number", "<body>a &#zz; b &#65;", "a &#zz; b A"},
      {"empty number", "<body>&#;x", "&#;x"},
      {"too large", "<body>&#99999999999;x", "&#99999999999;x"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.name;
}

TEST(HtmlToText, Tags) {
  // Block tags put CRLF pairs around their text, and bold and underline become *x* and _x_.
  const Case cases[] = {
      {"paragraphs",
       "<html><head><title>T</title></head><body><p>Para one</p><p>Two</p></body></html>",
       "\r\n\r\nPara one\r\n\r\nTwo\r\n\r\n"},
      {"bold and underline", "<body><b>x</b> <u>y</u>", "*x* _y_"},
      {"link", "<body><a href=\"http://x.example/\">here</a>", "<http://x.example/> here"},
      {"unquoted link runs to the end", "<body><a HREF=http://x.example/ target=_blank>y</a>",
       "<http://x.example/ target=_blank> y"},
      {"anchor", "<body><a name=\"top\"></a>", "\r\n\r\n(Abschnitt: #top)\r\n"},
      {"div", "<body>x<div>y</div>z", "xy\r\n--------------------------\r\n\r\nz"},
      {"at most one empty line", "<body>a<br>b<br><br><br><br>c", "a\r\n\r\nb\r\n\r\nc"},
      {"input blanks collapse", "<body>a  \t\n b", "a b"},
      {"table cells", "<body><table><tr><td>1</td><td>2</td></tr></table>", "1\r\n\r\n2\r\n\r\n\t"},
      {"heading", "<body><h2>T</h2>x", "\r\n\r\nT\r\n\r\nx"},
      {"script text is kept", "<body><script>var a=1;</script>", "var a=1;"},
      {"comment ends at its first >", "<body>x<!-- a > b -->y", "x b -->y"},
      {"text before the body is dropped", "junk<html><body>ok", "ok"},
      {"after the body nothing", "<body>in</body>out", "in"},
      // Mended: without html and body tags the whole text is converted.
      {"no body tag", "Hello <b>World</b>", "Hello *World*"},
      {"head without body", "<head><title>T</title></head><p>Hi", "\r\n\r\nHi"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.name;
}

// The ordered list nested in the bullet list is indented by two blanks and numbered from 1. The
// "<li>d" after both lists close adds no marker and runs straight on after "c".
TEST(HtmlToText, NestedLists) {
  EXPECT_EQ(HtmlToText("<body><ul><li>a<ol><li>b<li>c</ol></ul><li>d"),
            "\r\n* a\r\n  1. b\r\n  2. cd");
}

TEST(HtmlToText, WrapsAt75ColumnsAtBlanks) {
  std::string words;
  // i * 37 % 1000 gives words of different lengths (i = 3 gives "w111"), so lines break at varying
  // columns.
  for (int i = 0; i < 200; ++i) words += (i ? " w" : "w") + std::to_string(i * 37 % 1000);
  const std::string text = HtmlToText("<html><body><p>" + words + "</p></body></html>");
  std::istringstream lines(text);
  std::string line;
  std::string joined;
  int count = 0;
  // Blank lines are skipped and the rest are joined with single blanks. If the join equals the
  // input, wrapping only turned blanks into breaks and lost no word.
  while (std::getline(lines, line, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_NE(line.front(), ' ') << line;
    joined += (joined.empty() ? "" : " ") + line;
    ++count;
  }
  EXPECT_GT(count, 10);
  EXPECT_EQ(joined, words);
}

TEST(HtmlToText, WrapIndentsListItems) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += " word" + std::to_string(i);
  const std::string text = HtmlToText("<body><ul><li>" + words + "</ul>");
  // The list output starts with "\r\n* ", so searching from index 2 finds the first wrap break
  // inside the item. The line after it must start with two blanks.
  const size_t second = text.find("\r\n", 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.substr(second, 4), "\r\n  ") << text;
}

// 100000 nested lists must not make the output grow without limit. A lone ampersand run is copied
// as it is, and an unclosed tag swallows the rest of the input.
TEST(HtmlToText, HostileInputStaysBounded) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<ul>";
  for (int i = 0; i < 1000; ++i) deep += "<li>x y z w v u t s r q p o n m l k j i h g f e d c b a";
  const std::string text = HtmlToText(deep);
  EXPECT_LT(text.size(), 10 * deep.size());
  EXPECT_EQ(HtmlToText(std::string(100000, '&')), std::string(100000, '&'));
  EXPECT_EQ(HtmlToText("<" + std::string(100000, 'a')), "");
}

}  // namespace
}  // namespace vel
