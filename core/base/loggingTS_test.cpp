/*
 * Tests the thread-safe string queue, the day-file logger and the debugging flags kept in an ini
 * section. The queue tests check FIFO order with integer objects attached, lookup without regard
 * to case, and that LockList holds the queue's lock for its own thread while other threads wait
 * until the holder lets go, on every way out. The logger tests either drive a TLogger by hand with
 * Flush or run the global logger through StartLogger and StopLogger, under a fake clock and in a
 * temporary folder. TearDown stops the global logger after each test.
 */
#include "core/base/loggingTS.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/inifiles.h"
#include "core/base/pathutil.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

TEST(StringQueue, FifoWithObjectsAndCaseInsensitiveIndex) {
  TThreadSafeStringQueue q;
  EXPECT_TRUE(q.IsEmpty());
  // An empty queue gives an empty string from Pop and 0 from FirstObject; neither fails.
  EXPECT_EQ(q.Pop(), "");
  EXPECT_EQ(q.FirstObject(), 0);
  q.Push("Alpha", 7);
  q.Push("beta");
  q.Push("ALPHA", 9);
  EXPECT_EQ(q.Count(), 3);
  // "Alpha" and "ALPHA" are both kept, and IndexOf finds the first of them, at 0.
  EXPECT_EQ(q.IndexOf("alpha"), 0);
  EXPECT_EQ(q.IndexOf("BETA"), 1);
  EXPECT_EQ(q.IndexOf("gamma"), -1);
  EXPECT_EQ(q.FirstObject(), 7);
  EXPECT_EQ(q.Pop(), "Alpha");
  // FirstObject reads the new head, "beta", which was pushed without an object and so gives 0.
  EXPECT_EQ(q.FirstObject(), 0);
  EXPECT_EQ(q.Pop(), "beta");
  TQueueEntry e;
  // PopEntry hands back the text together with its object, and returns false once the queue is
  // empty.
  ASSERT_TRUE(q.PopEntry(e));
  EXPECT_EQ(e.Object, 9);
  EXPECT_FALSE(q.PopEntry(e));
}

TEST(StringQueue, LockListIsReentrantAndBlocksOthers) {
  TThreadSafeStringQueue q;
  // The holder keeps the lock until Unlock or its destruction, and push_back through it goes
  // straight into the queue's list.
  LockedQueueList list = q.LockList();
  list->push_back({"held", 1});
  q.Push("same thread");  // re-entrant
  std::atomic<bool> pushed{false};
  std::thread other([&] {
    q.Push("other");
    pushed = true;
  });
  // 20 ms gives the other thread time to reach the lock; pushed still being false shows that it
  // waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(pushed.load());
  list.Unlock();
  // The join must come after Unlock, or the other thread would stay blocked for good.
  other.join();
  // "held", "same thread" and "other" make 3.
  EXPECT_EQ(q.Count(), 3);
}

// True when another thread gets the queue's lock within a few seconds.
bool otherThreadGetsTheLock(TThreadSafeStringQueue& q) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    q.Push("other");
    done = true;
  });
  // Polls at most 5000 times at 1 ms, about five seconds, so a lock still held fails the check
  // instead of spinning forever.
  for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool got = done.load();
  other.join();  // a lock that is never given back hangs here
  return got;
}

