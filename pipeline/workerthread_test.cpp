/*
 * Tests the worker that queues message keys, keeps them in pending.ent and forceadd.ent, steps
 * through its run modes, builds and releases its engines, and ends its thread. WorkerTest gives
 * each test a fresh data folder, a fake clock that moves only when the test advances it, and a
 * FakeCheck hook that records the keys the worker hands it. WorkerHostTest also registers a host
 * application object, so InitOLConnection can connect, and advances the worker with Step until a
 * wanted run mode is reached. The FakeCheck fields, the global Worker, the status texts and the
 * log folder are shared between the worker and the test. Tests that read the log call startLog
 * first; TearDown stops the logger and clears the flags and status again.
 */
#include "pipeline/workerthread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/killtestutil.h"
#include "core/base/pathutil.h"
#include "core/base/statusline.h"
#include "core/base/testutil.h"
#include "core/base/uniqueid.h"
#include "core/engines/blastbase.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/messagekey.h"
#include "pipeline/testchild/statisticskeys.h"

namespace vel {
namespace {

using namespace std::chrono_literals;

// Takes the place of the message check. It records each key checked and each key finished, can
// throw for one key, can return RetryLater to act as a failed save, and counts engine releases and
// old-spam runs.
struct FakeCheck : TMessageCheckHook {
  std::vector<std::string> keys;
  std::vector<std::string> finished;
  int released = 0;
  int oldSpamRuns = 0;
  // The key whose check throws std::runtime_error; CheckMessageItem compares each key with it.
  std::string throwFor;
  // Checks of this key fail to save this many times.
  std::string failSaveFor;
  int saveFailures = 0;
  // Checks of any key fail to save (a full store).
  bool failAllSaves = false;
  // Runs inside every check before its outcome is chosen, so a test can act on the worker in the
  // middle of a check (add keys, request a stop, read files), even for a key that then throws.
  std::function<void(TWorker&, const std::string&)> onCheck;

  // The order is fixed: record the key, run onCheck, throw, then the full-store case, then the
  // per-key count. For example, with failSaveFor "00A//S" and saveFailures 2, the first two checks
  // of 00A return RetryLater and the third returns Finished. Because onCheck runs first, it can
  // clear failAllSaves and let that same check succeed.
  CheckOutcome CheckMessageItem(TWorker& w, const std::string& key) override {
    keys.push_back(key);
    if (onCheck) onCheck(w, key);
    if (key == throwFor) throw std::runtime_error("check failed");
    if (failAllSaves) return CheckOutcome::RetryLater;
    if (key == failSaveFor && saveFailures > 0) {
      --saveFailures;
      return CheckOutcome::RetryLater;
    }
    return CheckOutcome::Finished;
  }
  CheckOutcome FinishMessageItem(TWorker&, const std::string& key, bool,
                                 const std::string& stamp) override {
    finished.push_back(key);
    // Only the stamp text "not saved" reports NotSaved; the journal test uses this to tell a check
    // cut short from a saved one.
    return stamp == "not saved" ? CheckOutcome::NotSaved : CheckOutcome::Finished;
  }
  void EnginesReleased(TWorker&) override { ++released; }
  // Counts only when a namespace is passed, so a release that has no connection adds nothing.
  void RemoveOldSpam(TWorker&, const std::shared_ptr<mailhost::NameSpace>& ns) override {
    if (ns) ++oldSpamRuns;
  }
};

// Fixture for a worker that runs without a host. Its members give each test its own folders, a
// fake clock and a fresh FakeCheck.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(data());
    // Set for every test and reset in TearDown, so the flag does not carry over into the next
    // test.
    DebugFlags = dbgWorkerBasics;
    // hasStatus searches every status text shown so far, so texts left by an earlier test could
    // satisfy it; they are cleared here and in TearDown.
    ClearStatus();
  }
  // The log writer's thread waits by the clock too, so tests that count fake time leave it
  // off.
  void startLog() { StartLogger(folders.dir().path() + "logs"); }
  void TearDown() override {
    StopLogger();
    DebugFlags = 0;
    ClearStatus();
  }
  std::string data() const { return folders.dataFolder(); }
  void userIni(const std::string& text) { test::writeFile(data() + kUserIni, text); }
  // The check hook is shared with the worker, so the test reads what the worker's checks recorded.
  // Workers made here are advanced only by the test's own calls such as Step.
  std::shared_ptr<TWorker> make() { return TWorker::Create(true, check, false); }
  std::string pendingFile() const { return test::readFile(data() + kPendingEnt); }
  std::string forceAddFile() const { return test::readFile(data() + kForceAddEnt); }
  // Flushes the logger first so that buffered lines are on disk. It creates the folder so the
  // directory iterator has something to open even when no log was started, then joins every file
  // in it.
  std::string log() {
    FlushLogger();
    std::filesystem::create_directories(folders.dir().path() + "logs");
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
      text += test::readFile(f.path().string());
    return text;
  }
  bool logged(const std::string& line) { return log().find(line) != std::string::npos; }
  static bool hasStatus(const std::string& text) {
    for (const auto& s : StatusTexts())
      if (s == text) return true;
    return false;
  }
  // The queued key texts, in queue order.
  static std::vector<std::string> keysOf(TWorker& w) {
    std::vector<std::string> out;
    for (const auto& e : w.PendingSnapshot()) out.push_back(e.Text);
    return out;
  }

  test::ScopedFolders folders;
  // The fake clock is declared before the ScopedClock that installs it. Members are destroyed in
  // reverse order, so the clock is uninstalled before the fake itself goes.
  FakeClock fake;
  ScopedClock scoped{fake};
  std::shared_ptr<FakeCheck> check = std::make_shared<FakeCheck>();
};

// A worker whose thread is driven by the test, connected to a host's Application.
class WorkerHostTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    // Registers the host's application object so that InitOLConnection finds it; the registration
    // is revoked in TearDown before the base TearDown runs.
    m_cookie = mailhost::RegisterActiveObject(mailhost::clsid::OutlookApplication, host.app());
  }
  void TearDown() override {
    mailhost::RevokeActiveObject(m_cookie);
    WorkerTest::TearDown();
  }
  // A worker already connected to the host's application; its run mode is still TRMNone until the
  // first Step.
  std::shared_ptr<TWorker> connected() {
    auto w = make();
    w->InitOLConnection();
    return w;
  }
  // Steps until the run mode is reached; false after max steps.
  static bool stepUntil(TWorker& w, TRunMode mode, int max = 20) {
    for (int i = 0; i < max; ++i) {
      w.Step();
      if (w.CurrentRunMode() == mode) return true;
    }
    return false;
  }

  mailhost::HostFixture host;
  uint32_t m_cookie = 0;
};

// ---------------------------------------------------------------- AddEntry and the files

TEST_F(WorkerTest, AddEntryQueuesOnceAndKeepsPlaceAndStamp) {
  auto w = make();
  w->AddEntry("00AA//S1", kStampNow);
  // The stamp that kStampNow gave the first key, from the fake clock at that moment.
  const int32_t stamp = w->PendingSnapshot()[0].Object;
  w->AddEntry("!\xB0" "00BB//S1", 1);
  fake.advanceMs(1000);
  // The lookup ignores case: "00aa//s" matches "00AA//S", so it is not queued again and neither
  // its place nor its stamp changes, although a second has passed.
  w->AddEntry("00aa//s1", kStampNow);  // already queued, other case
  auto q = w->PendingSnapshot();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].Text, "00AA//S1");
  EXPECT_EQ(q[0].Object, stamp) << "a key already queued keeps its stamp";
  EXPECT_EQ(q[1].Object, 1) << "a given stamp is stored as it is";
  EXPECT_EQ(w->CurrentRequest(), TRMInit) << "every AddEntry asks for a wake-up";
  w->FlushPendingFile();
  // Only the two distinct keys are on disk, each ending in CRLF, in the order they were added.
  EXPECT_EQ(pendingFile(), "00AA//S1\r\n!\xB0" "00BB//S1\r\n");
}

