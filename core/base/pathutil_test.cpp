/*
 * Checks the name-splitting helpers on folders with dots and on double extensions, then mask
 * matching and sorted listing in a temporary folder.
 */
#include "core/base/pathutil.h"

#include <gtest/gtest.h>

#include "core/base/testutil.h"

namespace vel {
namespace {

TEST(PathUtil, NameParts) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExtractFilePath("/a/b.c"), "/a/");
  EXPECT_EQ(ExtractFilePath("b.c"), "");
  EXPECT_EQ(ExtractFileName("/a/b.c"), "b.c");
  EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
  // Only the last dot counts.
  EXPECT_EQ(ExtractFileExt("/a/b.tar.gz"), ".gz");
  EXPECT_EQ(ChangeFileExt("/a.d/b.ini", ".bak"), "/a.d/b.bak");
  EXPECT_EQ(ChangeFileExt("/a.d/b", ".bak"), "/a.d/b.bak");
  EXPECT_EQ(WindowsPathToPosix("lsf\\food\\"), "lsf/food/");
}

TEST(PathUtil, MasksAndSortedListing) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {{"a.txt", "*.*", true},   {"noext", "*.*", true},
                        {"A.TXT", "*.txt", true}, {"a.txt", "*.ini", false},
                        {"[x].ini", "[x].ini", true}, {"ab", "a?", true}};
  // "[x].ini" only matches itself because the brackets are escaped; '?' stands for exactly one
  // character.
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name;

  test::TempDir dir;
  for (const char* n : {"b.ini", "A.ini", "c.txt", "\xC4.ini"}) test::writeFile(dir.file(n), "");
  test::writeFile(dir.file("sub/x"), "");
  // Sorted without regard to case, so "A.ini" comes before "b.ini"; "c.txt" and the folder "sub"
  // are left out.
  EXPECT_EQ(ListFolder(dir.path(), "*.ini"), (std::vector<std::string>{"A.ini", "b.ini", "\xC4.ini"}));
  EXPECT_EQ(ListFolder(dir.path(), "*", ListKind::Folders), (std::vector<std::string>{"sub"}));
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(ListFolder(dir.file("missing"), "*").empty());
}

}  // namespace
}  // namespace vel
