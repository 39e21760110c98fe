/*
 * Tests TBlastCollector and DeleteMessageFromFolder against real files in a temporary folder while
 * a fake clock holds time fixed. Each test writes learning files whose dates lie a given number of
 * days before Now, builds a collector, and checks both the return value and the files left on
 * disk. The constructor arguments are, in order, ExpireDays, MinAmount, DbMessages, CombineDelay,
 * MaxMessages, CombinedPerFile and Folder.
 */
#include "core/engines/blastcollector.h"

#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/engines/blasttestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using blasttest::listNames;
using blasttest::TempFolder;
using blasttest::writeLearningFile;

class BlastCollectorTest : public ::testing::Test {
 protected:
  // m_clock is declared before m_clockGuard, so it is built first and can be handed to the guard.
  BlastCollectorTest() : m_clockGuard(m_clock) {}

  // A learning file named after its id, `age` days old.
  void learned(const std::string& id, double age, int32_t messages = 1,
               const std::string& body = "alpha bravo charlie") {
    // Dates are in days, so an age of 900 puts the file 900 days before the fixed time.
    writeLearningFile(m_dir.path(id), id, Now() - age, body, messages);
  }

  FakeClock m_clock{EncodeDateTime(2024, 6, 1, 12, 0, 0, 0)};
  ScopedClock m_clockGuard;
  TempFolder m_dir;
};

TEST_F(BlastCollectorTest, ListHoldsEveryFileOldestFirst) {
  learned("b", 5, 3);
  learned("a", 10, 2);
  blasttest::writeFile(m_dir.path("junk"), "xx");
  fs::create_directories(m_dir.path("sub"));
  TBlastCollector c(730, 0, 0, 30, -1, 200, m_dir.folder());
  // The junk file counts as a listed file; the sub-folder does not.
  ASSERT_EQ(c.Files.Count(), 3);  // not the sub-folder
  EXPECT_FALSE(c.Files.Readable(0));  // unreadable: date 0, first
  EXPECT_EQ(c.Files[0].Date, 0);
  EXPECT_EQ(c.Files[1].ID, "a");
  EXPECT_EQ(c.Files[2].ID, "b");
  // 3 plus 2; the unreadable file adds nothing.
  EXPECT_EQ(c.Files.TotalMessages(), 5);
}

TEST_F(BlastCollectorTest, ExpireByAge) {
  struct Case {
    const char* name;
    int32_t expireDays, minAmount, dbMessages;
    int32_t removed;
    std::vector<std::string> left;
  } cases[] = {
      // files: o1 (50 msgs, 900 days), o2 (50, 800), o3 (100, 750), y (3000, 10)
      {"keeps more than MinAmount", 730, 3000, 0, 100, {"o3", "y"}},
      {"all old ones", 730, 100, 0, 200, {"y"}},
      {"age limit", 850, 0, 0, 50, {"o2", "o3", "y"}},
      {"expiry off", -1, 0, 0, 0, {"o1", "o2", "o3", "y"}},
      {"database larger than the file count", 730, 0, 6000, 0, {"o1", "o2", "o3", "y"}},
      {"database smaller", 730, 0, 3, 50, {"o2", "o3", "y"}},
  };
  for (const Case& c : cases) {
    // Earlier cases deleted files, so every case starts again from an empty folder.
    for (const auto& n : listNames(m_dir.folder())) fs::remove(m_dir.path(n));
    learned("o1", 900, 50);
    learned("o2", 800, 50);
    learned("o3", 750, 100);
    learned("y", 10, 3000);
    TBlastCollector collector(c.expireDays, c.minAmount, c.dbMessages, 30, -1, 200,
                              m_dir.folder());
    EXPECT_EQ(collector.expire(true), c.removed) << c.name;
    EXPECT_EQ(listNames(m_dir.folder()), c.left) << c.name;
  }
}

TEST_F(BlastCollectorTest, ExpireWithoutDeleteLeavesDisk) {
  learned("o1", 900, 50);
  learned("y", 10, 3000);
  TBlastCollector c(730, 0, 0, 30, -1, 200, m_dir.folder());
  // The age pass reports the 50 messages of o1 while the files on disk are left untouched.
  EXPECT_EQ(c.expire(false), 50);
  EXPECT_EQ(c.Files.Count(), 1);
  EXPECT_EQ(listNames(m_dir.folder()).size(), 2u);
}

TEST_F(BlastCollectorTest, MessageLimitRemovesOldestWholeFiles) {
  // 5000 messages, limit 4000: n = 500; whole files go from the oldest.
  for (int i = 0; i < 10; ++i) learned("f" + std::to_string(i), 100 - i, 500);
  TBlastCollector c(730, 0, 0, 30, 4000, 200, m_dir.folder());
  // Files removed for the message limit are not counted, and the newest of these files is only 100
  // days old against a 730-day limit.
  EXPECT_EQ(c.expire(true), 0);  // the limit does not count; nothing is old enough
  EXPECT_EQ(c.Files.TotalMessages(), 4500);
  // f0 alone uses up n = 500, so f1 stays.
  EXPECT_FALSE(fs::exists(m_dir.path("f0")));
  EXPECT_TRUE(fs::exists(m_dir.path("f1")));
}