TEST_F(WorkerTest, AKeyIsOnDiskWhenAddEntryReturns) {
  auto w = make();
  for (int i = 0; i < 1000; ++i) {
    w->AddEntry("K" + std::to_string(i) + "//S", kStampNow);
    // Checked right after the first AddEntry returns: the key is already on disk, with no flush in
    // between.
    if (i == 0) {
      EXPECT_EQ(pendingFile(), "K0//S\r\n");
    }
  }
  w->AddEntry("k0//s", kStampNow);  // queued already: nothing is written
  const std::string text = pendingFile();
  // 1000 lines for 1000 distinct keys; the duplicate in another case added nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000);
  // The first 14 characters are the first two lines, seven characters each ("K0//S" plus CRLF).
  EXPECT_EQ(text.substr(0, 14), "K0//S\r\nK1//S\r\n");
  EXPECT_TRUE(text.ends_with("K999//S\r\n"));
}

// Mended: the rest of a key cut short is no key: it is dropped and told, not kept.
TEST_F(WorkerTest, ATornLastLineIsCompactedAwayBeforeTheNextAppend) {
  startLog();
  // The last line has no line end, so "K2//" counts as cut short and is not queued.
  test::writeFile(data() + kPendingEnt, "K1//S\r\nK2//");
  auto w = make();
  EXPECT_EQ(keysOf(*w), (std::vector<std::string>{"K1//S"}));
  // Creation rewrites the file from the queue, so the next append follows a whole line and does
  // not join onto the torn rest.
  EXPECT_EQ(pendingFile(), "K1//S\r\n") << "rewritten from the queue at creation";
  w->AddEntry("K3//S", kStampNow);
  EXPECT_EQ(pendingFile(), "K1//S\r\nK3//S\r\n");
  EXPECT_TRUE(logged("TWorker.Create: damaged file " + data() + kPendingEnt +
                     ": the last line cut short; skipped, 1 keys kept"))
      << log();
  // Cut between CR and LF: the key is whole.
  w.reset();
  // A file that ends in CR but not LF still holds a whole key, so both keys are read.
  test::writeFile(data() + kPendingEnt, "K1//S\r\nK2//S\r");
  EXPECT_EQ(keysOf(*make()), (std::vector<std::string>{"K1//S", "K2//S"}));
}

// Mended: a write of pending.ent that keeps failing (a full disk, here a folder in its place)
// is told once, again when its cause changes or a minute has passed, not at every try.
TEST_F(WorkerTest, AFailingPendingWriteIsToldOnceAMinute) {
  startLog();
  auto w = make();
  // A folder at the file's path makes every write of pending.ent fail.
  std::filesystem::create_directories(data() + kPendingEnt);
  w->AddEntry("K1//S", kStampNow);
  // Counts the lines that name the file; each search restarts after the end of the line just
  // found, so a line is counted only once.
  auto count = [&] {  // lines naming the file
    const std::string text = log();
    int n = 0;
    for (size_t at = text.find(kPendingEnt); at != std::string::npos;
         at = text.find(kPendingEnt, text.find('\n', at)))
      ++n;
    return n;
  };
  // Fifty flushes over five seconds of fake time, all of which fail.
  for (int i = 0; i < 50; ++i) {  // ten tries a second, as the waiting worker makes them
    fake.advanceMs(100);
    w->FlushPendingFile();
  }
  const int first = count();
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 2) << "the append's and the rewrite's cause, once each\n" << log();
  // A minute later the failure is logged once more, although it is flushed twice.
  fake.advanceMs(60000);
  w->FlushPendingFile();
  w->FlushPendingFile();
  EXPECT_EQ(count(), first + 1) << "again after a minute";
  // Written at last; a new failure is told at once.
  std::filesystem::remove(data() + kPendingEnt);
  w->FlushPendingFile();
  EXPECT_EQ(pendingFile(), "K1//S\r\n");
  // A new failure after a success is logged at once, with no minute's wait.
  std::filesystem::remove(data() + kPendingEnt);
  std::filesystem::create_directories(data() + kPendingEnt);
  w->AddEntry("K2//S", kStampNow);
  w->FlushPendingFile();
  EXPECT_GT(count(), first + 1) << log();
}

// pending.ent is kept open for the appends; its rewrite after a check puts a new file in
// place, and the next key is appended to that one (and read back by the next worker).
TEST_F(WorkerHostTest, KeysAddedAfterARewriteAreAppendedToTheNewFile) {
  userIni("[usermain]\r\nenabled=1\r\n");
  {
    auto w = connected();
    w->AddEntry("K1//S", kStampNow);
    w->AddEntry("K2//S", kStampNow);
    // Steps only until the first check is made, so K2 is still queued when the file is read.
    for (int i = 0; i < 20 && check->keys.empty(); ++i) w->Step();
    ASSERT_EQ(check->keys, std::vector<std::string>{"K1//S"});
    // The rewrite after K1's check has dropped K1 from the file.
    EXPECT_EQ(pendingFile(), "K2//S\r\n");
    // This append must reach the rewritten file, not the handle of the file it replaced.
    w->AddEntry("K3//S", kStampNow);
    EXPECT_EQ(pendingFile(), "K2//S\r\nK3//S\r\n");
  }
  // A new worker reads back what the first one left on disk.
  auto next = make();
  EXPECT_EQ(keysOf(*next), (std::vector<std::string>{"K2//S", "K3//S"}));
}

TEST_F(WorkerTest, AFailedAppendIsLoggedWithItsCauseAndWrittenLater) {
  startLog();
  std::filesystem::create_directories(data() + kPendingEnt);  // no file can be written there
  auto w = make();
  w->AddEntry("K1//S", kStampNow);
  // A failed write does not lose the key: it stays in the queue in memory.
  EXPECT_EQ(w->PendingCount(), 1) << "queued all the same";
  // The log line names the call, the file and the system's reason for the failure.
  EXPECT_TRUE(logged("TWorker.AddEntry Exception WriteFile: Can't open " + data() + kPendingEnt +
                     ": Is a directory"))
      << log();
  std::filesystem::remove(data() + kPendingEnt);
  // A later flush writes the key once the path can be written.
  w->FlushPendingFile();
  EXPECT_EQ(pendingFile(), "K1//S\r\n");
}

TEST_F(WorkerTest, PendingEntIsReadAtCreationInFileOrder) {
  // Lines: K1 with CRLF, K2 with only LF, an empty line, 5000 'A's, then "[K3". A bare LF still
  // ends a line, the empty line yields nothing, and the over-long line is dropped, which leaves
  // three keys.
  test::writeFile(data() + kPendingEnt, "K1//S\r\nK2//S\n\r\n" + std::string(5000, 'A') +
                                            "\r\n[K3\r\n");
  auto w = make();
  auto q = w->PendingSnapshot();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(keysOf(*w), (std::vector<std::string>{"K1//S", "K2//S", "[K3"}));
  // Keys read from the file carry stamp 0, not the time they were read.
  for (const auto& e : q) EXPECT_EQ(e.Object, 0);
  // Even with a 30-second check delay, stamp 0 makes the first reloaded key due at once.
  userIni("[extraoption]\r\ncheckdelay=30\r\n");
  w->Inihasbeenchanged();
  EXPECT_TRUE(w->FirstEntryDue()) << "reloaded keys are due at once";
}

