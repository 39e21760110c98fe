/*
 * Checks RtfToHtml on its two paths, the program's own wrapper and the walk over \*\htmltag
 * groups, and checks that wrapHtmlAsRtf writes a wrapper RtfToHtml reads back, whatever the code
 * page. It also checks that very deep nesting ends the walk instead of exhausting it.
 */
#include "core/mail/rtftohtml.h"

#include <gtest/gtest.h>

#include "core/base/ansicodepage_testutil.h"

namespace vel {
namespace {

// Each expected result follows from GroupWalker. A tag group's text is kept from its first blank
// on, so " <p>" keeps the leading blank. Text between groups is emitted only after the first tag
// group has been seen.
TEST(RtfToHtml, Table) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string html;
  };
  const Case cases[] = {
      {"old wrapper", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1<b>x</b>}", "<b>x</b>"},
      {"wrapper with blank", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 <b>x</b>}", "<b>x</b>"},
      {"htmltag groups", "{\\rtf1{\\*\\htmltag84 <p>}Hello{\\*\\htmltag84 </p>}}",
       " <p>Hello </p>"},
      {"encapsulated with the same prefix",
       "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0 Arial;}}"
       "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <body>}\\htmlrtf0 Hi\\par there"
       "{\\*\\htmltag50 </body>}}",
       " <html> <body>Hi\r\nthere </body>"},
      {"text before the first htmltag is dropped", "{\\rtf1 Plain{\\*\\htmltag1 <i>}}", " <i>"},
      {"text after the last group is dropped", "{\\rtf1{\\*\\htmltag1 <i>}tail}", " <i>"},
      {"escaped braces", "{\\rtf1{\\*\\htmltag1 <p>}a\\{b\\}{\\*\\htmltag1 </p>}}",
       " <p>a{ b}  </p>"},
      {"tab control word", "{\\rtf1{\\*\\htmltag1 <p>}a\\tab b{\\*\\htmltag1 </p>}}",
       " <p>a\tb </p>"},
      {"no group", "plain text", ""},
      {"empty", "", ""},
      {"plain rtf without html", "{\\rtf1\\ansi Hello{\\b bold} world}", ""},
      {"unterminated", "{\\rtf1{\\*\\htmltag1 <p>}abc{", " <p>abc"},
  };
  // The case name goes into the failure message, so a failing row can be told apart from the
  // others.
  for (const auto& c : cases) {
    EXPECT_EQ(RtfToHtml(c.rtf), c.html) << c.name;
  }
}

TEST(RtfToHtml, OwnWrapperRoundTrips) {
  const std::string html = "<html><body><p>Hi {there}</p></body></html>";
  const std::string rtf = wrapHtmlAsRtf(html);
  // This holds only while the code page in use is 1252.
  EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 "));
  // The HTML's own braces survive, because the wrapper path returns everything after the head
  // except the last character.
  EXPECT_EQ(RtfToHtml(rtf), html);
}

TEST(RtfToHtml, WrapperOfTheCodePageInUse) {
  // Sets code page 1251 while this object lives, so htmlRtfHead writes that number.
  ScopedAnsiCodePage cyrillic(1251);
  // Bytes above 127 are not changed on the wrapper path.
  const std::string html = "<p>\xD4\xEE\xF2\xEE</p>";
  const std::string rtf = wrapHtmlAsRtf(html);
  EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 ")) << rtf;
  EXPECT_EQ(RtfToHtml(rtf), html);
  // afterWrapperHead accepts any run of digits, so a 1252 wrapper is still read while 1251 is in
  // use.
  EXPECT_EQ(RtfToHtml("{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 <b>x</b>}"), "<b>x</b>")
      << "a wrapper written under another code page";
  // With no digits the head is not a wrapper. The walk then finds no tag group and yields "".
  EXPECT_EQ(RtfToHtml("{\\rtf1\\ansi\\ansicpg\\fromhtml1 <b>x</b>}"), "")
      << "no code page: not the wrapper";
}

TEST(RtfToHtml, DeepNestingEndsTheWalk) {
  std::string rtf = "{\\rtf1{\\*\\htmltag1 <p>}";
  // When the stack reaches 4096 groups the walk breaks, so only the earlier " <p>" comes out.
  rtf += std::string(1000000, '{');
  rtf += std::string(1000000, '}');
  EXPECT_EQ(RtfToHtml(rtf), " <p>");
}

}  // namespace
}  // namespace vel
