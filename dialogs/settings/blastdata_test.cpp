/*
 * Tests the BLAST page's data actions in a scratch data folder, learning messages through
 * TBlastThread jobs so the files lie where the thread puts them. The cases cover counts after a
 * rebuild, deletion that removes symbolic links without entering them, deletion that keeps and
 * counts what a failing file service won't remove, and the data lock from both sides.
 */
#include "dialogs/settings/blastdata.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/engines/blastlock.h"
#include "core/engines/blastprocessor.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

class BlastData : public ::testing::Test {
 protected:
  void SetUp() override { CreateDataFolders(); }
  std::string data() const { return folders.dataFolder(); }
  // Learns messages through the BLAST thread's own job, as the add-in does.
  void learn(const std::string& job, const std::string& body) {
    TBlastThread thread;
    ASSERT_TRUE(thread.AddJob(job, MakeBlastJobText("Subject: " + body, body)));
    thread.RunOneJob();
  }
  bool exists(const std::string& name) const { return fs::exists(data() + name); }

  test::ScopedFolders folders;
};

TEST_F(BlastData, BatchBuildsTheDatabaseFromTheLearnedMessages) {
  EXPECT_EQ(ReadBlastCounts(data()).Messages, 0);
  learn("Aspam1", "cheap pills now");
  learn("Aspam2", "cheap watches now");
  learn("Hham1", "meeting notes for monday");
  // A Wait that returns false gives up after the first failed try; the lock is free here, so the
  // rebuild must succeed.
  ASSERT_TRUE(RebuildBlastDatabase(data(), [] { return false; }));
  const TBlastCounts counts = ReadBlastCounts(data());
  // Three jobs were learned, and the two Aspam ones are expected to count as spam.
  EXPECT_EQ(counts.Messages, 3);
  EXPECT_EQ(counts.Spam, 2);
}

