#include "core/base/atomicfile.h"

#include <gtest/gtest.h>

#include "core/base/pathutil.h"
#include "core/base/syncbatch.h"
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

TEST(AtomicFile, TheTemporaryFileIsHiddenFromPatterns) {
  test::TempDir dir;
  AtomicFileWriter w(dir.file("2024-01.ini"));
  w.write("[Messages]\r\n");
  // A process killed here leaves it behind; the statistics merge takes "2*".
  EXPECT_TRUE(ListFolder(dir.path(), "2*").empty());
  EXPECT_EQ(w.tempName().rfind(dir.file(".2024-01.ini."), 0), 0u) << w.tempName();
}

TEST(AtomicFile, AppendAddsAtTheEndAndFailsWithTheCause) {
  test::TempDir dir;
  const std::string name = dir.file("pending.ent");
  AppendToFile(name, "A\r\n");
  AppendToFile(name, "B\r\n");
  EXPECT_EQ(*ReadWholeFile(name), "A\r\nB\r\n");
  try {
    AppendToFile(dir.path(), "C");
    ADD_FAILURE() << "appended to a folder";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
}

// Files of a batch are in place, whole, as soon as each is committed; the batch owes one
// sync for all of them. A temporary file may live in another folder and leaves nothing
// behind there.
TEST(AtomicFile, BatchedFilesAreInPlaceAndOweOneSync) {
  test::TempDir dir;
  ForceDirectories(dir.file("learned/"));
  TSyncBatch batch;
  for (int i = 0; i < 3; ++i) {
    AtomicFileWriter w(dir.file("learned/f" + std::to_string(i)), dir.path(), &batch);
    w.write("content " + std::to_string(i));
    w.commit();
    EXPECT_EQ(*ReadWholeFile(dir.file("learned/f" + std::to_string(i))),
              "content " + std::to_string(i));
  }
  WriteFileAtomic(dir.file("learned/f0"), "replaced", &batch);
  EXPECT_EQ(*ReadWholeFile(dir.file("learned/f0")), "replaced");
  EXPECT_EQ(batch.Owed(), 4);
  EXPECT_TRUE(batch.Sync());
  EXPECT_EQ(batch.Owed(), 0);
  EXPECT_TRUE(batch.Sync()) << "nothing owed";
  EXPECT_EQ(ListFolder(dir.path(), "*", ListKind::Both).size(), 1u) << "only the folder learned/";
  EXPECT_EQ(ListFolder(dir.file("learned/"), "*").size(), 3u);

  // A temporary folder that does not exist: nothing is written, nothing owed.
  EXPECT_THROW(AtomicFileWriter(dir.file("learned/f1"), dir.file("missing/"), &batch), EFileError);
  EXPECT_EQ(*ReadWholeFile(dir.file("learned/f1")), "content 1");
  EXPECT_EQ(batch.Owed(), 0);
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
