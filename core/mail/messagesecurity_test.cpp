/*
 * Tests INI loading, escape decoding, the mode handling of DoModifyHTMLBody and the guarded entity
 * decoding, mostly with definitions built from inline INI text and passed explicitly. One test
 * runs the shipped secure.ini against a body with links and a script. The last test goes through
 * the process-wide definitions that the program folder's secure.ini supplies. It relies on being
 * the first caller of the three-argument overload in the process, since those definitions are read
 * once.
 */
#include "core/mail/messagesecurity.h"

#include <gtest/gtest.h>

#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "core/mail/hostnames.h"

namespace vel {
namespace {

// Builds definitions the same way the loader reads a file, but from INI text held in memory.
TSecureDefinitions defsFrom(std::string_view text) {
  TMemIniFile ini;
  ini.SetText(text);
  return LoadSecureDefinitions(ini);
}

TEST(SecureIni, EscapesAndLines) {
  const TSecureDefinitions d = defsFrom(
      "[default]\r\n\\#060script=\\#060xscript\r\n"
      "[html]\r\na\\#061b=c\\#032d\r\nbad\\#6x=y\r\nnoequals\r\n"
      "[strict]\r\nhttp://=####***\r\n");
  ASSERT_EQ(d.defaults.size(), 1u);
  EXPECT_EQ(d.defaults[0], (std::pair<std::string, std::string>{"<script", "<xscript"}));
  ASSERT_EQ(d.html.size(), 3u);
  EXPECT_EQ(d.html[0].first, "a=b");  // the escaped '=' is no separator
  EXPECT_EQ(d.html[0].second, "c d");
  EXPECT_EQ(d.html[1].first, "bad\\#6x");  // malformed escape: rest undecoded
  // The line "noequals" has no '=' and still yields a pair, with both texts empty.
  EXPECT_EQ(d.html[2].first, "");
  ASSERT_EQ(d.strict.size(), 1u);
  // Characters that don't form a complete escape pass through unchanged.
  EXPECT_EQ(d.strict[0].second, "####***");
}

TEST(DoModifyHTMLBody, Modes) {
  const TSecureDefinitions d = defsFrom(
      "[default]\r\n\\#060script=\\#060xscript\r\n"
      "[html]\r\nonload\\#061=xonload\\#061\r\n"
      "[strict]\r\nhttp://=####***\r\n");
  struct Case {
    const char* name;
    std::string body;
    int mode;
    bool isHtml;
    std::string result;
    bool changed;
  };
  // Each case gives a body, mode and HTML flag, and expects both the resulting body and the
  // returned flag.
  const Case cases[] = {
      {"mode 1 any case", "<SCRIPT>a</script><Script>", 1, true, "<xscript>a</script><xscript>",
       true},
      {"mode 1 nothing to do", "<p>hello</p>", 1, true, "<p>hello</p>", false},
      {"mode 1 html section", "<body onLoad=x>", 1, true, "<body xonload=x>", true},
      {"mode 1 leaves links", "http://a.example", 1, true, "http://a.example", false},
      {"mode 2 strict", "go http://a.example", 2, true, "go ####***a.example", true},
      {"mode 3 plain text untouched", "<b>x</b>", 3, false, "<b>x</b>", false},
      {"mode 3 converts", "<body><b>x</b>", 3, true, "*x*", true},
      {"mode 4 replaces then converts", "<body><script>x</script>y", 4, true, "xy", true},
      {"mode 5 nothing", "<script>", 5, true, "<script>", false},
      {"mode 0 nothing", "<script>", 0, true, "<script>", false},
      {"entities decoded first", "&#60;script&#106;", 1, true, "&#60;scriptj", false},
      {"obfuscated handler found", "<body on&#108;oad=x>", 1, true, "<body xonload=x>", true},
      // Mended: a bad reference no longer switches every replacement off.
      {"bad reference", "&#zz; <script>", 1, true, "&#zz; <xscript>", true},
      {"no semicolon", "&#12 <script>", 1, true, "&#12 <xscript>", true},
      {"far semicolon", "&#12345; <script>", 1, true, "&#12345; <xscript>", true},
      {"empty reference", "&#; <script>", 1, true, "&#; <xscript>", true},
  };
  for (const auto& c : cases) {
    std::string body = c.body;
    // The four-argument overload is used so these cases never load secure.ini.
    EXPECT_EQ(DoModifyHTMLBody(body, c.mode, c.isHtml, d), c.changed) << c.name;
    EXPECT_EQ(body, c.result) << c.name;
  }
}

TEST(DecodeNumericEntities, EscapedMarkupStaysEscaped) {
  // References that would produce markup, hex-looking forms and values whose low byte is markup
  // all stay as written. Other short references become their byte.
  const std::pair<std::string, std::string> cases[] = {
      {"&#60;&#62;&#38;&#34;", "&#60;&#62;&#38;&#34;"},
      {"&#x3C;", "&#x3C;"},
      {"&#316;", "&#316;"},  // 316 % 256 is '<'
      {"&#65;&#x42;&#$43;", "ABC"},
      {"&#", "&#"},
      {"a&#9;b", "a\tb"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DecodeNumericEntities(in), out) << in;
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// The shipped secure.ini defuses links with markers that the host-name scan undoes.
TEST(ShippedSecureIni, DefusedLinksStillGiveTheirHostNames) {
  // The path leads from the test sources to the data folder that holds the shipped file.
  const TMemIniFile ini(std::string(VEL_TEST_SOURCE_DIR) + "/../../data/secure.ini");
  ASSERT_TRUE(ini.Loaded());
  const TSecureDefinitions d = LoadSecureDefinitions(ini);
  EXPECT_FALSE(d.defaults.empty());
  std::string body =
      "<a href=\"https://www.example.com/\" onClick=\"x\">a</a> HTTP://b.example.org/ "
      "<SCRIPT>x</script>";
  // Mode 2 applies all three sections of the shipped file. The checks below expect no lowercase
  // "http" and no "<script" to remain.
  ASSERT_TRUE(DoModifyHTMLBody(body, 2, true, d));
  EXPECT_EQ(body.find("http"), std::string::npos) << body;
  EXPECT_EQ(body.find("<script"), std::string::npos) << body;
  // Host names must still be recoverable from the rewritten body for both defused links.
  EXPECT_EQ(ExtractHostNames(body, TTldList("com\r\norg\r\n")),
            (std::vector<std::string>{"example.com", "example.org"}));
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// The process-wide definitions come from secure.ini of the program folder, read on first use.
TEST(DoModifyHTMLBodyWithSecureIni, ReadsTheProgramFoldersFileOnce) {
  // Gives the test a program folder to write secure.ini into.
  test::ScopedFolders folders;
  test::writeFile(folders.programFolder() + "secure.ini", "[default]\r\nbad=good\r\n");
  std::string body = "a BAD word";
  // This first call loads the definitions, and "BAD" matches "bad" regardless of case.
  EXPECT_TRUE(DoModifyHTMLBody(body, 1, false));
  EXPECT_EQ(body, "a good word");
  // Rewriting the file after the first load has no effect: the next call still applies bad=good
  // and not word=thing.
  test::writeFile(folders.programFolder() + "secure.ini", "[default]\r\nword=thing\r\n");
  body = "a bad word";
  EXPECT_TRUE(DoModifyHTMLBody(body, 1, false));
  EXPECT_EQ(body, "a good word");  // a change of the file counts from the next start
  body = "bad";
  // Mode 7 is rejected before any replacement, so "bad" stays and the result is false.
  EXPECT_FALSE(DoModifyHTMLBody(body, 7, false));
}

}  // namespace
}  // namespace vel
