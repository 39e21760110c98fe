/*
 * Tests the writers and readers against each other: text and HTML round trips, pieced output
 * matching one-call output, where the kind markers sit, the kinds of hand-written RTF, wrapper and
 * foreign encapsulated HTML, plain text of general RTF, the process code page, and RTF that must
 * be read without failing. Expected texts go through crlf wherever the readers turn any line break
 * into CR LF.
 */
#include "mailhost/store/rtfsync.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/ansicodepage_testutil.h"

namespace mailhost {
namespace {

// Line breaks come back as CR LF whatever form they had.
std::string crlf(std::string_view s) {
  // E.g. "a\nb\rc" becomes "a\r\nb\r\nc", and a "\r\n" pair stays one pair.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Each plain text must give kind Text, come back with its line breaks normalised, and give no
// HTML.
TEST(RtfSync, TextRoundTrips) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"lines", "Hello\r\nWorld\r\n\r\nBye"},
      {"bare line feeds", "a\nb\rc"},
      {"rtf specials", "{braces} and \\backslash\\ and \\par not a break"},
      {"tab and blanks", "a\tb  c   "},
      {"windows-1252 bytes",
       "M\xfc"
       "ller \x80 \x93quoted\x94"},
      {"control bytes", std::string("nul\0x\x01", 6)},
  };
  // The control-bytes case is built with an explicit length of 6 so its NUL byte stays in the
  // string, and "\\par not a break" checks that escaping keeps RTF words in the text literal.
  for (const auto& c : cases) {
    const std::string rtf = rtfFromText(c.text);
    EXPECT_EQ(rtfBodyKind(rtf), RtfBodyKind::Text) << c.name;
    EXPECT_EQ(textFromRtf(rtf), crlf(c.text)) << c.name;
    EXPECT_EQ(htmlFromRtf(rtf), "") << c.name;
  }
}