TEST(StringQueue, TheLockListHolderGivesTheLockBackOnEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(TThreadSafeStringQueue&)> use;
  };
  const Case cases[] = {
      {"end of scope",
       [](TThreadSafeStringQueue& q) {
         // The temporary holder dies at the end of this statement.
         q.LockList()->push_back({"a", 0});
       }},
      {"exception",
       [](TThreadSafeStringQueue& q) {
         try {
           LockedQueueList list = q.LockList();
           list->push_back({"a", 0});
           // Unwinding destroys list before the handler runs, so the lock must be free after the
           // catch.
           throw std::runtime_error("failed while holding the list");
         } catch (const std::runtime_error&) {
         }
       }},
      {"Unlock, then end of scope",
       [](TThreadSafeStringQueue& q) {
         LockedQueueList list = q.LockList();
         list->push_back({"a", 0});
         list.Unlock();
         EXPECT_FALSE(list.Locked());
         // After Unlock the holder throws std::logic_error on access instead of reaching the list
         // without the lock.
         EXPECT_THROW(list->push_back({"late", 0}), std::logic_error);
         list.Unlock();  // a second Unlock does nothing
       }},
      {"moved holder",
       [](TThreadSafeStringQueue& q) {
         LockedQueueList first = q.LockList();
         // Both holders are destroyed at the end of scope; the lock must end up free, and the
         // entry pushed through the second must be kept.
         LockedQueueList second = std::move(first);
         second->push_back({"a", 0});
       }},
  };
  for (const Case& c : cases) {
    TThreadSafeStringQueue q;
    c.use(q);
    EXPECT_TRUE(otherThreadGetsTheLock(q)) << c.name;
    // Each case pushed "a" before the other thread pushed "other", so "a" is at the front and the
    // count is 2.
    EXPECT_EQ(q.Snapshot().front().Text, "a") << c.name;
    EXPECT_EQ(q.Count(), 2) << c.name;
  }
}

