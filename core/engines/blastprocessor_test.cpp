/*
 * Drives the BLAST thread's steps one at a time (AddJob, RunOneJob, RunOneJobUnsynced,
 * SyncLearned, DailyCheck, DailyWork) in a temporary data folder under a fake clock. Each test
 * then checks the learning folders, blast.dat, user.ini and the texts a recording sink received.
 * Counting and failing file services replace the real one where syncs matter. One test runs the
 * real thread through the global BlastThread and StopBlastThread. The kill test lets a child
 * process learn, kills it after several delays, and checks that every learning file it left loads
 * whole, in one of two known versions.
 */
#include "core/engines/blastprocessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/killtestutil.h"
#include "core/base/userinilock_testutil.h"
#include "core/engines/blastrater.h"
#include "core/engines/blasttestutil.h"
#include "core/engines/testchild/learntexts.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using blasttest::listNames;
using blasttest::TempFolder;

// Keeps every status text in call order. The mutex guards both vectors because the sink is also
// called from the BLAST thread when that thread runs on its own.
class RecordingStatus : public TBlastStatusSink {
 public:
  void PostStatus(const std::string& Text) override {
    std::lock_guard g(m_mutex);
    posted.push_back(Text);
  }
  void SetFixedStatus(const std::string& Text) override {
    std::lock_guard g(m_mutex);
    fixed.push_back(Text);
  }
  std::mutex m_mutex;
  std::vector<std::string> posted;
  std::vector<std::string> fixed;
};

// A fresh data folder (XDG_DATA_HOME) with a fake clock.
class BlastThreadTest : public ::testing::Test {
 protected:
  // XDG_DATA_HOME is pointed at the temporary root before ResetFolderCaches and GetDataFolder run,
  // so the data folder and its subfolders are made there and not in the real one. The old value is
  // kept for the destructor.
  BlastThreadTest() : m_clockGuard(m_clock) {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) m_oldXdg = old;
    ::setenv("XDG_DATA_HOME", m_dir.root().c_str(), 1);
    ResetFolderCaches();
    m_data = GetDataFolder();
    CreateDataFolders();
  }
  // Restores the environment and clears the folder caches again, so later tests do not see this
  // fixture's temporary data folder. An empty saved value means the variable is removed.
  ~BlastThreadTest() override {
    if (m_oldXdg.empty()) {
      ::unsetenv("XDG_DATA_HOME");
    } else {
      ::setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
    }
    ResetFolderCaches();
  }

  std::unique_ptr<TMemIniFile> userIni() {
    return std::make_unique<TMemIniFile>(m_data + kUserIni);
  }
  void writeIni(const std::string& text) { blasttest::writeFile(m_data + kUserIni, text); }
  std::string food() { return m_data + kFoodFolder; }
  std::string rotten() { return m_data + kRottenFolder; }

  // Declared before m_clockGuard so that it exists when the guard is built from it. The clock
  // stands still unless a test advances it, so Now() is the same instant throughout a test.
  FakeClock m_clock{EncodeDateTime(2024, 6, 1, 12, 0, 0, 0)};
  ScopedClock m_clockGuard;
  TempFolder m_dir;
  std::string m_oldXdg;
  std::string m_data;
  RecordingStatus m_status;
};

// Covers both length bounds (32 accepted, 33 refused), the empty id, letters outside the alphabet
// and path characters. The last id is built with an explicit length so that its NUL stays in the
// string.
TEST(BlastJobs, MessageIds) {
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"0", true},
      {"abc123xy", true},
      {std::string(32, 'a'), true},
      {std::string(33, 'a'), false},
      {"", false},
      {"z", false},  // never made by the id encoding
      {"ABC", false},
      {"../x", false},
      {"a/b", false},
      {"a.b", false},
      {"a b", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidMessageID(c.id), c.valid) << c.id;
}