TEST_F(WorkerTest, DamagedQueueFilesNameTheFileAndWhatWasKept) {
  using namespace std::string_literals;
  // Each case writes both queue files, then checks the keys queued, the number of forced changes,
  // the rewritten pending.ent and the exact "damaged file" lines that were logged.
  const struct Case {
    const char* name;
    std::string pending;
    std::string forceAdd;
    std::vector<std::string> keys;  // queued from pending.ent
    int forced;                      // queued from forceadd.ent
    std::vector<std::string> lines;  // logged
  } cases[] = {
      {"junk and NULs between keys",
       "00A//S\r\n\x01\x02\xFF\x1B[2J\r\n\0\0\0\000\r\n00B//S\r\n!\xB0\r\n"s,
       "",
       {"00A//S", "00B//S"},
       0,
       {": damaged file " + data() + kPendingEnt + ": 3 lines unreadable; skipped, 2 keys kept"}},
      {"a key far too long",
       std::string(5000, 'A') + "\r\n[00C\r\n",
       "",
       {"[00C"},
       0,
       {": damaged file " + data() + kPendingEnt + ": 1 lines unreadable; skipped, 1 keys kept"}},
      {"a key cut short after junk",
       "00A//S\r\n\x01\r\n00B//"s,
       "",
       {"00A//S"},
       0,
       {": damaged file " + data() + kPendingEnt +
        ": 1 lines unreadable, the last line cut short; skipped, 1 keys kept"}},
      {"only junk",
       "\0\0\0\0\r\n"s,
       "\x09"
       "a@b.example\r\nxjunk\r\n\x01\r\n\x02"
       "c@d.\x01"
       "example\r\n"s,
       {},
       0,
       {": damaged file " + data() + kPendingEnt + ": 1 lines unreadable; skipped, 0 keys kept",
        ": damaged file " + data() + kForceAddEnt +
            ": 4 lines unreadable; skipped, 0 changes kept"}},
      {"forced changes around junk",
       "00D//S\r\n",
       "\x01"
       "a@b.example\r\n\x7F\x7F\r\n\x05"
       "c@d.example\r\n"s,
       {"00D//S"},
       2,
       {": damaged file " + data() + kForceAddEnt +
        ": 1 lines unreadable; skipped, 2 changes kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is deleted for each case, so the counts below cover that case only.
    std::filesystem::remove_all(folders.dir().path() + "logs");
    startLog();
    test::writeFile(data() + kPendingEnt, c.pending);
    test::writeFile(data() + kForceAddEnt, c.forceAdd);
    auto w = make();
    EXPECT_EQ(keysOf(*w), c.keys);
    EXPECT_EQ(w->ForceAddCount(), c.forced);
    std::string kept;
    for (const std::string& k : c.keys) kept += k + "\r\n";
    // Only the keys that were kept remain in pending.ent, each ending in CRLF.
    EXPECT_EQ(pendingFile(), kept) << "rewritten without the damaged lines";
    // The logger is stopped so that every line of this worker's creation is on disk before it is
    // read.
    StopLogger();
    const std::string text = log();
    for (const std::string& line : c.lines)
      EXPECT_TRUE(text.find("TWorker.Create" + line + "\r\n") != std::string::npos)
          << line << "\n" << text;
    // Counts every "damaged file" in the log, so a file that was not damaged must log nothing.
    size_t damaged = 0;
    for (size_t at = text.find("damaged file"); at != std::string::npos;
         at = text.find("damaged file", at + 1))
      ++damaged;
    EXPECT_EQ(damaged, c.lines.size()) << text;
  }
}

// ---------------------------------------------------------------- due rule

TEST_F(WorkerTest, DueRuleAndHeadOfLineOrder) {
  userIni("[extraoption]\r\ncheckdelay=30\r\n");
  auto w = make();
  w->Inihasbeenchanged();
  w->AddEntry("00NEW//S", kStampNow);
  // An old key with stamp 1 queued behind the new one; FirstEntryDue looks at the head only, so
  // this key never makes the queue due early.
  w->AddEntry("!\xB0" "00OLD//S", 1);
  const struct {
    int64_t atMs;
    bool due;
  } cases[] = {{0, false}, {10000, false}, {25000, false}, {25001, true}, {90000, true}};
  int64_t at = 0;
  for (const auto& c : cases) {
    // The cases are absolute times, so the clock moves by the difference from the previous case.
    fake.advanceMs(c.atMs - at);
    at = c.atMs;
    EXPECT_EQ(w->FirstEntryDue(), c.due)
        << "at " << c.atMs << " ms; the marked key behind never overtakes";
  }
}

TEST_F(WorkerTest, NewKeyIsDueAtOnceWithoutCheckDelay) {
  auto w = make();
  // Without a check delay a new key is due as soon as it is queued.
  w->AddEntry("00NEW//S", kStampNow);
  EXPECT_TRUE(w->FirstEntryDue());
}

TEST_F(WorkerTest, StampsSurviveTheTickRunningPast32Bits) {
  userIni("[extraoption]\r\ncheckdelay=30\r\n");
  auto early = make();
  early->Inihasbeenchanged();
  // Made while pending.ent is still empty, so this worker does not read the key that early adds
  // next.
  auto fresh = make();  // before pending.ent holds a key
  fresh->Inihasbeenchanged();
  early->AddEntry("00OLD//S", kStampNow);
  for (int day = 0; day < 40; ++day) {
    // Forty days of milliseconds is about 3.46e9, which is past 2^31, and the old key must stay
    // due every day of that time.
    fake.advanceMs(24ll * 3600 * 1000);
    EXPECT_TRUE(early->FirstEntryDue()) << "day " << day;
  }
  fresh->AddEntry("00NEW//S", kStampNow);
  // After forty days a new key still waits its delay, which shows the stamps and the tick are
  // compared without wrapping.
  EXPECT_FALSE(fresh->FirstEntryDue());
  fake.advanceMs(25001);
  EXPECT_TRUE(fresh->FirstEntryDue());
}

// ---------------------------------------------------------------- forced list changes

TEST_F(WorkerTest, ForcedChangesGoToTheListsThatExistAndAreDroppedForListsOff) {
  startLog();
  // Whitelist on, blacklist off.
  userIni("[whitelist]\r\nenabled=1\r\ndoautowhite=0\r\n[blacklist]\r\nenabled=0\r\n");
  auto w = make();
  w->AddWhiteBlackEntry("a@x.test", TaddWBEJaddwhite);
  w->AddWhiteBlackEntry("b@x.test", TaddWBEJaddblack);
  w->AddWhiteBlackEntry("c@x.test", TaddWBEJaddwhite);
  w->AddWhiteBlackEntry("c@x.test", TaddWBEJremovewhite);
  EXPECT_EQ(forceAddFile(), "\x01" "a@x.test\r\n\x02" "b@x.test\r\n\x01" "c@x.test\r\n\x04" "c@x.test\r\n");

  // Before the switches are known nothing is applied or dropped.
  w->HandleForcedWhiteBlackAdds();
  EXPECT_EQ(w->ForceAddCount(), 4);

  // Builds only the list that is switched on.
  w->InitWBlists();
  ASSERT_NE(w->Engines().fwhitelist, nullptr);
  EXPECT_EQ(w->Engines().fblacklist, nullptr);
  w->HandleForcedWhiteBlackAdds();
  EXPECT_EQ(w->ForceAddCount(), 0);
  EXPECT_EQ(forceAddFile(), "");
  EXPECT_NE(w->Engines().fwhitelist->IsListed("a@x.test"), TWBnotlisted);
  EXPECT_EQ(w->Engines().fwhitelist->IsListed("c@x.test"), TWBnotlisted);
  EXPECT_TRUE(logged("TWorker.HandleForcedWhiteBlackAdds blacklist off, dropped=b@x.test"));
}

TEST_F(WorkerTest, ForcedChangesWaitWhileTheirListIsOnButNotBuilt) {
  userIni("[whitelist]\r\nenabled=1\r\n[blacklist]\r\nenabled=1\r\n");
  {
    auto w = make();
    // Knowing the switches is not enough: a change for a list that is on but not built stays
    // queued.
    w->Inihasbeenchanged();  // switches known, lists made only by InitWBlists
    w->AddWhiteBlackEntry("d@x.test", TaddWBEJaddblack);
    w->HandleForcedWhiteBlackAdds();
    EXPECT_EQ(w->ForceAddCount(), 1);
  }
  // The change is still on disk after the worker is destroyed.
  EXPECT_EQ(forceAddFile(), "\x02" "d@x.test\r\n") << "kept across the worker's end";
  auto again = make();
  EXPECT_EQ(again->ForceAddCount(), 1) << "read back at creation";
  again->InitWBlists();
  again->HandleForcedWhiteBlackAdds();
  EXPECT_NE(again->Engines().fblacklist->IsListed("d@x.test"), TWBnotlisted);
}

TEST_F(WorkerTest, UncacheRequestsAreDroppedWithoutResolver) {
  auto w = make();
  // Queued whether or not a resolver exists.
  w->AddDNSBLUnCacheIP("192.0.2.1");
  w->AddDNSBLUnCacheIP(kUncacheAll);
  EXPECT_EQ(w->UncacheCount(), 2);
  // With no resolver both requests are dropped.
  w->HandleDNSBLUncache();
  EXPECT_EQ(w->UncacheCount(), 0);
}

TEST_F(WorkerTest, MessageIdsCountUpFromThePrefix) {
  auto w = make();
  w->InitIDPrefix();
  // The first ID is the bare prefix; later ones add a counter that starts at 1.
  const std::string prefix = MakeUniqueID(0);
  EXPECT_EQ(w->NewMessageID(), prefix);
  EXPECT_EQ(w->NewMessageID(), AppendIDCounter(prefix, 1));
  EXPECT_EQ(w->NewMessageID(), AppendIDCounter(prefix, 2));
  // A new prefix starts the counter again.
  w->InitIDPrefix();
  EXPECT_EQ(w->NewMessageID(), prefix);
}

// ---------------------------------------------------------------- engine builds

TEST_F(WorkerTest, AFailingEngineIsOffAndEverythingElseIsBuilt) {
  startLog();
  userIni(
      "[searchexpre]\r\nenabled=1\r\n[languagecheck]\r\nenabled=1\r\n"
      "[geoip]\r\nenabled=1\r\nblocked=.CN.\r\n[extraoption]\r\nmemorydiscard=7\r\n"
      "[usermain]\r\nenabled=1\r\nspamid=X\r\n");
  // These contents make the Languages and GeoIP builds fail; the other engines must be built all
  // the same.
  test::writeFile(folders.programFolder() + kLanguagesDef,
                  std::string("\0\0\0\0\1\0\0\0\0\0\0\0\xff\xff\xff\xff", 16));
  test::writeFile(data() + kGeoLiteCityDat, std::string(4096, '\x55'));
  auto w = make();
  w->Inihasbeenchanged();
  const TWorkerEngines& e = w->Engines();
  EXPECT_EQ(e.Languages, nullptr);
  EXPECT_EQ(e.ActiveLanguages, nullptr);
  EXPECT_EQ(e.GeoIP, nullptr);
  EXPECT_NE(e.RuleProcessor, nullptr);
  EXPECT_NE(e.DupeChecker, nullptr);
  EXPECT_NE(e.Statistics, nullptr);
  // memorydiscard is in minutes: 7 gives 420 seconds.
  EXPECT_EQ(w->Config().fdiscardseconds, 420);
  // The subject tag is spamid followed by a space.
  EXPECT_EQ(w->Config().SubjectTag, "X ");
  EXPECT_TRUE(w->Config().ProgramEnabled);
  EXPECT_TRUE(logged("TWorker.Inihasbeenchanged Exception: Languages"));
  EXPECT_TRUE(logged("TWorker.Inihasbeenchanged Exception: GeoIP"));
  EXPECT_TRUE(hasStatus("Languages off: build failed"));
  EXPECT_TRUE(hasStatus("GeoIP off: build failed"));
}

TEST_F(WorkerTest, ReleaseFreesTheEnginesTheCheckMadeToo) {
  userIni("[usescripting]\r\nenabled=1\r\n");
  auto w = make();
  w->Inihasbeenchanged();
  EXPECT_TRUE(w->Config().ScriptingEnabled);
  EXPECT_EQ(w->Config().ScriptFolder, data() + "scripts/");
  // Configuring scripting does not build the engine; the test puts one in place itself, as a first
  // script check would.
  EXPECT_EQ(w->Engines().ScriptEngine, nullptr) << "made by the first script check";
  w->Engines().ScriptEngine = std::make_unique<TOLScriptEngine>(w->Config().ScriptFolder, nullptr);
  // Releasing the open items frees the engine that the check made, too.
  w->discardopenitems();
  EXPECT_EQ(w->Engines().ScriptEngine, nullptr);
}

TEST_F(WorkerTest, RebuildReleasesThePreviousEngines) {
  userIni("[dupechecker]\r\nenabled=1\r\n");
  auto w = make();
  w->Inihasbeenchanged();
  EXPECT_NE(w->Engines().DupeChecker, nullptr);
  userIni("[dupechecker]\r\nenabled=0\r\n");
  w->Inihasbeenchanged();
  EXPECT_EQ(w->Engines().DupeChecker, nullptr);
  // Each of the two rebuilds first releases the previous engines, so EnginesReleased is called
  // twice.
  EXPECT_EQ(check->released, 2);
}

TEST_F(WorkerTest, ResolverIsBuiltFromTheActiveListsAndStoppedOnRelease) {
  test::writeFile(folders.programFolder() + kDnsblIni,
                  "[zen]\r\nzone=zen.test\r\ntype=IP4\r\n[uri]\r\nzone=uri.test\r\ntype=URL\r\n");
  // The neutral addresses are read from one line and come out sorted.
  test::writeFile(data() + kDnsblNeutrals, "10.0.0.2 10.0.0.1\r\n");
  userIni("[dnsbl]\r\nenabled=1\r\n[activednsbls]\r\nzen=zen\r\nuri=uri\r\n");
  auto w = make();
  w->Inihasbeenchanged();
  ASSERT_NE(w->Engines().Resolver, nullptr);
  // The "uri" list has type URL, which sets this flag.
  EXPECT_TRUE(w->Engines().UrlZonesPresent);
  ASSERT_NE(w->Engines().Neutrals, nullptr);
  EXPECT_EQ(*w->Engines().Neutrals, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  w->AddDNSBLUnCacheIP("192.0.2.1");
  // With a resolver present the request is carried out and leaves the queue.
  w->HandleDNSBLUncache();
  EXPECT_EQ(w->UncacheCount(), 0);
  w->StopHostresolver();
  EXPECT_EQ(w->Engines().Resolver, nullptr);

  // [activednsbls] is present but empty.
  userIni("[dnsbl]\r\nenabled=1\r\n[activednsbls]\r\n");
  w->Inihasbeenchanged();
  EXPECT_EQ(w->Engines().Resolver, nullptr) << "an empty [activednsbls] switches blocklists off";
  EXPECT_FALSE(w->Engines().UrlZonesPresent);
  EXPECT_EQ(w->Engines().Neutrals, nullptr);
}

// ---------------------------------------------------------------- the state machine

TEST_F(WorkerHostTest, RunsThroughItsModes) {
  userIni("[usermain]\r\nenabled=1\r\n");
  auto w = connected();
  ASSERT_NE(w->Application(), nullptr);
  EXPECT_EQ(w->CurrentRunMode(), TRMNone);
  // The first Step takes the new worker from TRMNone to TRMIdle.
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMIdle);
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMIdle) << "idle without work waits";

  // AddEntry requests TRMInit; the next Step takes it and clears the request.
  w->AddEntry("00A1//S1", kStampNow);
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMInit);
  EXPECT_EQ(w->CurrentRequest(), TRMNone);
  EXPECT_TRUE(hasStatus("Wake up "));
  // Init connects the namespace and builds the engines, and counts one process init.
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMWorking);
  EXPECT_TRUE(w->ProcessInited());
  EXPECT_EQ(w->ProcessInits(), 1);
  EXPECT_NE(w->NameSpace(), nullptr);
  EXPECT_NE(w->Engines().DupeChecker, nullptr);

  // This Step checks the queued key; the next one finds the queue empty and goes to TRMWaiting,
  // and pending.ent is then empty.
  w->Step();
  EXPECT_EQ(check->keys, std::vector<std::string>{"00A1//S1"});
  EXPECT_TRUE(hasStatus("Processing, 1 queued"));
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMWaiting);
  EXPECT_EQ(pendingFile(), "");
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMWaiting);
  EXPECT_TRUE(hasStatus("Idle, 0 waiting"));

  // After the idle time the engines are released: TRMUninit, then back to TRMIdle, with the
  // old-spam cleanup run once.
  fake.advanceMs(300 * 1000);  // memorydiscard 5 minutes
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMUninit);
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMIdle);
  EXPECT_FALSE(w->ProcessInited());
  EXPECT_EQ(w->ProcessInits(), 0);
  EXPECT_EQ(w->Engines().DupeChecker, nullptr);
  EXPECT_EQ(check->oldSpamRuns, 1);

  // Request 3 while released: the configuration is read and the engines built, but the
  // engines do not count as initialized.
  w->RequestRunMode(TRMReloadIni);
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMIdle);
  EXPECT_NE(w->Engines().DupeChecker, nullptr);
  EXPECT_FALSE(w->ProcessInited());
  EXPECT_TRUE(hasStatus("Reloading config..."));

  // A requested release from idle runs the old-spam cleanup a second time.
  w->RequestRunMode(TRMUninit);
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMUninit);
  EXPECT_TRUE(hasStatus("Suspending "));
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMIdle);
  EXPECT_EQ(check->oldSpamRuns, 2);

  w->AddEntry("00B2//S1", 1);
  // The key queued just before the exit request stays in pending.ent.
  w->RequestRunMode(TRMExit);
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMExit);
  EXPECT_TRUE(hasStatus("Exiting "));
  w->Step();
  EXPECT_TRUE(w->Stopping());
  EXPECT_EQ(pendingFile(), "00B2//S1\r\n") << "queued keys stay for the next start";
  // Disconnects from the host application before the fixture revokes its registration.
  w->ExitOLConnection();
}

