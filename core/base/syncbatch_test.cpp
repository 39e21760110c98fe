#include "core/base/syncbatch.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

// A sync that fails (the folder cannot be opened, the device fails) is reported, the files
// stay in place and nothing more is owed; one still owed when the batch ends is logged.
// Injected, so that it holds as root too.
TEST(SyncBatch, FailedSyncIsReportedAndLoggedAtTheEnd) {
  using FS = FailingFileService;
  struct Case {
    const char* name;
    unsigned op;
    int error;
  };
  for (const Case c :
       {Case{"open of the folder", FS::kOpen, EACCES}, Case{"sync", FS::kSync, EIO}}) {
    test::TempDir dir;
    const std::string folder = dir.file("learned/");
    ASSERT_TRUE(ForceDirectories(folder));
    StartLogger(dir.file("logs"));
    {
      FS failing(c.op, c.error, "learned");
      ScopedFileService use(failing);
      TSyncBatch batch;
      WriteFileAtomic(folder + "f1", "one", &batch);
      EXPECT_FALSE(batch.Sync()) << c.name;
      EXPECT_EQ(batch.Owed(), 0) << c.name;
      EXPECT_TRUE(batch.Sync()) << c.name << ": nothing owed";
      EXPECT_EQ(test::readFile(folder + "f1"), "one") << c.name;
      WriteFileAtomic(folder + "f2", "two", &batch);
      EXPECT_EQ(failing.failures(), 1) << c.name;
    }
    StopLogger();
    std::string log;
    for (const auto& n : ListFolder(dir.file("logs/"), "*.txt"))
      log += test::readFile(dir.file("logs/") + n);
    EXPECT_NE(log.find(" TSyncBatch: sync failed in " + folder + "\r\n"), std::string::npos)
        << c.name << "\n"
        << log;
  }
}

}  // namespace
}  // namespace vel