// A spam job's file goes to the rotten folder and a ham job's file to food, named by the id after
// the code character. The job with the unknown code 'X' and the empty job are accepted by AddJob
// but learn nothing.
TEST_F(BlastThreadTest, LearningJobs) {
  TBlastThread thread(&m_status);
  ASSERT_TRUE(thread.AddJob("Aspam1", MakeBlastJobText("Subject: cheap pills", "buy pills now")));
  ASSERT_TRUE(thread.AddJob("Hham1", MakeBlastJobText("From: anna@example.org", "meeting notes")));
  ASSERT_TRUE(thread.AddJob("Hnosep", "Subject: notaheader meeting"));
  ASSERT_TRUE(thread.AddJob("Xwhatever", "ignored"));
  ASSERT_TRUE(thread.AddJob("", ""));
  EXPECT_EQ(thread.JobCount(), 5);
  while (thread.RunOneJob()) {
  }
  EXPECT_EQ(thread.JobCount(), 0);
  EXPECT_FALSE(thread.RunOneJob());

  EXPECT_EQ(listNames(rotten()), std::vector<std::string>{"spam1"});
  EXPECT_EQ(listNames(food()), (std::vector<std::string>{"ham1", "nosep"}));
  TSimpleBlast spam;
  ASSERT_TRUE(spam.LoadFromFile(rotten() + "spam1", true));
  EXPECT_EQ(spam.ID, "spam1");
  // Equal to Now() because the fake clock has not moved since the job ran.
  EXPECT_EQ(spam.Date, Now());
  EXPECT_EQ(spam.MessageCount, 1);
  // Header words carry the su: prefix from the Subject line and body words carry none, so pills
  // appears twice, once for each part.
  EXPECT_EQ(blasttest::wordMap(spam),
            (std::map<std::string, int32_t>{
                {"buy", 1}, {"now", 1}, {"pills", 1}, {"su:cheap", 1}, {"su:pills", 1}}));
  // Without the separator everything is body.
  TSimpleBlast nosep;
  ASSERT_TRUE(nosep.LoadFromFile(food() + "nosep", true));
  EXPECT_EQ(blasttest::wordMap(nosep),
            (std::map<std::string, int32_t>{{"Subject", 1}, {"meeting", 1}, {"notaheader", 1}}));
  // The staging files stay outside the learning folders and are gone afterwards.
  EXPECT_EQ(listNames(m_data + kLsfFolder), (std::vector<std::string>{"food", "rotten"}));
}

// Counts the syncs of whole file systems.
class SyncCounter : public FileService {
 public:
  int syncFileSystem(int fd) override {
    ++syncs;
    return FileService::syncFileSystem(fd);
  }
  std::atomic<int> syncs{0};
};

// The fake clock never advances, so kLearnSyncMs never elapses between jobs. The only sync is the
// one made when the queue runs empty after the third job.
TEST_F(BlastThreadTest, ARunOfJobsIsSyncedOnceWhenTheQueueRunsEmpty) {
  SyncCounter counter;
  ScopedFileService use(counter);
  TBlastThread thread(&m_status);
  for (const char* job : {"Aone", "Atwo", "Hthree"})
    ASSERT_TRUE(thread.AddJob(job, MakeBlastJobText("Subject: words", "more words")));
  while (thread.RunOneJob()) {
  }
  EXPECT_EQ(counter.syncs, 1);
}