TEST_F(BlastData, DeleteAllRemovesLinksNotWhatTheyPointTo) {
  // The planted links point outside the data folder, and the files there must survive every case.
  const std::string outside = folders.dir().path() + "outside/";
  const struct {
    const char* what;
    std::function<void(const std::string& lsf)> plant;
  } cases[] = {
      {"a link to a folder among the learned messages",
       [&](const std::string& lsf) { fs::create_directory_symlink(outside, lsf + "rotten/x"); }},
      {"a link to a file",
       [&](const std::string& lsf) { fs::create_symlink(outside + "keep.txt", lsf + "food/y"); }},
      {"lsf/ itself a link",
       [&](const std::string& lsf) {
         fs::rename(lsf, data() + "lsf.old");
         fs::create_directory_symlink(outside, data() + "lsf");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round restores the outside files and learns again, since the previous round's deletion
    // emptied lsf/.
    test::writeFile(outside + "keep.txt", "keep");
    test::writeFile(outside + "rotten/deep", "keep");
    learn("Aspam1", "cheap pills now");
    ASSERT_TRUE(RebuildBlastDatabase(data(), [] { return false; }));
    c.plant(data() + kLsfFolder);

    ASSERT_TRUE(DeleteAllBlastData(data(), [] { return false; }));
    EXPECT_EQ(test::readFile(outside + "keep.txt"), "keep");
    EXPECT_EQ(test::readFile(outside + "rotten/deep"), "keep");
    // After deletion lsf is a real folder again, even where it was a link.
    EXPECT_FALSE(fs::is_symlink(data() + "lsf"));
    EXPECT_FALSE(exists(kBlastDat));
    EXPECT_FALSE(exists(std::string(kRottenFolder) + "spam1"));
    EXPECT_TRUE(fs::is_empty(data() + kRottenFolder));
    EXPECT_TRUE(fs::is_empty(data() + kFoodFolder));
    EXPECT_EQ(ReadBlastCounts(data()).Messages, 0);
  }
}

// What cannot be removed stays and is what the counts then show; the rest goes. The link
// case: lsf/ as a link that cannot be removed leaves everything behind it untouched.
TEST_F(BlastData, DeleteAllLeavesWhatCannotBeRemovedAndCountsIt) {
  learn("Aspam1", "cheap pills now");
  learn("Hham1", "meeting notes for monday");
  ASSERT_TRUE(RebuildBlastDatabase(data(), [] { return false; }));
  {
    // Only the removal of blast.dat fails, with EACCES, and exactly once.
    FailingFileService failing(FailingFileService::kRemove, EACCES, "blast.dat");
    ScopedFileService use(failing);
    // The action still reports success: a failed removal doesn't fail it.
    ASSERT_TRUE(DeleteAllBlastData(data(), [] { return false; }));
    EXPECT_EQ(failing.failures(), 1);
  }
  EXPECT_TRUE(exists(kBlastDat));
  // blast.dat stayed, so its counts still show the 2 learned messages.
  EXPECT_EQ(ReadBlastCounts(data()).Messages, 2);
  EXPECT_TRUE(fs::is_empty(data() + kRottenFolder));
  EXPECT_TRUE(fs::is_empty(data() + kFoodFolder));

  const std::string outside = folders.dir().path() + "outside/";
  test::writeFile(outside + "keep.txt", "keep");
  fs::remove_all(data() + "lsf");
  fs::create_directory_symlink(outside, data() + "lsf");
  {
    // The removal of the lsf link itself fails here, so the link and its target stay as they were.
    FailingFileService failing(FailingFileService::kRemove, EACCES, "lsf");
    ScopedFileService use(failing);
    ASSERT_TRUE(DeleteAllBlastData(data(), [] { return false; }));
  }
  EXPECT_TRUE(fs::is_symlink(data() + "lsf"));
  EXPECT_EQ(test::readFile(outside + "keep.txt"), "keep");
}

TEST_F(BlastData, ActionsWaitWhileTheBlastThreadHoldsTheData) {
  learn("Aspam1", "cheap pills now");
  ASSERT_TRUE(RebuildBlastDatabase(data(), [] { return false; }));
  auto holder = std::make_unique<TBlastDataLock>(data());
  // The test holds the lock as the BLAST thread would while it learns.
  ASSERT_TRUE(holder->TryLock());

  // Given up while held: nothing done.
  int waits = 0;
  // Returns true on the first two calls and false on the third, so the action gives up with waits
  // at 3.
  auto giveUpAfter3 = [&waits] { return ++waits < 3; };
  EXPECT_FALSE(DeleteAllBlastData(data(), giveUpAfter3));
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(exists(kBlastDat));
  EXPECT_TRUE(exists(std::string(kRottenFolder) + "spam1"));
  waits = 0;
  EXPECT_FALSE(RebuildBlastDatabase(data(), giveUpAfter3));

  // Released while waiting: done then.
  waits = 0;
  // The first Wait frees the lock and asks to keep trying; the next try succeeds, so Wait runs
  // just once.
  EXPECT_TRUE(DeleteAllBlastData(data(), [&] {
    ++waits;
    holder.reset();
    return true;
  }));
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(exists(kBlastDat));
}

TEST_F(BlastData, TheBlastThreadLearnsOnlyOnceTheSettingsLetGo) {
  auto settings = std::make_unique<TBlastDataLock>(data());
  ASSERT_TRUE(settings->TryLock());
  TBlastThread thread;
  ASSERT_TRUE(thread.AddJob("Aspam1", MakeBlastJobText("Subject: pills", "cheap pills")));
  std::atomic<bool> done{false};
  std::thread worker([&] {
    thread.RunOneJob();
    done = true;
  });
  // After 300 ms the job still hasn't run and rotten/ has no spam1: the thread waits for the lock
  // the settings hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_FALSE(exists(std::string(kRottenFolder) + "spam1"));
  // Releasing the lock lets the job finish; join waits for it before the file is checked.
  settings.reset();
  worker.join();
  EXPECT_TRUE(exists(std::string(kRottenFolder) + "spam1"));
}

}  // namespace
}  // namespace vel