// Every HTML, an unterminated tag, plain text and empty input included, must come back from the
// encapsulated RTF with only its line breaks normalised.
TEST(RtfSync, HtmlRoundTrips) {
  const struct {
    const char* name;
    std::string html;
  } cases[] = {
      {"simple", "<html><body><p>Hello <b>you</b></p></body></html>"},
      {"style with braces",
       "<html><head><style>p { color: red; }\r\n</style></head><body>x</body></html>"},
      {"comment holding tags", "<!-- <b> {not} \\ --><p>t</p>"},
      {"line breaks and tabs", "<pre>\r\n\tline 1\r\n\tline 2\r\n</pre>"},
      {"8-bit text and attribute",
       "<a href=\"http://x/\xe4\">Gr\xfc\xdf"
       "e</a>"},
      {"unterminated tag", "<p>text <b"},
      {"text only", "no tags at all"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const std::string rtf = rtfFromHtml(c.html);
    EXPECT_EQ(rtfBodyKind(rtf), RtfBodyKind::Html) << c.name;
    EXPECT_EQ(htmlFromRtf(rtf), crlf(c.html)) << c.name;
  }
}

// Long bodies come in bounded pieces that join to the RTF of the whole, a CR LF pair on the
// edge of a piece still being one line break.
TEST(RtfSync, LongBodiesComeInBoundedPieces) {
  // 65535 bytes put the CR at the last index of the first kRtfPiece chunk and its LF at the start
  // of the next; the 70000 following bytes are all 0x80 or above and grow fourfold when escaped,
  // forcing flushes.
  const std::string text = std::string(65535, 'a') + "\r\n" + std::string(70000, '\xe4') + "\r\n";
  // The 200000-byte attribute makes pieces split in the middle of one htmltag group.
  const std::string html = "<p>" + text + "</p><img alt=\"" + std::string(200000, 'b') + "\">";
  const struct {
    const char* name;
    std::string rtf;
  } cases[] = {
      {"text", rtfFromText(text)},
      {"html", rtfFromHtml(html)},
  };
  for (const auto& c : cases) {
    std::string joined;
    std::size_t largest = 0;
    const RtfSink put = [&](std::string_view piece) {
      joined.append(piece);
      largest = std::max(largest, piece.size());
    };
    // cases hold each RTF made in one call; the name picks which writer to call again with a sink.
    if (std::string_view(c.name) == "text")
      rtfFromText(text, put);
    else
      rtfFromHtml(html, put);
    // The joined pieces must equal the one-call RTF, and no piece may exceed the bound checked
    // next.
    EXPECT_EQ(joined, c.rtf) << c.name;
    EXPECT_LE(largest, 5u * 65536u) << c.name;
  }
  // text already has CR LF breaks, so it needs no crlf.
  EXPECT_EQ(textFromRtf(cases[0].rtf), text);
  EXPECT_EQ(htmlFromRtf(cases[1].rtf), html);
}

TEST(RtfSync, MarkersSitInTheFirstHundredBytes) {
  // Readers decide the kind from the first 102 bytes of the RTF.
  EXPECT_NE(rtfFromText("x").substr(0, 102).find("\\fromtext "), std::string::npos);
  // The HTML document must carry \fromhtml1 and not \fromtext within that span.
  const std::string html = rtfFromHtml("<p>x</p>").substr(0, 102);
  EXPECT_NE(html.find("\\fromhtml1 "), std::string::npos);
  EXPECT_EQ(html.find("\\fromtext "), std::string::npos);
}

TEST(RtfSync, TagsAreHtmltagGroups) {
  const std::string rtf = rtfFromHtml("<p>Hello</p>");
  // Each tag is wrapped verbatim in its own group, with the text between tags as plain RTF text.
  EXPECT_NE(rtf.find("{\\*\\htmltag64 <p>}Hello{\\*\\htmltag64 </p>}"), std::string::npos) << rtf;
}

TEST(RtfSync, Kinds) {
  const struct {
    const char* name;
    std::string rtf;
    RtfBodyKind kind;
  } cases[] = {
      {"fromtext", "{\\rtf1\\ansi\\fromtext \\deff0 x}", RtfBodyKind::Text},
      {"fromhtml1", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0 x}", RtfBodyKind::Html},
      {"wrapper", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1<b>x</b>}", RtfBodyKind::Html},
      {"wrapper with blank", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 <b>x</b>}", RtfBodyKind::Html},
      {"fromhtml other version", "{\\rtf1\\fromhtml2 x}", RtfBodyKind::Rtf},
      {"plain rtf", "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}} hi}", RtfBodyKind::Rtf},
      {"marker only in the text", "{\\rtf1\\ansi hello \\fromtext x}", RtfBodyKind::Rtf},
      {"marker inside a group", "{\\rtf1{\\*\\x\\fromhtml1 }x}", RtfBodyKind::Rtf},
      {"not rtf", "hello", RtfBodyKind::Rtf},
      {"empty", "", RtfBodyKind::Rtf},
      {"fromtext prefix of a longer word", "{\\rtf1\\fromtexts x}", RtfBodyKind::Rtf},
  };
  // The cases cover both markers, the bare wrapper with and without its blank, fromhtml with
  // another parameter, markers that appear only after text or inside a group, non-RTF and empty
  // input, and a longer word that starts with fromtext.
  for (const auto& c : cases) EXPECT_EQ(rtfBodyKind(c.rtf), c.kind) << c.name;
}

TEST(RtfSync, WrapperComesBackUnchanged) {
  const std::string html = "<html><body><b>x</b> {y} \\z</body></html>";
  // Braces and a backslash in the HTML must pass through the wrapper unchanged, for either code
  // page number and with or without the blank; the text comes from textOfHtml.
  for (const std::string prefix :
       {"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1", "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 ",
        "{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 "}) {
    const std::string rtf = prefix + html + "}";
    EXPECT_EQ(rtfBodyKind(rtf), RtfBodyKind::Html) << prefix;
    EXPECT_EQ(htmlFromRtf(rtf), html) << prefix;
    EXPECT_EQ(textFromRtf(rtf), "x {y} \\z") << prefix;
  }
}

TEST(RtfSync, ReadsEncapsulatedHtmlOfOtherWriters) {
  // The RTF mixes \htmlrtf-suppressed formatting, escaped 8-bit bytes and an \mhtmltag group: the
  // HTML keeps only htmltag contents and unsuppressed text, the mhtmltag image is dropped, and the
  // CR LF in the text comes from the </p> end tag.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl\r\n{\\f0\\fswiss Arial;}}\r\n"
      "{\\*\\htmltag19 <html>}{\\*\\htmltag50 <body>}\\htmlrtf \\lang1031 \\htmlrtf0 "
      "{\\*\\htmltag84 <p>}Hello \\'e4\\htmlrtf \\par\\htmlrtf0 {\\*\\htmltag84 </p>}\r\n"
      "{\\*\\htmltag84 <b>}\\htmlrtf {\\b \\htmlrtf0 bold\\htmlrtf }\\htmlrtf0 {\\*\\htmltag92 "
      "</b>}"
      "{\\*\\mhtmltag84 <img src=\"cid:x\">}{\\*\\htmltag84 <img src=\"x\">}"
      "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}";
  const RtfBodies bodies = rtfExtractBodies(rtf);
  EXPECT_EQ(bodies.kind, RtfBodyKind::Html);
  EXPECT_EQ(bodies.html, "<html><body><p>Hello \xe4</p><b>bold</b><img src=\"x\"></body></html>");
  EXPECT_EQ(bodies.text, "Hello \xe4\r\nbold");
}

TEST(RtfSync, PlainTextOfRtf) {
  const struct {
    const char* name;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"destinations skipped",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\*\\generator "
       "Foo;}{\\info{\\title T}}"
       "\\pard Hello\\par World}",
       "Hello\r\nWorld"},
      {"symbols", "{\\rtf1 a\\tab b\\line c\\{\\}\\\\d\\~e\\_f}",
       "a\tb\r\nc{}\\d\xa0"
       "e-f"},
      {"hex bytes", "{\\rtf1 \\'e4\\'FC\\'zz}",
       "\xe4\xfc"
       "zz"},
      {"unicode with fallback", "{\\rtf1\\uc1 \\u228?\\u8364?\\u-4064?\\u1060?}", "\xe4\x80??"},
      {"uc2 fallback", "{\\rtf1\\uc2 \\u233\\'e9x y}", "\xe9 y"},
      {"quotes and dashes", "{\\rtf1 \\ldblquote x\\rdblquote \\emdash}", "\x93x\x94\x97"},
      {"bin data skipped", "{\\rtf1 a{\\*\\blipuid 1}\\bin3 {}}b}", "ab"},
      {"text after the document ignored", "{\\rtf1 a}b", "a"},
      {"control word delimiter", "{\\rtf1 \\b bold\\b0  x}", "bold x"},
  };
  for (const auto& c : cases) EXPECT_EQ(textFromRtf(c.rtf), c.text) << c.name;
}