TEST_F(WorkerHostTest, AKeyHandedOverWithoutARunningWorkerIsJudgedByTheNextOne) {
  userIni("[usermain]\r\nenabled=1\r\n");
  startLog();
  const std::string marked = "!\xB0" "00K1//S";
  const struct Case {
    const char* name;
    std::function<void()> before;
  } cases[] = {
      {"no worker was created", [] {}},
      {"the worker's loop has ended",
       [&] {
         // The worker's own thread runs here; RequestStop ends its loop and join waits for that.
         auto ended = TWorker::Create(true, check, true);
         Worker.store(ended);
         ended->RequestStop();
         ASSERT_TRUE(ended->join(60000));
         ASSERT_EQ(Worker.load(), nullptr) << "an ended worker is no running one";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(data() + kPendingEnt);
    check->keys.clear();
    c.before();
    // With no running worker, handed-over keys are written straight to pending.ent: the marked
    // key, then 00K2. The later key in another case adds nothing.
    HandOverEntry(marked, 1);
    HandOverEntry("00K2//S", kStampNow);
    HandOverEntry("00k2//s", kStampNow);  // kept already, other case
    EXPECT_EQ(pendingFile(), marked + "\r\n00K2//S\r\n");
    EXPECT_TRUE(logged("TWorker.AddEntry no worker runs; key kept in pending.ent for the next "
                       "worker: 00K2//S"))
        << log();
    auto next = connected();
    // Stored as the global so that the next HandOverEntry reaches this worker's queue rather than
    // the file.
    Worker.store(next);
    HandOverEntry("00K3//S", 1);  // the running worker takes it
    ASSERT_TRUE(stepUntil(*next, TRMWaiting));
    // Keys from the file are checked first, in file order, then the key handed to the running
    // worker.
    EXPECT_EQ(check->keys, (std::vector<std::string>{marked, "00K2//S", "00K3//S"}));
    EXPECT_EQ(pendingFile(), "");
    next->ExitOLConnection();
    // Clears the global so that the next case starts with no worker.
    Worker.take();
  }
}

// A key that arrives while a reload or a release is still pending does not replace that
// request: it is carried out first, and the key is checked after it.
TEST_F(WorkerHostTest, ANewKeyKeepsAPendingReloadOrRelease) {
  const struct {
    const char* name;
    TRunMode request;
    const char* status;
  } cases[] = {{"reload", TRMReloadIni, "Reloading config..."},
               {"release", TRMUninit, "Suspending "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearStatus();
    userIni("[usermain]\r\nenabled=1\r\n");
    auto w = connected();
    w->AddEntry("00A//S", kStampNow);
    ASSERT_TRUE(stepUntil(*w, TRMWaiting));
    // user.ini changes before the request, so the reload or the rebuild after the release reads
    // checkdelay=7.
    userIni("[usermain]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=7\r\n");
    w->RequestRunMode(c.request);
    // The new key must not replace the request that is pending.
    w->AddEntry("00B//S", 1);
    EXPECT_EQ(w->CurrentRequest(), c.request);
    w->Step();
    EXPECT_TRUE(hasStatus(c.status));
    ASSERT_TRUE(stepUntil(*w, TRMWaiting));
    EXPECT_EQ(check->keys.back(), "00B//S");
    EXPECT_EQ(w->Config().fcheckdelay, 7) << "checked with what user.ini says now";
    w->ExitOLConnection();
    check->keys.clear();
  }
}

TEST_F(WorkerHostTest, WaitingGoesBackToWorkWhenTheFirstKeyFallsDue) {
  userIni("[usermain]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=30\r\n");
  // Keys read from the file carry stamp 0 and are due at once, despite the 30-second delay.
  test::writeFile(data() + kPendingEnt, "00K1//S\r\n00K2//S\r\n");
  auto w = connected();
  w->AddEntry("00NEW//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00K1//S", "00K2//S"}))
      << "keys from pending.ent first, in file order";
  // The new key waits out its delay and is the only one left on disk.
  EXPECT_EQ(pendingFile(), "00NEW//S\r\n");
  // Just past the 25 s at which a new key becomes due.
  fake.advanceMs(25001);
  ASSERT_TRUE(stepUntil(*w, TRMWorking));
  w->Step();
  EXPECT_EQ(check->keys.back(), "00NEW//S");
  w->ExitOLConnection();
}

TEST_F(WorkerHostTest, NoIdleTimeReleasesRightAfterTheQueueRanEmpty) {
  // An idle time of zero releases the engines as soon as the waiting worker takes one step.
  userIni("[usermain]\r\nenabled=1\r\n[extraoption]\r\nmemorydiscard=0\r\n");
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMUninit) << "released after one 100 ms sleep";
  w->ExitOLConnection();
}

