#include "core/base/appendfile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

// Each append is in the file when Append returns (a kill then loses nothing), and the file is
// opened once: while it is open, a file service that refuses to open it does not matter.
TEST(AppendFile, EachAppendIsInTheFileAtOnceAndTheFileStaysOpen) {
  test::TempDir dir;
  const std::string name = dir.file("pending.ent");
  test::writeFile(name, "K0\r\n");
  AppendFile f(name);
  std::string expected = "K0\r\n";
  for (int i = 1; i <= 3; ++i) {
    const std::string line = "K" + std::to_string(i) + "\r\n";
    f.Append(line);
    expected += line;
    EXPECT_EQ(test::readFile(name), expected) << i;
  }
  FailingFileService noOpen(FailingFileService::kOpen, EACCES, "pending.ent");
  ScopedFileService use(noOpen);
  f.Append("K4\r\n");
  EXPECT_EQ(test::readFile(name), expected + "K4\r\n");
  EXPECT_EQ(noOpen.failures(), 0);
  f.Close();
  try {
    f.Append("K5\r\n");
    ADD_FAILURE() << "no error";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.what(), "Can't open " + name + ": " + std::strerror(EACCES));
  }
  EXPECT_EQ(test::readFile(name), expected + "K4\r\n");
}

// A failed write leaves no part of the line behind and closes the file; the next append
// opens it again and lands right after the old end.
TEST(AppendFile, AFailedWriteLeavesNoPartAndTheNextAppendOpensAgain) {
  test::TempDir dir;
  const std::string name = dir.file("checkjournal.ent");
  test::writeFile(name, "C\tK1\n");
  AppendFile f(name);
  {
    FailingFileService full(FailingFileService::kWrite, ENOSPC, "checkjournal.ent");
    ScopedFileService use(full);
    try {
      f.Append("R\tK2\t0\t-\n");
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.error(), ENOSPC);
    }
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(test::readFile(name), "C\tK1\n");
  f.Append("C\tK3\n");
  EXPECT_EQ(test::readFile(name), "C\tK1\nC\tK3\n");
}

// Whoever puts a new file in place closes the handle first; appends then go to the new file,
// and a missing file is created.
TEST(AppendFile, AfterCloseAppendsGoToTheFileNowInPlace) {
  test::TempDir dir;
  const std::string name = dir.file("pending.ent");
  AppendFile f(name);
  f.Append("A\r\n");
  EXPECT_EQ(test::readFile(name), "A\r\n");
  f.Close();
  WriteFileAtomic(name, "X\r\n");
  f.Append("B\r\n");
  EXPECT_EQ(test::readFile(name), "X\r\nB\r\n");
}

}  // namespace
}  // namespace vel
