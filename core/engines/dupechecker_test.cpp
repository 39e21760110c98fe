#include "core/engines/dupechecker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using test::LogCapture;
using test::readFile;
using test::TempDir;
using test::writeFile;

class DupeCheckerTest : public ::testing::Test {
 protected:
  DupeCheckerTest() : m_scoped(m_clock) {}
  std::string folder() const { return m_dir.path() + "mids/"; }
  int32_t today() const { return DayNumber(m_clock.now()); }

  TempDir m_dir;
  // in the morning: Round(now - age) is today's day number less the age
  FakeClock m_clock{EncodeDateTime(2024, 1, 10, 9, 0, 0, 0)};
  ScopedClock m_scoped;
};

TEST_F(DupeCheckerTest, FileNameOfThePeriod) {
  const int32_t t = today();
  const struct {
    int32_t granularity;
    int32_t name;
  } cases[] = {{0, t}, {-3, t}, {1, t + 1}, {7, (t / 7 + 1) * 7}, {30, (t / 30 + 1) * 30}};
  for (const auto& c : cases) {
    TDupeChecker d("", 30);
    d.GranularityDays = c.granularity;
    EXPECT_EQ(d.CurrentFileName(), std::to_string(c.name)) << "granularity " << c.granularity;
  }
}

TEST_F(DupeCheckerTest, DuplicatesByMessageIdAndItem) {
  TDupeChecker d(folder(), 30);
  d.GranularityDays = 7;
  const struct {
    const char* msgid;
    const char* key;
    bool dupe;
  } cases[] = {
      {"<a@x>", "ENTRY1", false},  // new: added
      {"<a@x>", "ENTRY1", false},  // the same item seen again
      {"<a@x>", "ENTRY2", true},   // another item with the same id
      {"<A@X>", "ENTRY2", false},  // letter case makes another id
      {"", "ENTRY3", false},
      {"<b@x>", "", false},        // unknown id, no key: added as "<b@x>|"
      {"<b@x>", "", true},         // known now
      {"<a@x>", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d.MsgIDInDupeDB(c.msgid, c.key, true), c.dupe) << c.msgid << " " << c.key;
  }
  EXPECT_FALSE(d.MsgIDInDupeDB("<c@x>", "E", false));
  EXPECT_FALSE(d.MsgIDInDupeDB("<c@x>", "F", false));  // not added before
}

// The line that answers is the first one, in the case-blind sorted order, that begins with
// the exact message-id and "|": ids that differ in case or extend one another lie around it.
TEST_F(DupeCheckerTest, FirstLineOfTheIdAmongItsNeighbours) {
  writeFile(folder() + std::to_string(today() - 1),
            "<M@X>|A1\r\n<m@x>|E5\r\n<m@x>|E3\r\n<m@x.org>|E7\r\n<m|E8\r\n<m@X>|B2\r\n"
            "<mid>|\r\n<Zed>|Z1\r\n");
  {
    TDupeChecker d(folder(), 30);
    d.GranularityDays = 1;
    const struct {
      const char* msgid;
      const char* key;
      bool dupe;
    } cases[] = {
        {"<m@x>", "E3", false},      // found: the same item
        {"<m@x>", "E5", true},       // E3's line comes first: another item
        {"<m@x>", "E", false},       // a key that the found line contains
        {"<M@X>", "A1", false},      // each letter case finds its own line
        {"<M@X>", "E3", true},       //
        {"<m@X>", "B2", false},      //
        {"<m@x.org>", "E7", false},  // an id that extends another
        {"<m@x.org>", "E3", true},   //
        {"<m", "E8", false},         // an id that another extends
        {"<m", "X", true},           //
        {"<m@x", "E1", false},       // new: added between its neighbours
        {"<m@x", "E2", true},        //
        {"<mid>", "", true},         // known, no key
        {"<MID>", "", false},        // new: added as "<MID>|"
        {"<MID>", "", true},         //
        {"<zed>", "Z1", false},      // new in this case: added
        {"<zed>", "Z2", true},       //
        {"<Zed>", "Z2", true},       //
    };
    for (const auto& c : cases) {
      EXPECT_EQ(d.MsgIDInDupeDB(c.msgid, c.key, true), c.dupe) << c.msgid << " " << c.key;
    }
  }
  EXPECT_EQ(readFile(folder() + std::to_string(today() + 1)), "<m@x|E1\r\n<MID>|\r\n<zed>|Z1\r\n");
}