// Under another code page the documents name it, and RTF's characters are read in it.
TEST(RtfSync, TheProcesssCodePage) {
  // The expectations that follow rely on code page 1251 being in force through cyrillic.
  vel::ScopedAnsiCodePage cyrillic(1251);
  const std::string text = "\xD4\xEE\xF2\xEE \x88";  // "Фото €"
  const std::string rtf = rtfFromText(text);
  // The head must name code page 1251 rather than a fixed number.
  EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1251\\fromtext ")) << rtf.substr(0, 40);
  EXPECT_EQ(textFromRtf(rtf), text);
  const std::string html = "<p>\xD4\xEE\xF2\xEE</p>";
  const std::string fromHtml = rtfFromHtml(html);
  EXPECT_TRUE(fromHtml.starts_with("{\\rtf1\\ansi\\ansicpg1251\\fromhtml1 ")) << fromHtml;
  EXPECT_EQ(rtfBodyKind(fromHtml), RtfBodyKind::Html);
  EXPECT_EQ(htmlFromRtf(fromHtml), html);
  EXPECT_EQ(textFromRtf("{\\rtf1\\uc1 \\u1060?\\u228?\\emdash\\ldblquote}"), "\xD4?\x97\x93");
}

TEST(RtfSync, TextOfHtml) {
  // Title, style and script contents are dropped, the entities are decoded, and the </p> and <br>
  // tags give CR LF.
  EXPECT_EQ(
      textOfHtml("<html><head><title>T</title><style>p{}</style></head>"
                 "<body><p>a &amp; b &lt;c&gt;</p>line<br>next<script>x()</script></body></html>"),
      "a & b <c>\r\nline\r\nnext");
}

TEST(RtfSync, HostileRtfNeverCrashes) {
  // 200000 opening braces go far beyond kRtfMaxDepth.
  std::string deep(200000, '{');
  deep += "x";
  std::string deepClosed = deep + std::string(200000, '}');
  const struct {
    const char* name;
    std::string rtf;
  } cases[] = {
      {"deep nesting", deep},
      {"deep nesting closed", deepClosed},
      {"unbalanced close", "}}}{\\rtf1 x}}}"},
      {"lone backslash", "{\\rtf1 x\\"},
      {"cut hex", "{\\rtf1 \\'4"},
      {"huge bin", "{\\rtf1 \\bin99999999999999999999 x}"},
      {"long control word", "{\\rtf1 \\" + std::string(100000, 'a') + " x}"},
      {"long parameter", "{\\rtf1 \\u" + std::string(1000, '9') + " x}"},
      {"negative uc", "{\\rtf1\\uc-5 \\u228 abc}"},
      {"fromhtml garbage", "{\\rtf1\\fromhtml1 {{{\\*\\htmltag"},
  };
  // Each case need only finish and give text no longer than its RTF.
  for (const auto& c : cases) {
    const RtfBodies bodies = rtfExtractBodies(c.rtf);
    EXPECT_LE(bodies.text.size(), c.rtf.size()) << c.name;
  }
  // The "x" sits in groups beyond the depth bound, so its text is dropped and the result is empty.
  EXPECT_EQ(textFromRtf(deepClosed), "");
}

}  // namespace
}  // namespace mailhost