TEST_F(WorkerHostTest, ProgramOffTakesKeysWithoutChecking) {
  startLog();
  // No user.ini switches the program on, so keys are taken from the queue without any check.
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_TRUE(check->keys.empty());
  EXPECT_EQ(w->PendingCount(), 0);
  EXPECT_TRUE(logged("Velmorant OL is off, message not processed."));
  w->ExitOLConnection();
}

TEST_F(WorkerHostTest, AFailedCheckIsLoggedAndTheNextKeyRuns) {
  startLog();
  userIni("[usermain]\r\nenabled=1\r\n");
  // This key's check throws; the exception must be caught and the next key still checked.
  check->throwFor = "00BAD//S";
  auto w = connected();
  w->AddEntry("00BAD//S", kStampNow);
  w->AddEntry("00GOOD//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00BAD//S", "00GOOD//S"}));
  EXPECT_TRUE(logged("TWorker.Execute Exception in CheckMessageItem. Not good II."));
  EXPECT_FALSE(w->Stopping());
  w->ExitOLConnection();
}

// A check reads the store through one hold of the host's: what another connection commits
// meanwhile shows after the check, not halfway through it.
TEST_F(WorkerHostTest, ACheckReadsOneStateOfTheStore) {
  userIni("[usermain]\r\nenabled=1\r\n");
  // One mail in the inbox before the checks start.
  host.addMail(host.folder(mailhost::olFolderInbox), "first");
  auto other = host.openAnother();  // another process on the same store
  auto otherInbox = other->folderObject(other->defaultFolderId(mailhost::olFolderInbox));
  std::vector<int> counts;
  // Counts the inbox, adds a mail through the other connection, and counts again. With two checks
  // the counts are 1, 1, 2, 2: the other connection's commit shows only in the second check.
  check->onCheck = [&](TWorker& w, const std::string&) {
    auto items = w.NameSpace()->GetDefaultFolder(mailhost::olFolderInbox)->Items();
    counts.push_back(items->Count());
    host.addMail(otherInbox, "theirs");
    counts.push_back(items->Count());
  };
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  w->AddEntry("00B//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2}));
  w->ExitOLConnection();
  other->shutdownObjects();
}

TEST_F(WorkerHostTest, ARequeuedKeyGoesBehindTheOthers) {
  userIni("[usermain]\r\nenabled=1\r\n");
  // Puts each unmarked key back under the "[" mode while other keys are queued. Trace: 00A is
  // checked while 00B is queued, so "[00A" is added; 00B is checked while "[00A" is queued, so
  // "[00B" is added; the marked keys are then checked and not put back.
  check->onCheck = [](TWorker& w, const std::string& key) {
    TMessageKey k = ParseMessageKey(key);
    if (k.Mode != kMarkerRequeued && w.PendingCount() > 0)
      w.AddEntry(MakeMessageKey("[", k.EntryID, ""), kStampNow);
  };
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  w->AddEntry("00B//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
    // 00B is put back too, because "[00A" waits behind it; marked keys are never put back.
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00A//S", "00B//S", "[00A", "[00B"}));
  w->ExitOLConnection();
}

TEST_F(WorkerHostTest, AKeyStaysInPendingEntUntilItsCheckIsOver) {
  userIni("[usermain]\r\nenabled=1\r\n");
  std::vector<std::string> during;
  // Captures pending.ent in the middle of each check, to show the key under check is still on
  // disk.
  check->onCheck = [&](TWorker&, const std::string&) { during.push_back(pendingFile()); };
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  w->AddEntry("00B//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0], "00A//S\r\n00B//S\r\n");
  // During the second check 00B is still in the file; whether 00A is still there is not checked.
  EXPECT_NE(during[1].find("00B//S"), std::string::npos) << during[1];
  EXPECT_EQ(pendingFile(), "") << "compacted once the queue ran empty";
  w->ExitOLConnection();
}

TEST_F(WorkerHostTest, AKeyWhoseResultsWereNotSavedIsTriedAgainAfterGrowingPauses) {
  startLog();
  userIni("[usermain]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=30\r\n");
  // 00A's first two checks fail to save; its third succeeds.
  check->failSaveFor = "00A//S";
  check->saveFailures = 2;
  test::writeFile(data() + kPendingEnt, "00A//S\r\n");
  auto w = connected();
  // 00B has stamp 1, which counts as old, but the pause after 00A's failure holds it back.
  w->AddEntry("00B//S", 1);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00A//S"}));
  // The failed key goes to the back of the queue and into the file in that order.
  EXPECT_EQ(keysOf(*w), (std::vector<std::string>{"00B//S", "00A//S"}))
      << "kept, behind the others";
  EXPECT_EQ(pendingFile(), "00B//S\r\n00A//S\r\n");
  EXPECT_TRUE(logged("TWorker.Execute: results not saved, tried again in 5 s: 00A//S"));
  // No tight loop: the queue pauses too, nothing runs until the pause is over.
  for (int i = 0; i < 50; ++i) w->Step();
  EXPECT_EQ(check->keys.size(), 1u);
  // Just past the first pause: 00B is checked and saved, then 00A fails again right away.
  fake.advanceMs(kSaveRetryFirstMs + 1);
  ASSERT_TRUE(stepUntil(*w, TRMWorking));
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  // 00B saved, so the queue goes on at once with 00A, whose second failure pauses it longer.
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00A//S", "00B//S", "00A//S"}));
  EXPECT_TRUE(logged("TWorker.Execute: results not saved, tried again in 10 s: 00A//S"));
  // Only the first pause's length has passed since the second failure, so nothing runs.
  fake.advanceMs(kSaveRetryFirstMs + 1);
  for (int i = 0; i < 20; ++i) w->Step();
  EXPECT_EQ(check->keys.size(), 3u) << "the second pause is twice as long";
  // Now twice the first pause has passed, so the third try of 00A runs and saves.
  fake.advanceMs(kSaveRetryFirstMs);
  ASSERT_TRUE(stepUntil(*w, TRMWorking));
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_EQ(check->keys.size(), 4u);
  EXPECT_EQ(w->PendingCount(), 0) << "saved at the third try";
  EXPECT_EQ(pendingFile(), "");
  w->ExitOLConnection();
}

// A store that saves nothing (a full disk) costs one check per pause, not one per queued
// key; the pause grows while no save succeeds, and the first success lets the queue run on.
TEST_F(WorkerHostTest, WhileNoSaveSucceedsTheQueuePausesLongerEachTime) {
  userIni("[usermain]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=0\r\n");
  // The fake monotonic time at each check.
  std::vector<int64_t> at;  // fake time of each check
  check->failAllSaves = true;
  check->onCheck = [&](TWorker&, const std::string&) {
    at.push_back(clock().monotonicMs());
    // Cleared during the fourth check, before that check's outcome is chosen, so the fourth check
    // saves.
    if (at.size() == 4) check->failAllSaves = false;  // space again
  };
  auto w = connected();
  for (const char* key : {"00A//S", "00B//S", "00C//S", "00D//S", "00E//S"}) w->AddEntry(key, 1);
  // Enough steps for the pauses to run out in fake time; the loop stops after eight checks.
  for (int i = 0; i < 5000 && check->keys.size() < 8; ++i) w->Step();
  // Three failed checks, each followed by a pause, then all five keys saved one after another.
  ASSERT_EQ(check->keys.size(), 8u) << "three failures, then all five keys";
  EXPECT_EQ(w->PendingCount(), 0);
  // Waits move the fake time in steps of at most half a second.
  const int64_t pauses[] = {kSaveRetryFirstMs, 2 * kSaveRetryFirstMs, 4 * kSaveRetryFirstMs};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("pause after failure " + std::to_string(i + 1));
    // Each pause is at least its length and less than one second more, because the waits move the
    // fake time in steps of at most half a second.
    EXPECT_GE(at[i + 1] - at[i], pauses[i]);
    EXPECT_LT(at[i + 1] - at[i], pauses[i] + 1000);
  }
  EXPECT_LT(at[7] - at[3], 1000) << "after a save the queue runs on at once";
  w->ExitOLConnection();
}

// What a kill left in the journal: committed checks are counted once and their keys are not
// checked again (spam only has its move finished); a check cut short before its save is
// checked again.
TEST_F(WorkerHostTest, ChecksSavedBeforeAKillAreCountedOnceAndNotCheckedAgain) {
  startLog();
  userIni("[usermain]\r\nenabled=1\r\n");
  // The statistics file that the journal records name, starting with Count=5.
  const std::string stats = data() + kStatisticsFolder + "2023-12.ini";
  test::writeFile(stats, "[Messages]\r\nCount=5\r\n");
  test::writeFile(data() + kPendingEnt,
                  "00OLD//S\r\n00HAM//S\r\n00SPAM//S\r\n00CUT//S\r\n00NEW//S\r\n");
  // A record of one check counting the keys of [Messages] in the statistics file.
  auto record = [&](const std::string& key, bool move, const std::string& names,
                    const std::string& stamp = "2023-12-01 10:00:00") {
    // A record line: key, move flag, stamp, the statistics file, and the section=key names it
    // counts.
    return "R\t" + key + (move ? "\t1\t" : "\t0\t") + stamp + "\t@" + stats + names + "\n";
  };
  // OLD has a D line; HAM and SPAM have records and commits; CUT has a record with the "not saved"
  // stamp and no commit; NEW has a record and a torn commit line.
  test::writeFile(data() + kCheckJournal,
                  "D\t00OLD//S\t0\n" +  // counted
                      record("00HAM//S", false, "\tMessages=Count") + "C\t00HAM//S\n" +
                      record("00SPAM//S", true, "\tMessages=Count\tMessages=Spam") +
                      "C\t00SPAM//S\n" +
                      record("00CUT//S", false, "\tMessages=Count", "not saved") +
                      record("00NEW//S", false, "\tMessages=Count") + "C\t00NE");  // torn
  auto w = connected();
  TMemIniFile counted(stats);
  // 5 + HAM + SPAM gives 7; only SPAM's record names Spam.
  EXPECT_EQ(counted.ReadInteger("Messages", "Count", 0), 7) << "HAM and SPAM, once";
  EXPECT_EQ(counted.ReadInteger("Messages", "Spam", 0), 1);
  // OLD and HAM are finished and leave the queue; SPAM stays to finish its move; CUT and NEW stay
  // for FinishMessageItem to decide.
  EXPECT_EQ(keysOf(*w), (std::vector<std::string>{"00SPAM//S", "00CUT//S", "00NEW//S"}));
  EXPECT_EQ(pendingFile(), "00SPAM//S\r\n00CUT//S\r\n00NEW//S\r\n");
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  // CUT and NEW have no commit line: the message tells whether their save happened (the
  // fake says no for CUT, which is then checked, and yes for NEW, which is then counted).
  EXPECT_EQ(check->finished, (std::vector<std::string>{"00SPAM//S", "00CUT//S", "00NEW//S"}));
  EXPECT_EQ(check->keys, std::vector<std::string>{"00CUT//S"});
  // NEW's save is confirmed, so its count is added: 8. CUT is checked again instead.
  EXPECT_EQ(TMemIniFile(stats).ReadInteger("Messages", "Count", 0), 8);
  EXPECT_EQ(test::readFile(data() + kCheckJournal), "") << "nothing left to remember";

  // A second start finds nothing to count again.
  w->ExitOLConnection();
  auto again = connected();
  // The journal is empty, so a second start counts nothing again.
  EXPECT_EQ(TMemIniFile(stats).ReadInteger("Messages", "Count", 0), 8);
  again->ExitOLConnection();
}

TEST_F(WorkerHostTest, StatisticsAreWrittenBackWhenTheEnginesAreReleased) {
  userIni("[usermain]\r\nenabled=1\r\n");
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  // Working means the engines, the statistics among them, are built.
  ASSERT_TRUE(stepUntil(*w, TRMWorking));
  ASSERT_NE(w->Engines().Statistics, nullptr);
  // Changed in memory only; the release must write it back to its file.
  w->Engines().Statistics->WriteInteger("Messages", "Count", 7);
  const std::string file = w->Engines().Statistics->FileName();
  w->RequestRunMode(TRMUninit);
  ASSERT_TRUE(stepUntil(*w, TRMIdle));
  EXPECT_EQ(w->Engines().Statistics, nullptr);
  TMemIniFile written(file);
  EXPECT_EQ(written.ReadInteger("Messages", "Count", 0), 7);
  w->ExitOLConnection();
}

// Counts stay in memory and reach their files at most every few seconds, at once when the
// month changes, and when the worker ends; so do the check's own learning files (one sync).
TEST_F(WorkerTest, StatisticsAndLearningFilesAreSavedAtMostEveryFewSeconds) {
  userIni("[usermain]\r\nenabled=1\r\n");
  auto w = make();
  w->Inihasbeenchanged();
  const std::string file = w->Engines().Statistics->FileName();
  const std::string geo = data() + kStatisticsGeoipFolder + "2024-01.ini";
  auto count = [&] {
    // One count in each of two files, followed by a save that is not forced.
    w->ApplyStatistics({{file, "Messages", "Count"}, {geo, "2024-01-15", "CN-0"}});
    w->SaveResults(false);
  };
  auto written = [&](const std::string& f, const char* section, const char* key) {
    return TMemIniFile(f).ReadInteger(section, key, 0);
  };
  count();
  // The first save after a quiet time is written at once.
  EXPECT_EQ(written(file, "Messages", "Count"), 1) << "the first count after a quiet time";
  EXPECT_EQ(written(geo, "2024-01-15", "CN-0"), 1);
  ASSERT_TRUE(w->Engines().fBlastGraham == nullptr);
  TSimpleBlast learned;
  learned.analysemessage("Subject: x", "some words here");
  // A learning file saved through the worker's tracker is owed until the next sync.
  ASSERT_TRUE(learned.SaveToFile(data() + kFoodFolder + "abc", &w->LearnedFiles()));
  count();
  count();
  // Two more counts within the interval stay in memory.
  EXPECT_EQ(written(file, "Messages", "Count"), 1) << "within the interval: in memory only";
  EXPECT_EQ(written(geo, "2024-01-15", "CN-0"), 1);
  EXPECT_EQ(w->LearnedFiles().Owed(), 1);
  // After the interval the save writes both files and syncs the learning file.
  fake.advanceMs(kResultsWriteIntervalMs);
  w->SaveResults(false);
  EXPECT_EQ(written(file, "Messages", "Count"), 3);
  EXPECT_EQ(written(geo, "2024-01-15", "CN-0"), 3);
  EXPECT_EQ(w->LearnedFiles().Owed(), 0) << "synced with the statistics";

  count();
  EXPECT_EQ(written(file, "Messages", "Count"), 3);
  // Only the date moves, not the tick, and the month's change alone forces the write.
  fake.set(EncodeDateTime(2024, 2, 1, 0, 0, 1, 0));  // a new month, no time on the tick
  w->SaveResults(false);
  EXPECT_EQ(written(file, "Messages", "Count"), 4) << "the month changed";

  w->ApplyStatistics({{file, "Messages", "Count"}});
  // Destroying the worker writes the count still in memory.
  w.reset();
  EXPECT_EQ(written(file, "Messages", "Count"), 5) << "written when the worker ends";
}

// A kill while statistics are counted and written leaves the file whole, with the counts
// of one write (every key, the same value), never a part of a write; counting started again
// goes on from what the file holds.
TEST(StatisticsKill, TheFileIsWholeAfterAKill) {
  test::TempDir dir;
  const std::string folder = dir.path() + "velmorant ol/" + kStatisticsFolder;
  int64_t last = 0;
  for (int delay : test::killDelaysMs()) {
    std::filesystem::remove(dir.file("ready"));
    // A child process counts and writes statistics without end; the test kills it after a
    // different delay each round.
    test::KilledChild child({VEL_STATISTICS_CHILD, dir.path()});
    ASSERT_TRUE(child.started());
    // The child creates "ready" after saving its first round, so the file exists before the kill.
    ASSERT_TRUE(child.waitUntil([&] { return std::filesystem::exists(dir.file("ready")); }))
        << "the counter did not save its first round";
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    child.kill();

    SCOPED_TRACE("after a kill at " + std::to_string(delay) + " ms");
    // Only one month's file is expected in the folder.
    const std::vector<std::string> files = ListFolder(folder, "2*");  // as the merge lists them
    ASSERT_EQ(files.size(), 1u);
    TMemIniFile ini(folder + files[0]);
    ASSERT_EQ(ini.ReadSections().size(), std::size_t(killtest::kSections));
    const int64_t value = ini.ReadInteger(killtest::statSection(0), killtest::statKey(0), 0);
    // Each new child resumes from the file, so every round's value is above the last round's.
    EXPECT_GE(value, last + 1) << "counting went on from the file";
    // Every key of every section holds the same value: the file holds one whole write.
    for (int s = 0; s < killtest::kSections; ++s) {
      EXPECT_EQ(ini.ReadSection(killtest::statSection(s)).size(), std::size_t(killtest::kKeys));
      for (int k = 0; k < killtest::kKeys; ++k)
        EXPECT_EQ(ini.ReadInteger(killtest::statSection(s), killtest::statKey(k), 0), value)
            << killtest::statSection(s) << " " << killtest::statKey(k);
    }
    last = value;
  }
}

TEST_F(WorkerHostTest, AKeyTakenFromTheQueueCanBeQueuedAgain) {
  userIni("[usermain]\r\nenabled=1\r\n");
  auto w = connected();
  w->AddEntry("00A//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  // After the first check is over, the same key in another case is queued again, since it is no
  // longer in the queue.
  w->AddEntry("00a//s", kStampNow);
  EXPECT_EQ(w->PendingCount(), 1);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00A//S", "00a//s"}));
  w->ExitOLConnection();
}

// user.ini is read again for the lists only when it changed, itself or the file it links to:
// each read logs its duplicate sections once.
TEST_F(WorkerTest, ListSettingsAreReadAgainOnlyWhenUserIniChanged) {
  startLog();
  const std::string linked = data() + "linked.ini";
  struct Case {
    const char* name;
    std::string file;  // where the settings stand
  } cases[] = {{"user.ini", data() + kUserIni}, {"linked file", linked}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(linked);
    // For the linked case user.ini holds only the link, and the settings go into the linked file.
    userIni(c.file == linked ? "[inilinking]\r\nininame=" + linked + "\r\n" : "");
    // The duplicate section in two cases makes every read log one line, which counts the reads.
    const std::string settings = "[usermain]\r\nenabled=1\r\n[dup]\r\n[DUP]\r\n";
    // For user.ini the settings are appended to what userIni wrote there.
    test::writeFile(c.file, (c.file == linked ? "" : test::readFile(c.file)) + settings);
    const std::string line = "Inichecker: duplicate section \"dup\"";
    auto reads = [&] {
      const std::string text = log();
      int n = 0;
      for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
      return n;
    };
    const int before = reads();
    auto w = make();
    w->Inihasbeenchanged();
    // The build has already read the settings, so three InitWBlists calls with nothing changed
    // read nothing.
    for (int i = 0; i < 3; ++i) w->InitWBlists();
    EXPECT_EQ(reads(), before + 1) << "read by the build only";
    EXPECT_EQ(w->Engines().fblacklist, nullptr);

    // Changing the file where the settings stand makes the next InitWBlists read it again, once.
    test::writeFile(c.file, test::readFile(c.file) + "[blacklist]\r\nenabled=1\r\n");
    w->InitWBlists();
    w->InitWBlists();
    EXPECT_EQ(reads(), before + 2) << "read again once after the change";
    EXPECT_NE(w->Engines().fblacklist, nullptr) << "the list switched on is made";
  }
}

TEST_F(WorkerTest, WithoutTheMailHostTheWorkerStillRuns) {
  startLog();
  userIni("[usermain]\r\nenabled=1\r\n");
  auto w = make();
  // This fixture registers no host application object.
  w->InitOLConnection();  // nothing runs and nothing can be created
  EXPECT_EQ(w->Application(), nullptr);
  w->AddEntry("00A//S", kStampNow);
  for (int i = 0; i < 10 && w->CurrentRunMode() != TRMWaiting; ++i) w->Step();
  EXPECT_EQ(w->CurrentRunMode(), TRMWaiting);
  // Init fails without a host, and the worker is logged and still goes on to TRMWaiting.
  EXPECT_TRUE(logged("TWorker.Execute: Init Exception at 1"));
  w->ExitOLConnection();
}

// A clock whose time moves only by the waits and sleeps that run their full length: a wait
// that is woken returns without moving it. onWait runs when a wait begins to block.
class WakeClock final : public Clock {
 public:
  TDateTime now() const override { return EncodeDateTime(2024, 1, 15, 12, 0, 0, 0); }
  int64_t monotonicMs() const override { return m_tick; }
  void sleep(int64_t ms) override { m_tick += ms; }
  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t ms,
               const std::function<bool()>& pred) override {
    // A condition already true returns at once, without calling onWait or moving time.
    if (pred()) return true;
    if (onWait) onWait(ms);
    // Bounded in real time so that a wait nobody wakes cannot hang the test.
    if (cv.wait_for(lock, std::chrono::seconds(5), pred)) return true;
    // Reached only when the wait was not woken, so only a wait that runs its full length moves
    // time.
    m_tick += ms;
    return pred();
  }
  std::function<void(int64_t)> onWait;

 private:
  std::atomic<int64_t> m_tick{1000000};
};

// A key added while the worker waits for a due entry is taken at once: the wait ends when
// AddEntry is called, not after its 100 ms.
TEST_F(WorkerHostTest, AddEntryWakesTheWaitingWorker) {
  userIni("[usermain]\r\nenabled=1\r\n");
  WakeClock wakeClock;
  ScopedClock useIt(wakeClock);
  auto w = connected();
  w->AddEntry("00FIRST//S", kStampNow);
  ASSERT_TRUE(stepUntil(*w, TRMWaiting));
  int64_t waitBegan = -1, checked = -1;
  std::thread adder;
  // Acts only once, on the first 100 ms wait: it notes the time and adds a key from another
  // thread, which must wake that wait.
  wakeClock.onWait = [&](int64_t ms) {
    if (ms != 100 || adder.joinable()) return;
    waitBegan = wakeClock.monotonicMs();
    adder = std::thread([&] { w->AddEntry("00SECOND//S", kStampNow); });
  };
  check->onCheck = [&](TWorker&, const std::string& key) {
    if (key == "00SECOND//S") checked = wakeClock.monotonicMs();
  };
  // Steps until the second key's check has been seen, or gives up after ten steps.
  for (int i = 0; i < 10 && checked < 0; ++i) w->Step();
  if (adder.joinable()) adder.join();
  ASSERT_GE(waitBegan, 0) << "the worker never waited";
  ASSERT_GE(checked, 0) << "the new key was not taken";
  // A woken wait leaves the time unmoved, so less than 100 ms between the wait and the check
  // proves the wait was cut short.
  EXPECT_LT(checked - waitBegan, 100) << "taken without the wait's 100 ms";
  wakeClock.onWait = nullptr;
  w->ExitOLConnection();
}

// ---------------------------------------------------------------- the thread and shutdown

TEST_F(WorkerTest, StopWorkerWaitsForTheEndAndKeepsTheQueues) {
  test::writeFile(data() + kPendingEnt, "00K1//S\r\n");
  auto w = TWorker::Create(true, check);
  Worker.store(w);
  // The forced change is written to forceadd.ent.
  w->AddWhiteBlackEntry("x@y.test", TaddWBEJaddwhite);
  // Clears the global and waits up to 5000 ms for the worker to end.
  StopWorker(5000);
  EXPECT_EQ(Worker.load(), nullptr);
  EXPECT_TRUE(w->Finished());
  EXPECT_EQ(w->CurrentRunMode(), TRMDone);
  // Stopping checks nothing and leaves both queue files as they were.
  EXPECT_EQ(pendingFile(), "00K1//S\r\n");
  EXPECT_EQ(forceAddFile(), "\x01" "x@y.test\r\n");
  EXPECT_TRUE(check->keys.empty());
}

TEST_F(WorkerTest, RunningWorkerStopsWithinTheBound) {
  startLog();
  // This worker runs on its own thread, so the test waits in real time for it to reach TRMIdle.
  auto w = TWorker::Create(false, check);
  Worker.store(w);
  for (int i = 0; i < 5000 && w->CurrentRunMode() != TRMIdle; ++i)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(w->CurrentRunMode(), TRMIdle);
  // A stamp this far from the fake time keeps the key from falling due before the stop.
  w->AddEntry("00Q//S", 1000000000);  // far from due
  StopWorker(5000);
  EXPECT_TRUE(w->Finished());
  EXPECT_EQ(w->CurrentRunMode(), TRMDone);
  EXPECT_EQ(pendingFile(), "00Q//S\r\n");
  EXPECT_TRUE(logged("TWorker.Execute: uninited"));
}

// The host quits while the worker judges, and a last delivered message is queued meanwhile:
// the check under way ends, its key leaves the queue, and every other key stays in
// pending.ent, once (00Z's check just before leaves the rewrite after 00A's owed).
TEST_F(WorkerHostTest, AStopDuringACheckKeepsEveryOtherKeyQueued) {
  userIni("[usermain]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=0\r\n");
  test::writeFile(data() + kPendingEnt, "00Z//S\r\n00A//S\r\n00B//S\r\n");
  std::promise<void> checked;
  // During 00A's check a key is added and a stop is requested; the promise tells the test that
  // this has happened.
  check->onCheck = [&](TWorker& w, const std::string& key) {
    if (key != "00A//S") return;
    w.AddEntry("00C//S", kStampNow);
    w.RequestStop();
    checked.set_value();
  };
  auto w = TWorker::Create(false, check);
  Worker.store(w);
  // Waits in real time for 00A's check, bounded so that a check that never runs fails the test
  // instead of hanging it.
  ASSERT_EQ(checked.get_future().wait_for(60s), std::future_status::ready);
  StopWorker(5000);
  EXPECT_EQ(check->keys, (std::vector<std::string>{"00Z//S", "00A//S"}));
  // 00Z and 00A leave the queue; 00B stays and 00C is added behind it, each once.
  EXPECT_EQ(pendingFile(), "00B//S\r\n00C//S\r\n");
}

// A worker whose loop ends by itself is no longer given out by Worker; the object lives
// until its owner takes it out (StopWorker, or a new worker stored) and is freed there, on
// the owner's thread, never on its own.
TEST_F(WorkerTest, AWorkerThatEndsByItselfClearsTheGlobalAndItsOwnerFreesIt) {
  struct Case {
    const char* name;
    std::function<void()> release;
  };
  const Case cases[] = {
      {"StopWorker", [] { StopWorker(5000); }},
      {"a new worker stored", [this] { Worker.store(make()); }},
  };
  for (const Case& c : cases) {
    std::weak_ptr<TWorker> weak;
    {
      auto w = TWorker::Create(false, check);
      weak = w;
      // From here only the global holds the worker; weak tells when it is freed.
      Worker.store(std::move(w));
    }
    auto running = Worker.load();
    ASSERT_TRUE(running) << c.name;
    for (int i = 0; i < 5000 && running->CurrentRunMode() != TRMIdle; ++i)
      std::this_thread::sleep_for(1ms);
    // Asks the worker to end its own loop; dropping running leaves the global as the only owner.
    running->RequestRunMode(TRMExit);
    running.reset();
    // The loop's end clears the global, so the test waits for that.
    for (int i = 0; i < 5000 && Worker.load(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(Worker.load(), nullptr) << c.name;
    {
      auto ended = weak.lock();
      // The object still lives, held for its owner although Worker gives out nothing.
      ASSERT_TRUE(ended) << c.name << ": freed before its owner let it go";
      EXPECT_EQ(ended->CurrentRunMode(), TRMDone) << c.name;
    }
    // Letting it go frees it here, on the test's thread.
    c.release();
    EXPECT_TRUE(weak.expired()) << c.name;
    // Ends the worker that the second case stored, so each case starts with no global worker.
    StopWorker(5000);
  }
}

}  // namespace
}  // namespace vel