TEST(StringQueue, ConcurrentPushersLoseNothing) {
  TThreadSafeStringQueue q;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&q] {
      // 4 threads of 1000 pushes each; a lost push would leave fewer than 4000.
      for (int i = 0; i < 1000; ++i) q.Push("x", i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(q.Count(), 4000);
}

class LoggerTest : public ::testing::Test {
 protected:
  // Stops the global logger so that its thread does not keep running into the next test.
  void TearDown() override { StopLogger(); }
  test::TempDir dir;
};

TEST_F(LoggerTest, LogBeforeStartDoesNothing) {
  // Makes sure no earlier test left the global logger running.
  StopLogger();
  EXPECT_FALSE(LoggerRunning());
  // With no logger running, neither Log nor FlushLogger may raise anything.
  Log("nobody hears this");
  FlushLogger();
}

TEST_F(LoggerTest, LinesKeepQueueOrderAndQueueTime) {
  FakeClock fake(EncodeDateTime(2024, 5, 6, 23, 59, 59, 0));
  ScopedClock use(fake);
  TLogger logger;  // not started: Flush by hand
  logger.Log("first");
  // 3000 ms later the clock reads 00:00:02 on the next day.
  fake.advanceMs(3000);  // now past midnight
  logger.Log("second");
  // Without a folder the flush keeps both lines queued instead of dropping them.
  logger.Flush();  // folder not set yet: lines stay queued
  EXPECT_EQ(logger.QueuedLines(), 2);
  logger.SetFolder(dir.path());
  // Both lines go into the file named for the day of the flush, 20240507.txt, but each carries the
  // time at which Log queued it, so the first reads 23:59:59; each line ends in CRLF.
  logger.Flush();
  // Written to the file of the day of writing, each line with its queue time.
  EXPECT_EQ(test::readFile(dir.file("20240507.txt")), "23:59:59 first\r\n00:00:02 second\r\n");
  EXPECT_FALSE(FileExists(dir.file("20240506.txt")));
}

TEST_F(LoggerTest, NoLinesNoFile) {
  TLogger logger;
  logger.SetFolder(dir.path());
  logger.Flush();
  // A flush with nothing queued creates no file, not even an empty one.
  EXPECT_TRUE(ListFolder(dir.path(), "*").empty());
}

TEST_F(LoggerTest, StopFlushesEveryQueuedLine) {
  // The folder is given without a trailing '/' and does not exist yet; the logger creates it.
  StartLogger(dir.path() + "logs");
  ASSERT_TRUE(LoggerRunning());
  StartLogger(dir.path() + "elsewhere");  // a second start does nothing
  for (int i = 0; i < 100; ++i) Log("line " + std::to_string(i));
  StopLogger();
  EXPECT_FALSE(LoggerRunning());
  std::vector<std::string> files = ListFolder(dir.path() + "logs/", "*.txt");
  ASSERT_EQ(files.size(), 1u);
  std::string text = test::readFile(dir.path() + "logs/" + files[0]);
  EXPECT_NE(text.find(" line 0\r\n"), std::string::npos);
  EXPECT_NE(text.find(" line 99\r\n"), std::string::npos);
  // The second StartLogger created no folder of its own.
  EXPECT_FALSE(DirectoryExists(dir.path() + "elsewhere"));
  Log("after stop");  // does nothing, raises nothing
}

TEST_F(LoggerTest, RunningLoggerDoesNotMoveAFakeClock) {
  FakeClock fake;
  ScopedClock use(fake);
  TDateTime start = Now();
  StartLogger(dir.path());
  for (int i = 0; i < 3; ++i) {
    Log("tick");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopLogger();
  // Neither the logger's thread nor its writes may advance the installed fake clock.
  EXPECT_EQ(Now(), start);
}

// The logger's thread outlives any test's file service; a service that fails every write
// must neither lose the log nor be called after the test destroyed it.
TEST_F(LoggerTest, WritesThroughTheSystemsFilesWhateverATestInstalled) {
  TLogger logger;
  logger.SetFolder(dir.path());
  FailingFileService failing(~0u, EIO);
  {
    ScopedFileService use(failing);
    logger.Log("kept");
    logger.Flush();
  }
  // No failures counted shows that the logger never wrote through the service the test installed.
  EXPECT_EQ(failing.failures(), 0);
  std::vector<std::string> files = ListFolder(dir.path(), "*.txt");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(test::readFile(dir.file(files[0])).find(" kept\r\n"), std::string::npos);
}

TEST_F(LoggerTest, UnwritableFolderLosesLinesQuietly) {
  TLogger logger;
  // "missing/" does not exist and Flush does not create it.
  logger.SetFolder(dir.path() + "missing/");
  logger.Log("lost");
  logger.Flush();
  // The line is dropped rather than kept queued, and nothing is raised.
  EXPECT_EQ(logger.QueuedLines(), 0);
}

TEST(DebugFlags, ReadMatchesNamesWithoutCaseAndIgnoresValues) {
  TMemIniFile ini;
  // Only key names count, matched without regard to case; the values are ignored, and a name that
  // is not in the table sets no bit.
  ini.SetText("[debugging]\r\nworker dnsbl=whatever\r\nDAILY JOBS=\r\nno such thing=1\r\n");
  EXPECT_EQ(ReadDebugFlags(ini), dbgWorkerDNSBL | dbgDailyJobs);
  TMemIniFile empty;
  // A file without a debugging section gives no flags.
  EXPECT_EQ(ReadDebugFlags(empty), 0u);
}

TEST(DebugFlags, TableHasTheNamesInBitOrder) {
  // The name at index i belongs to bit 1 << i; index 20, at bit 20, is the last.
  EXPECT_STREQ(DebugCategoryNames[0], "Worker DNSBL");
  EXPECT_STREQ(DebugCategoryNames[15], "Dialog ChechDNSBLS");
  EXPECT_STREQ(DebugCategoryNames[20], "Outlook Folder Mngmnt.");
  for (const char* n : DebugCategoryNames) EXPECT_LE(std::string(n).size(), 23u) << n;
  EXPECT_EQ(static_cast<uint32_t>(dbgOutlookFolderMngmnt), 1u << 20);
}

TEST(DebugFlags, SaveAndFillRoundTrip) {
  TMemIniFile ini;
  // Each chosen name is written as a key with the name itself as its value.
  SaveDebugList(ini, {"Duplicates", "GUI Interaction"});
  EXPECT_EQ(ini.ReadString("debugging", "Duplicates", ""), "Duplicates");
  auto items = FillDebugList(ini);
  // FillDebugList gives all 21 names in bit order, each paired with whether it is saved; 5 and 19
  // are the two saved names.
  ASSERT_EQ(items.size(), 21u);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].second, i == 5 || i == 19) << items[i].first;
  // Saving an empty list removes the section rather than leaving it empty.
  SaveDebugList(ini, {});
  EXPECT_FALSE(ini.SectionExists("debugging"));
}

TEST(DebugFlags, DebugOnTestsTheGlobalSet) {
  // DebugFlags is a process-wide atomic; it is put back so that other tests see its old value.
  uint32_t saved = DebugFlags.load();
  DebugFlags = dbgWorkerBLAST;
  EXPECT_TRUE(DebugOn(dbgWorkerBLAST));
  EXPECT_FALSE(DebugOn(dbgWorkerDNSBL));
  DebugFlags = saved;
}

}  // namespace
}  // namespace vel