// Each inner loop empties the queue, which would sync under RunOneJob. Here all three files stay
// owed until the single SyncLearned, and a second call with nothing owed returns true without
// syncing.
TEST_F(BlastThreadTest, UnsyncedJobsWaitForOneSyncOfTheWholeRun) {
  SyncCounter counter;
  ScopedFileService use(counter);
  TBlastThread thread(&m_status);
  // A caller feeding one job at a time: the queue runs empty after each.
  for (const char* job : {"Aone", "Atwo", "Hthree"}) {
    ASSERT_TRUE(thread.AddJob(job, MakeBlastJobText("Subject: words", "more words")));
    while (thread.RunOneJobUnsynced()) {
    }
  }
  EXPECT_EQ(counter.syncs, 0);
  // The files are already written before any sync; only their durability waits for it.
  EXPECT_EQ(listNames(rotten()), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(thread.SyncLearned());
  EXPECT_EQ(counter.syncs, 1);
  EXPECT_TRUE(thread.SyncLearned()) << "nothing owed";
  EXPECT_EQ(counter.syncs, 1);
}

// The failing service is installed only after the job ran, so the write succeeds and just the owed
// sync fails, once.
TEST_F(BlastThreadTest, AFailedSyncOfTheRunIsReported) {
  TBlastThread thread(&m_status);
  ASSERT_TRUE(thread.AddJob("Aone", MakeBlastJobText("Subject: words", "more words")));
  while (thread.RunOneJobUnsynced()) {
  }
  FailingFileService failing(FailingFileService::kSync, EIO);
  ScopedFileService use(failing);
  EXPECT_FALSE(thread.SyncLearned());
  EXPECT_EQ(failing.failures(), 1);
}

// The header part is 20 characters plus 20480 spaces, so the cut at 20480 falls inside the spaces
// and drops both the separator and the body. Only the words before the cut are learned, as body
// words without the su: prefix.
TEST_F(BlastThreadTest, JobTextIsCut) {
  TBlastThread thread(&m_status);
  // A header part longer than the cut loses the separator: all of it is body.
  const std::string text =
      MakeBlastJobText("Subject: headerword " + std::string(20480, ' '), "bodyword");
  ASSERT_TRUE(thread.AddJob("Hcut", text));
  thread.RunOneJob();
  TSimpleBlast cut;
  ASSERT_TRUE(cut.LoadFromFile(food() + "cut", true));
  EXPECT_EQ(blasttest::wordMap(cut),
            (std::map<std::string, int32_t>{{"Subject", 1}, {"headerword", 1}}));
}

// Learning jobs whose id would be a path, or is empty, are refused before queuing, so JobCount
// stays 0.
TEST_F(BlastThreadTest, MessageIdIsNeverAPath) {
  TBlastThread thread(&m_status);
  EXPECT_FALSE(thread.AddJob("A../../evil", "x"));
  EXPECT_FALSE(thread.AddJob("H", "x"));
  EXPECT_FALSE(thread.AddJob("Hx/y", "x"));
  EXPECT_EQ(thread.JobCount(), 0);
  // Deletion jobs never make a file name of the id.
  EXPECT_TRUE(thread.AddJob("-../x", ""));
  thread.RunOneJob();
  EXPECT_TRUE(listNames(rotten()).empty());
  EXPECT_TRUE(listNames(m_dir.root()).size() == 2u);  // "files" and "velmorant ol"
}

// m1 is learned as spam and as ham. The spam forget job '-' removes only rotten/m1, and the ham
// forget job '~' removes food/m2, which leaves food/m1.
TEST_F(BlastThreadTest, ForgetJobs) {
  TBlastThread thread(&m_status);
  thread.AddJob("Am1", "spam words here");
  thread.AddJob("Hm1", "ham words here");
  thread.AddJob("Hm2", "ham words here");
  while (thread.RunOneJob()) {
  }
  thread.AddJob("-m1", "");
  thread.AddJob("~m2", "");
  while (thread.RunOneJob()) {
  }
  EXPECT_TRUE(listNames(rotten()).empty());
  EXPECT_EQ(listNames(food()), std::vector<std::string>{"m1"});
}

// Terminate before the thread ever ran is enough for AddJob to refuse, and nothing is queued.
TEST_F(BlastThreadTest, AddJobOnStoppingThreadIsANoOp) {
  TBlastThread thread(&m_status);
  thread.Terminate();
  EXPECT_FALSE(thread.AddJob("Ham1", "text"));
  EXPECT_EQ(thread.JobCount(), 0);
}

TEST_F(BlastThreadTest, DailyWorkOnFreshIni) {
  blasttest::writeLearningFile(rotten() + "s1", "s1", Now() - 1, "cheap pills");
  blasttest::writeLearningFile(food() + "h1", "h1", Now() - 1, "meeting notes");
  blasttest::writeFile(m_data + kStatisticsFolder + "2024-05.ini", "[Spam]\r\ntotal=4\r\n");
  TBlastThread thread(&m_status);
  thread.DailyWork();

  auto ini = userIni();
  // TDateTime counts days, so 6.0 / 24 is six hours: the next maintenance is due at 18:00.
  EXPECT_DOUBLE_EQ(ini->ReadFloat("dailyruns", "blastrun", 0), Now() + 6.0 / 24);
  EXPECT_EQ(ini->ReadInteger("tsalb", "whichfirst", 99), 0);
  EXPECT_DOUBLE_EQ(ini->ReadFloat("dailyruns", "statistics", 0), Now());

  TSimpleBlast db;
  ASSERT_TRUE(db.LoadFromFile(m_data + kBlastDat, true));
  EXPECT_EQ(db.SpamMessages, 1);
  EXPECT_EQ(db.HamMessages, 1);
  EXPECT_EQ(db.Words.Count(), 4);
  // The merged file has the section name in lower case and ends with a blank line.
  EXPECT_EQ(blasttest::readFile(m_data + kStatisticsAlles), "[spam]\r\ntotal=4\r\n\r\n");
  // The fixed status is set for the rebuild and cleared with the empty text afterwards.
  EXPECT_EQ(m_status.fixed, (std::vector<std::string>{"Blast database update...", ""}));
  EXPECT_EQ(m_status.posted, std::vector<std::string>{"Updating statistics..."});

  // Run again at once: nothing is due.
  fs::remove(m_data + kBlastDat);
  thread.DailyWork();
  EXPECT_FALSE(fs::exists(m_data + kBlastDat));
  // Seven hours later the maintenance is due again, the statistics only the next day.
  m_clock.advanceMs(7 * 3600 * 1000);
  fs::remove(m_data + kStatisticsAlles);
  thread.DailyWork();
  EXPECT_TRUE(fs::exists(m_data + kBlastDat));
  // The statistics were stamped at 12:00 and it is now 19:00 on the same day, so they are not
  // merged again.
  EXPECT_FALSE(fs::exists(m_data + kStatisticsAlles));
  // whichfirst turns from 0 to 1 on the second maintenance.
  EXPECT_EQ(userIni()->ReadInteger("tsalb", "whichfirst", 99), 1);
}

// Its keys are written onto what another writer of user.ini saved meanwhile, and that
// writer's keys stay.
TEST_F(BlastThreadTest, DailyWorkWaitsForAnotherWriterOfUserIni) {
  // Combining and expiry are off. The rival writes user.ini while DailyWork runs, and both its key
  // and DailyWork's keys must survive.
  writeIni("[tsalb]\r\ncombinefiles=0\r\ndoexpire=0\r\n");
  TBlastThread thread(&m_status);
  test::RunBesideUserIniRival([&thread] { thread.DailyWork(); });
  EXPECT_TRUE(test::UserIniHasRivalKey());
  EXPECT_DOUBLE_EQ(userIni()->ReadFloat("dailyruns", "blastrun", 0), Now() + 6.0 / 24);
  EXPECT_EQ(userIni()->ReadInteger("tsalb", "whichfirst", 99), 0);
}

// With autocreatedaily=0, no statistics run is stamped or announced. blastrun still moves on, but
// no blast.dat appears.
TEST_F(BlastThreadTest, DailyWorkWithCombiningAndExpiryOff) {
  writeIni(
      "[tsalb]\r\ncombinefiles=0\r\ndoexpire=0\r\nwhichfirst=5\r\n[statistics]\r\nautocreatedaily="
      "0\r\n");
  blasttest::writeLearningFile(rotten() + "s1", "s1", Now() - 1, "cheap pills");
  TBlastThread thread(&m_status);
  thread.DailyWork();
  auto ini = userIni();
  EXPECT_GT(ini->ReadFloat("dailyruns", "blastrun", 0), Now());
  // whichfirst=5 becomes -4, just as 0 becomes 1 in the other runs: one minus the old value.
  EXPECT_EQ(ini->ReadInteger("tsalb", "whichfirst", 99), -4);
  EXPECT_FALSE(ini->ValueExists("dailyruns", "statistics"));
  EXPECT_FALSE(fs::exists(m_data + kBlastDat));  // no rebuild
  EXPECT_TRUE(m_status.posted.empty());
}

// expiredays=100 removes old (200 days), and combinedelay=30 lets s2 (40 days) be combined into s1
// (50 days). h2 (1 day) is too young and h1 has no partner, so food stays as it was.
TEST_F(BlastThreadTest, DailyWorkMaintainsBothFolders) {
  writeIni("[tsalb]\r\nminamount=0\r\nexpiredays=100\r\ncombinedelay=30\r\nwhichfirst=0\r\n");
  blasttest::writeLearningFile(rotten() + "old", "old", Now() - 200, "ancient words");
  blasttest::writeLearningFile(rotten() + "s1", "s1", Now() - 50, "cheap pills");
  blasttest::writeLearningFile(rotten() + "s2", "s2", Now() - 40, "cheap offer");
  blasttest::writeLearningFile(food() + "h1", "h1", Now() - 50, "meeting notes");
  blasttest::writeLearningFile(food() + "h2", "h2", Now() - 1, "lunch today");
  TBlastThread thread(&m_status);
  thread.DailyWork();
  EXPECT_EQ(listNames(rotten()), std::vector<std::string>{"s1"});  // old expired, s2 absorbed
  EXPECT_EQ(listNames(food()), (std::vector<std::string>{"h1", "h2"}));
  TSimpleBlast db;
  ASSERT_TRUE(db.LoadFromFile(m_data + kBlastDat, true));
  // s1 now holds two messages, so two spam and two ham remain after the expiry.
  EXPECT_EQ(db.SpamMessages, 2);
  EXPECT_EQ(db.HamMessages, 2);
  EXPECT_EQ(db.Words.IndexOf("ancient"), -1);
  EXPECT_EQ(userIni()->ReadInteger("tsalb", "whichfirst", 99), 1);
}

// The first call runs because NextDailyCheck starts at 0; user.ini being written shows that the
// daily work ran.
TEST_F(BlastThreadTest, DailyCheckOncePerHour) {
  TBlastThread thread(&m_status);
  EXPECT_EQ(thread.NextDailyCheck, 0);
  thread.DailyCheck();
  EXPECT_DOUBLE_EQ(thread.NextDailyCheck, Now() + 1.0 / 24);
  ASSERT_TRUE(fs::exists(m_data + kUserIni));
  fs::remove(m_data + kUserIni);
  thread.DailyCheck();  // within the hour: nothing
  EXPECT_FALSE(fs::exists(m_data + kUserIni));
  // One millisecond past the hour, so now is strictly past NextDailyCheck.
  m_clock.advanceMs(3600 * 1000 + 1);
  thread.DailyCheck();
  EXPECT_TRUE(fs::exists(m_data + kUserIni));
}

// The thread is published in the global, and the job is added through the global reference.
TEST_F(BlastThreadTest, ThreadRunsJobsThenMaintenanceAndStops) {
  auto thread = std::make_shared<TBlastThread>(&m_status);
  BlastThread.store(thread);
  ASSERT_TRUE(BlastThread.load()->AddJob("Hx1", "some words to learn"));
  thread->Resume();
  // The fake clock lets the ten minutes of jobs pass at once; then the maintenance runs.
  for (int i = 0; i < 2000 && !fs::exists(m_data + kBlastDat); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(fs::exists(food() + "x1"));
  EXPECT_TRUE(fs::exists(m_data + kBlastDat));

  // Clears BlastThread and joins the thread; the local shared_ptr keeps the object alive
  // afterwards.
  StopBlastThread(5000);
  EXPECT_EQ(BlastThread.load(), nullptr);
  EXPECT_TRUE(thread->Finished());
  // A producer that still holds the thread can call it safely; nothing is queued.
  EXPECT_FALSE(thread->AddJob("Hx2", "more"));
}

// A kill at any moment of a run of learning jobs leaves every learning file whole, in its
// old version or its new one, and the learner started again goes on where it was.
TEST(BlastKill, LearningFilesAreWholeAfterAKill) {
  // For each id, versions holds the word map of its text in round 0 and in round 1. Each text is
  // analysed the way a learning job is, split at the separator.
  TempFolder dir;
  const std::string learned = dir.root() + "velmorant ol/" + kFoodFolder;
  std::map<std::string, std::map<std::string, int32_t>> versions[2];
  for (int v = 0; v < 2; ++v) {
    for (int i = 0; i < killtest::kIds; ++i) {
      const std::string text = killtest::learnText(v, i);
      const std::size_t sep = text.find(kBlastJobSeparator);
      TSimpleBlast list;
      list.analysemessage(std::string_view(text).substr(0, sep),
                          std::string_view(text).substr(sep + kBlastJobSeparator.size()));
      versions[v][killtest::learnId(i)] = blasttest::wordMap(list);
    }
  }
  for (int delay : test::killDelaysMs()) {
    // The ready marker is removed so that each child is waited for anew until it finishes its
    // first round.
    fs::remove(dir.root() + "ready");
    test::KilledChild child({VEL_BLAST_LEARN_CHILD, dir.root()});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitUntil([&] { return fs::exists(dir.root() + "ready"); }))
        << "the learner did not finish its first round";
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    child.kill();

    // Each id must still have exactly one file, with none missing and none extra.
    std::vector<std::string> names = listNames(learned);
    EXPECT_EQ(names.size(), std::size_t(killtest::kIds)) << "after a kill at " << delay << " ms";
    for (const std::string& name : names) {
      SCOPED_TRACE(name + " after a kill at " + std::to_string(delay) + " ms");
      ASSERT_TRUE(versions[0].count(name)) << "a file that is no learning file";
      TSimpleBlast file;
      // Loading with words succeeds only for a complete file, and its words must match one whole
      // version, never a mix.
      ASSERT_TRUE(file.LoadFromFile(learned + name, true)) << "torn";
      EXPECT_EQ(file.ID, name);
      const auto words = blasttest::wordMap(file);
      EXPECT_TRUE(words == versions[0][name] || words == versions[1][name]) << "mixed words";
    }
  }
}

}  // namespace
}  // namespace vel
