#include "core/base/atomicfile.h"

#include <gtest/gtest.h>

#include "core/base/testutil.h"

namespace vel {
namespace {

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  test::TempDir dir;
  std::string name = dir.file("a.txt");
  WriteFileAtomic(name, "one");
  WriteFileAtomic(name, "two\r\n");
  EXPECT_EQ(*ReadWholeFile(name), "two\r\n");
  EXPECT_EQ(ListFolder(dir.path(), "*").size(), 1u);
}

TEST(AtomicFile, FailureKeepsOldFile) {
  test::TempDir dir;
  EXPECT_THROW(WriteFileAtomic(dir.file("no/dir/x"), "x"), EFileError);
  EXPECT_FALSE(TryWriteFileAtomic(dir.file("no/dir/x"), "x"));
  std::string name = dir.file("keep");
  WriteFileAtomic(name, "old");
  {
    AtomicFileWriter w(name);
    w.write("new");
  }  // no commit
  EXPECT_EQ(*ReadWholeFile(name), "old");
}

TEST(AtomicFile, ReadWholeFileBounds) {
  test::TempDir dir;
  test::writeFile(dir.file("f"), std::string(100, 'x'));
  EXPECT_EQ(ReadWholeFile(dir.file("f"), 100)->size(), 100u);
  EXPECT_FALSE(ReadWholeFile(dir.file("f"), 99));
  EXPECT_FALSE(ReadWholeFile(dir.file("missing")));
  EXPECT_FALSE(ReadWholeFile(dir.path()));  // a folder
}

}  // namespace
}  // namespace vel
