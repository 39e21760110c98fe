#include "core/base/atomicfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base/fileservice.h"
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

// Every step of a whole-file write can fail (a full disk, a failing device, a folder
// that may not be written): the error names the file and the cause, the old file stays
// whole and no temporary file is left behind. Injected, so that it holds when run as root.
TEST(AtomicFile, EachFailedStepKeepsTheOldFileAndNamesTheCause) {
  using FS = FailingFileService;
  struct Case {
    const char* name;
    unsigned op;
    int error;
    const char* prefix;
  };
  const Case cases[] = {
      {"create", FS::kCreateTemp, EACCES, "Can't create "},
      {"write", FS::kWrite, ENOSPC, "Can't write "},
      {"sync", FS::kSync, EIO, "Can't write "},
      {"close", FS::kClose, EIO, "Can't write "},
      {"rename", FS::kRename, EACCES, "Can't replace "},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string name = dir.file("user.ini");
    WriteFileAtomic(name, "old");
    FS failing(c.op, c.error, "user.ini");
    ScopedFileService use(failing);
    try {
      WriteFileAtomic(name, "new");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.what(), c.prefix + name + ": " + std::strerror(c.error)) << c.name;
      EXPECT_EQ(e.error(), c.error) << c.name;
    }
    EXPECT_FALSE(TryWriteFileAtomic(name, "new")) << c.name;
    EXPECT_EQ(*ReadWholeFile(name), "old") << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.name;
    // Other files are not touched by the failure.
    WriteFileAtomic(dir.file("other.ini"), "x");
    EXPECT_EQ(*ReadWholeFile(dir.file("other.ini")), "x") << c.name;
  }
}

// The new file gets the permissions of a plain create: the umask applies, nothing more.
TEST(AtomicFile, NewFileFollowsTheUmask) {
  test::TempDir dir;
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    const mode_t old = ::umask(mask);
    WriteFileAtomic(dir.file("f"), "x");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
}

// A copy lands whole with the source's permissions, or not at all: after a failed step no
// file is left at the target, the source is as it was and errno names the cause. An
// existing target is never touched. Failures are injected, so that this holds as root too.
TEST(CopyNewFile, CopiesWholeOrLeavesNothing) {
  using FS = FailingFileService;
  test::TempDir dir;
  const std::string from = dir.file("from.dat");
  const std::string to = dir.file("to.dat");
  const std::string content(200000, 'r');  // more than one read
  test::writeFile(from, content);
  ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
  ASSERT_TRUE(CopyNewFile(from, to));
  EXPECT_TRUE(test::readFile(to) == content);
  struct stat st {};
  ASSERT_EQ(::stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  test::writeFile(to, "mine");
  EXPECT_FALSE(CopyNewFile(from, to));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(*ReadWholeFile(to), "mine");
  ASSERT_TRUE(DeleteFile(to));

  struct Case {
    const char* name;
    unsigned op;
    int error;
    const char* pathPart;
    std::string source;
  };
  const Case cases[] = {
      {"missing source", 0, ENOENT, "", dir.file("missing")},
      {"a folder as source", 0, EINVAL, "", dir.path()},
      {"open source", FS::kOpen, EACCES, "from.dat", from},
      {"read", FS::kRead, EIO, "from.dat", from},
      {"create target", FS::kOpen, EACCES, "to.dat", from},
      {"write", FS::kWrite, ENOSPC, "to.dat", from},
      {"close after the data", FS::kClose, EIO, "to.dat", from},
  };
  for (const Case& c : cases) {
    FS failing(c.op, c.error, c.pathPart);
    ScopedFileService use(failing);
    errno = 0;
    EXPECT_FALSE(CopyNewFile(c.source, to)) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_FALSE(std::filesystem::exists(to)) << c.name;
    EXPECT_TRUE(test::readFile(from) == content) << c.name;
  }
}

}  // namespace
}  // namespace vel