TEST_F(DupeCheckerTest, DayFilesAreKeptLoadedOrDeleted) {
  const int32_t t = today();
  writeFile(folder() + std::to_string(t - 30), "<kept@x>|E1\r\n");  // Round(now - 30) = t - 30
  writeFile(folder() + std::to_string(t - 31), "<old@x>|E1\r\n");
  writeFile(folder() + "notes.txt", "<stray@x>|E1\r\n");  // not a day file: skipped, kept
  std::filesystem::create_directories(folder() + "sub");
  writeFile(folder() + std::to_string(t - 2), "<recent@x>|E1\n<crlf@x>|E1\r");
  {
    TDupeChecker d(folder(), 30);
    d.GranularityDays = 1;
    EXPECT_TRUE(d.MsgIDInDupeDB("<kept@x>", "OTHER", false));
    EXPECT_TRUE(d.MsgIDInDupeDB("<recent@x>", "OTHER", false));
    EXPECT_TRUE(d.MsgIDInDupeDB("<crlf@x>", "OTHER", false));
    EXPECT_FALSE(d.MsgIDInDupeDB("<old@x>", "OTHER", false));
    EXPECT_FALSE(d.MsgIDInDupeDB("<stray@x>", "OTHER", false));
    EXPECT_FALSE(d.MsgIDInDupeDB("<new@x>", "E9", true));
  }
  EXPECT_FALSE(std::filesystem::exists(folder() + std::to_string(t - 31)));
  EXPECT_TRUE(std::filesystem::exists(folder() + std::to_string(t - 30)));
  EXPECT_TRUE(std::filesystem::exists(folder() + "notes.txt"));
  EXPECT_EQ(readFile(folder() + std::to_string(t + 1)), "<new@x>|E9\r\n");

  // the next run finds the new id in the period's file
  TDupeChecker again(folder(), 30);
  again.GranularityDays = 1;
  EXPECT_TRUE(again.MsgIDInDupeDB("<new@x>", "E10", true));
  EXPECT_FALSE(again.MsgIDInDupeDB("<new2@x>", "E11", true));
}

// An old day entry that cannot be removed is logged in std::filesystem's words, stays and
// is not loaded; the scan goes on. One failure injected (as root too), one real: a folder
// with a day number that is not empty.
TEST_F(DupeCheckerTest, OldEntryThatCannotBeRemovedIsLoggedAndSkipped) {
  namespace fs = std::filesystem;
  const int32_t t = today();
  const std::string locked = folder() + std::to_string(t - 40);
  const std::string full = folder() + std::to_string(t - 41);
  writeFile(locked, "<locked@x>|E1\r\n");
  writeFile(full + "/inside", "<inside@x>|E1\r\n");
  writeFile(folder() + std::to_string(t - 50), "<gone@x>|E1\r\n");
  writeFile(folder() + std::to_string(t - 1), "<recent@x>|E1\r\n");
  LogCapture log;
  {
    FailingFileService failing(FailingFileService::kRemove, EACCES, std::to_string(t - 40));
    ScopedFileService use(failing);
    TDupeChecker d(folder(), 30);
    d.GranularityDays = 1;
    EXPECT_TRUE(d.MsgIDInDupeDB("<recent@x>", "OTHER", false));
    for (const char* id : {"<locked@x>", "<inside@x>", "<gone@x>"})
      EXPECT_FALSE(d.MsgIDInDupeDB(id, "OTHER", false)) << id;
    EXPECT_EQ(failing.failures(), 1);
  }
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_TRUE(fs::exists(full + "/inside"));
  EXPECT_FALSE(fs::exists(folder() + std::to_string(t - 50)));
  const std::string line =
      "TDupeChecker.loadandcleandupes.loadandkillmidfiles exception filesystem error: cannot "
      "remove: ";
  EXPECT_TRUE(log.has(line + "Permission denied [" + locked + "]"));
  EXPECT_TRUE(log.has(line + "Directory not empty [" + full + "]"));
}

TEST_F(DupeCheckerTest, CurrentFileKeepsItsLinesAndUnqueriedWritesNothing) {
  const int32_t t = today();
  writeFile(folder() + std::to_string(t), "<one@x>|E1\r\n");
  {
    TDupeChecker d(folder(), 30);
    EXPECT_FALSE(d.MsgIDInDupeDB("<two@x>", "E2", true));
  }
  EXPECT_EQ(readFile(folder() + std::to_string(t)), "<one@x>|E1\r\n<two@x>|E2\r\n");
  m_clock.advanceMs(24LL * 3600 * 1000);
  { TDupeChecker unused(folder(), 30); }
  EXPECT_FALSE(std::filesystem::exists(folder() + std::to_string(t + 1)));
}

}  // namespace
}  // namespace vel
