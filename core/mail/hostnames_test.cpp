/*
 * Checks host-name extraction against a small fixed domain list in a table of cases, checks how
 * TTldList reads its lines and lengths, checks that many dots don't make extraction slow, and
 * checks that the shipped tld.txt is copied into a fresh data folder on first load.
 */
#include "core/mail/hostnames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/base/folders.h"

namespace vel {
namespace {

using Names = std::vector<std::string>;

const TTldList& smallList() {
  // Upper-case names and CR LF lines check that the list is lower-cased; "INFO" is the longest
  // entry, so the matchAt window is 4 bytes.
  static const TTldList list("COM\r\nORG\r\nNET\r\nUK\r\nCO\r\nINFO\r\nDE\r\n");
  return list;
}

// In "example.co.uk", "co" is followed by '.', which is no delimiter, so only the dot before "uk"
// matches, and the walk back yields "co.uk". In "..com" the label before "com" would start right
// at its dot, so it is skipped.
TEST(ExtractHostNames, Table) {
  struct Case {
    const char* name;
    std::string text;
    Names names;
  };
  const Case cases[] = {
      {"link and address",
       "see http://www.example.com/path or mail me@example.org now",
       {"example.com", "example.org"}},
      {"upper case", "EXAMPLE.COM", {"example.com"}},
      {"last label only", "a.b.example.com and www.example.com", {"example.com"}},
      {"country code", "example.co.uk", {"co.uk"}},
      {"unknown domain", "example.local", {}},
      {"defused link", "####***www.example.net/x", {"example.net"}},
      {"defused https", "#####***www.example.info/x", {"example.info"}},
      {"defused scheme only", "####s://host.example.de", {"example.de"}},
      {"no dot", "nothing here", {}},
      {"longest domain followed by letters", "example.infox", {"example.info"}},
      {"shorter domain needs a delimiter", "example.comx", {}},
      {"co before com", "a.co and b.com", {"a.co", "b.com"}},
      {"delimiters end names",
       "(x.de) \"y.de\" [z.de] a%b.de q?r.org",
       {"b.de", "r.org", "x.de", "y.de", "z.de"}},
      {"dash and digits belong to names", "my-host1.example.com", {"example.com"}},
      {"label with dash", "my-host1.com", {"my-host1.com"}},
      {"no label before the domain", "..com @.com", {}},
      {"duplicates once", "a.com A.COM a.com", {"a.com"}},
      {"8-bit bytes are delimiters", "\xE4x.com", {"x.com"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractHostNames(c.text, smallList()), c.names) << c.name;
  }
}

TEST(ExtractHostNames, ExtendedListFindsMore) {
  const TTldList extended("com\r\nlocal\r\n");
  EXPECT_EQ(ExtractHostNames("example.local", extended), Names{"example.local"});
  EXPECT_TRUE(ExtractHostNames("example.local", TTldList()).empty());
}

TEST(ExtractHostNames, LinearOnManyDots) {
  std::string text;
  // 200000 names followed by 500000 dots: each dot walks back only to the dot before it, so the
  // run of dots costs linear time and adds no names.
  for (int i = 0; i < 200000; ++i) text += "a.co ";
  text += std::string(500000, '.');
  EXPECT_EQ(ExtractHostNames(text, smallList()), Names{"a.co"});
}

TEST(TTldList, LinesAndLengths) {
  // Blanks and case are dropped, the empty line is skipped and all three line ends are split;
  // "xn--p1ai" is 8 bytes, which sets maxLength.
  const TTldList list("  Com \r\n\r\nmuseum\nxn--p1ai\r");
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.maxLength(), 8u);
  EXPECT_EQ(list.matchAt("com/"), 3u);
  EXPECT_EQ(list.matchAt("COM"), 3u);
  EXPECT_EQ(list.matchAt("comx"), 0u);
  EXPECT_EQ(list.matchAt("org"), 0u);
}

// The shipped list comes from the public suffix list at build time and is copied into the
// data folder on first use.
TEST(LoadTLDList, CopiesTheShippedListIntoTheDataFolder) {
  // The shipped tld.txt is looked for in the "bin" folder two levels above the test binary folder.
  const std::filesystem::path bin =
      std::filesystem::path(VEL_TEST_BINARY_DIR).parent_path().parent_path() / "bin";
  ASSERT_TRUE(std::filesystem::exists(bin / "tld.txt")) << bin;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vel-tld-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ResetFolderCaches();
  SetProgramFileName((bin / "velmorant.so").string());

  const TTldList& list = LoadTLDList();
  EXPECT_GT(list.size(), 250u);
  EXPECT_TRUE(std::filesystem::exists(GetDataFolder() + "tld.txt"));
  // The same address on a second call shows that the list is loaded only once.
  EXPECT_EQ(&list, &LoadTLDList());
  EXPECT_EQ(ExtractHostNames("visit www.example.com and shop.example.co.uk"),
            (Names{"co.uk", "example.com"}));
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vel