TEST_F(BlastCollectorTest, CombineMergesOldSmallFilesIntoTheOldest) {
  learned("a", 100, 1, "alpha bravo");
  learned("b", 90, 1, "bravo charlie");
  learned("c", 80, 1, "charlie delta");
  learned("young", 5, 1, "echo");
  learned("big", 95, 200, "foxtrot");
  // young is under the 30-day delay and big reaches CombinedPerFile (200), so only a, b and c take
  // part.
  TBlastCollector c(-1, -1, 0, 30, -1, 200, m_dir.folder());
  EXPECT_EQ(c.combine(), 2);
  EXPECT_EQ(listNames(m_dir.folder()), (std::vector<std::string>{"a", "big", "young"}));
  // Nothing else, such as a temporary file, is left beside the folder.
  EXPECT_EQ(listNames(m_dir.root()), (std::vector<std::string>{"files"}));

  TSimpleBlast merged;
  ASSERT_TRUE(merged.LoadFromFile(m_dir.path("a"), true));
  EXPECT_EQ(merged.ID, "a|b|c");
  EXPECT_EQ(merged.MessageCount, 3);
  // The merged file takes the date of its newest part, 80 days old.
  EXPECT_DOUBLE_EQ(merged.Date, Now() - 80);
  // Counts add up: bravo appears in a and b, charlie in b and c.
  EXPECT_EQ(blasttest::wordMap(merged),
            (std::map<std::string, int32_t>{{"alpha", 1}, {"bravo", 2}, {"charlie", 2},
                                            {"delta", 1}}));
}

TEST_F(BlastCollectorTest, CombineStopsAtCombinedPerFile) {
  for (int i = 0; i < 5; ++i) learned("f" + std::to_string(i), 100 - i, 2);
  TBlastCollector c(-1, -1, 0, 30, -1, 5, m_dir.folder());
  // f0 absorbs f1 and f2 (2 -> 4 -> 6); f3 absorbs f4.
  EXPECT_EQ(c.combine(), 3);
  EXPECT_EQ(listNames(m_dir.folder()), (std::vector<std::string>{"f0", "f3"}));
}

// Only a and b combine: b2 has a readable header but cut-short words, junk is unreadable, and db
// is a database rather than a learning file.
TEST_F(BlastCollectorTest, CombineLeavesUnreadableAndForeignFilesAlone) {
  learned("a", 100);
  learned("b", 90);
  // b2: readable header, words cut short.
  learned("b2", 85, 1, "juliet kilo lima");
  const std::string b2 = blasttest::readFile(m_dir.path("b2"));
  blasttest::writeFile(m_dir.path("b2"), b2.substr(0, b2.size() - 5));
  blasttest::writeFile(m_dir.path("junk"), "random bytes here");
  TSimpleBlast db;
  db.Mode = kBlastModeDatabase;
  db.Words.Append(TBlastWord{"w", 0, {1, 1, false, 0}});
  db.Date = Now() - 95;
  ASSERT_TRUE(db.SaveToFile(m_dir.path("db")));

  TBlastCollector c(-1, -1, 0, 30, -1, 200, m_dir.folder());
  EXPECT_EQ(c.combine(), 1);
  EXPECT_EQ(listNames(m_dir.folder()), (std::vector<std::string>{"a", "b2", "db", "junk"}));
  EXPECT_EQ(blasttest::readFile(m_dir.path("b2")), b2.substr(0, b2.size() - 5));
  TSimpleBlast merged;
  ASSERT_TRUE(merged.LoadFromFile(m_dir.path("a"), false));
  EXPECT_EQ(merged.ID, "a|b");
}

TEST_F(BlastCollectorTest, CombineKeepsPartsWhenTheMergedFileCannotBeStored) {
  learned("a", 100);
  learned("b", 90);
  TBlastCollector c(-1, -1, 0, 30, -1, 200, m_dir.folder());
  // Loads a's words first, so merging works in memory and only storing the result fails.
  ASSERT_TRUE(c.Files[0].EnsureLoaded());
  // The oldest file's name becomes a folder that no file can replace: storing fails.
  fs::remove(m_dir.path("a"));
  fs::create_directories(m_dir.path("a") + "/blocker");
  EXPECT_EQ(c.combine(), 0);
  // b's file still holds its own id, so the failed store touched no part.
  EXPECT_EQ(blasttest::readFile(m_dir.path("b")).substr(18, 1), "b");  // untouched
  EXPECT_TRUE(fs::is_directory(m_dir.path("a")));
  EXPECT_EQ(listNames(m_dir.root()), (std::vector<std::string>{"files"}));
}

TEST_F(BlastCollectorTest, DeleteMessageFromFolder) {
  learned("a", 100);
  learned("b", 90);
  learned("c", 80);
  {
    TBlastCollector c(-1, -1, 0, 30, -1, 200, m_dir.folder());
    // The collector lives in its own scope, so its list is gone before the next files are written.
    ASSERT_EQ(c.combine(), 2);  // a holds a|b|c
  }
  learned("d", 10);
  blasttest::writeFile(m_dir.path("junk"), std::string("\x05\0\0\0\0\0\0\0\0\0\0\0", 12));
  // No file holds x.
  EXPECT_FALSE(DeleteMessageFromFolder("x", m_dir.folder()));
  EXPECT_TRUE(DeleteMessageFromFolder("b", m_dir.folder()));
  // The whole combined file went, with all its messages.
  EXPECT_EQ(listNames(m_dir.folder()), (std::vector<std::string>{"d", "junk"}));
  // The file that held b is gone, so a second call finds nothing.
  EXPECT_FALSE(DeleteMessageFromFolder("b", m_dir.folder()));
}

}  // namespace
}  // namespace vel
