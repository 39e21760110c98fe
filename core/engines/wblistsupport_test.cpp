/*
 * Tests the white/black-list file functions against real files in a per-test data folder, with a
 * fake clock installed for the whole test. Each test writes the list files, calls one function,
 * and compares the files' text afterwards. Together the tests pin down five rules: entries compare
 * whole and ignore case; the automatic data files compare only the part before "|"; unchanged
 * manual lists are not rewritten; automatic entries carry the clock's day number. The last two
 * tests run two writers at once and check that the shared file lock keeps every writer's lines.
 */
#include "core/engines/wblistsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/engines/listfiles.h"
#include "core/engines/wblist.h"
#include "core/engines/wblistlock.h"

namespace vel {
namespace {

using test::readFile;
using test::writeFile;

class WBListSupportTest : public ::testing::Test {
 protected:
  // m_clock is declared before m_scoped, so it is built first and can be handed to the ScopedClock
  // here. The ScopedClock makes the code under test read the fake time, which today() also reads.
  WBListSupportTest() : m_scoped(m_clock) {}
  // The name is appended directly to dataFolder(), so that folder path must already end with a
  // separator.
  std::string file(const char* name) const { return m_folders.dataFolder() + name; }
  std::string read(const char* name) const { return readFile(file(name)); }
  void write(const char* name, const std::string& text) { writeFile(file(name), text); }
  // The day number of the fake instant; this is the value the tests expect after "|" in automatic
  // entries.
  std::string today() const { return std::to_string(DayNumber(m_clock.now())); }
  // Files that were not rewritten keep their old modification time.
  void backdate(const char* name) {
    // Setting the time five hours back leaves a wide gap to the one-hour window that rewritten()
    // checks, so a file written during the test is never mistaken for an untouched one.
    std::filesystem::last_write_time(
        file(name), std::filesystem::file_time_type::clock::now() - std::chrono::hours(5));
  }
  bool rewritten(const char* name) const {
    return std::filesystem::last_write_time(file(name)) >
           std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  }

  test::ScopedFolders m_folders;
  // A fixed instant, so today() gives the same day number for the whole test.
  FakeClock m_clock{EncodeDateTime(2024, 2, 20, 8, 0, 0, 0)};
  ScopedClock m_scoped;
};

TEST_F(WBListSupportTest, WhitelistingTakesTheEntryOffTheBlacklist) {
  write(kBlacklistOn, "a@x.org\r\nkeep@x.org\r\n");
  // The off list holds the same address in upper case and still ends up empty, so blacklist
  // removal ignores case.
  write(kBlacklistOff, "A@X.ORG\n");
  AddToWhitelist("a@x.org");
  EXPECT_EQ(read(kWhitelistOn), "a@x.org\r\n");  // created
  EXPECT_EQ(read(kBlacklistOn), "keep@x.org\r\n");
  EXPECT_EQ(read(kBlacklistOff), "");
}

TEST_F(WBListSupportTest, BlacklistingEndsWhiteAndAutomaticEntries) {
  write(kWhitelistOn, "Friend@X.org\r\nother@x.org\r\n");
  write(kWhitelistOff, "friend@x.org\r\n");
  write(kListsWbd, "friend@x.org|45000\r\nfriend@x.org.evil|45000\r\n");
  // Both duplicate lines for the address go, not only the first one.
  write(kListsWbc, "friend@x.org|45001\r\nfriend@x.org|45002\r\nz@x.org|1\r\n");
  AddToBlacklist("friend@x.org");
  EXPECT_EQ(read(kBlacklistOn), "friend@x.org\r\n");
  EXPECT_EQ(read(kWhitelistOn), "other@x.org\r\n");
  EXPECT_EQ(read(kWhitelistOff), "");
  EXPECT_EQ(read(kListsWbd), "friend@x.org.evil|45000\r\n");
  EXPECT_EQ(read(kListsWbc), "z@x.org|1\r\n");
}

TEST_F(WBListSupportTest, FilesAreRewrittenOnlyWhenChanged) {
  write(kWhitelistOn, "Joe@X.org\r\n");
  write(kWhitelistOff, "");
  write(kListsWbd, "");
  write(kListsWbc, "");
  for (const char* f : {kWhitelistOn, kWhitelistOff, kListsWbd, kListsWbc}) backdate(f);
  // The address is already there in another case, so nothing is appended and the file keeps its
  // old time.
  AddLineToFile(file(kWhitelistOn), "joe@x.org");  // present in another case
  RemoveFromWhitelist("nobody@x.org");
  EXPECT_FALSE(rewritten(kWhitelistOn));
  EXPECT_FALSE(rewritten(kWhitelistOff));
  EXPECT_TRUE(rewritten(kListsWbd));  // the automatic files are written whenever they exist
  EXPECT_TRUE(rewritten(kListsWbc));
  EXPECT_EQ(read(kWhitelistOn), "Joe@X.org\r\n");
}

TEST_F(WBListSupportTest, EntriesCompareWholeWithoutNormalisation) {
  write(kWhitelistOn, "Joe [joe@x.org]\r\n");
  RemoveFromWhitelist("joe@x.org");
  EXPECT_EQ(read(kWhitelistOn), "Joe [joe@x.org]\r\n");
  RemoveLinesFromFile(file(kWhitelistOn), {"x", "JOE [JOE@X.ORG]"});
  EXPECT_EQ(read(kWhitelistOn), "");
}

TEST_F(WBListSupportTest, MakeAutoWhiteWritesEntriesOfToday) {
  write(kBlacklistOn, "pal@x.org\r\nspam@y.org\r\n");
  write(kListsWbd, "pal@x.org|100\r\nold@x.org|200\r\n");
  write(kListsWbc, "pal@x.org|300\r\n");
  // The blacklist entry goes even though the given address differs in case. The old automatic line
  // is dropped and re-added in lower case with today's day number. New addresses are appended in
  // the order given, and the counter file is left alone.
  MakeAutoWhite({"Pal@X.org", "new@z.org"});
  EXPECT_EQ(read(kBlacklistOn), "spam@y.org\r\n");
  EXPECT_EQ(read(kListsWbd),
            "old@x.org|200\r\npal@x.org|" + today() + "\r\nnew@z.org|" + today() + "\r\n");
  EXPECT_EQ(read(kListsWbc), "pal@x.org|300\r\n");
}

TEST_F(WBListSupportTest, MakeAutoWhiteWithoutDataFileChangesOnlyTheBlacklist) {
  write(kBlacklistOn, "pal@x.org\r\n");
  MakeAutoWhite({"pal@x.org"});
  EXPECT_EQ(read(kBlacklistOn), "");
  // Without an existing data file, MakeAutoWhite does not create one.
  EXPECT_FALSE(std::filesystem::exists(file(kListsWbd)));
}

TEST_F(WBListSupportTest, RemoveFromAutoWhitelistCleansBothFiles) {
  write(kListsWbd, "a@x.org|1\r\nb@x.org|1\r\n");
  write(kListsWbc, "a@x.org|2\r\na@x.org|3\r\n");
  // Lookup ignores case, and every line for the address is removed from both files.
  RemoveFromAutoWhitelist("A@x.org");
  EXPECT_EQ(read(kListsWbd), "b@x.org|1\r\n");
  EXPECT_EQ(read(kListsWbc), "");
}

TEST_F(WBListSupportTest, UnreadableFileRaises) {
  // A directory at the file's path makes reading fail, which must surface as an exception rather
  // than an empty list.
  std::filesystem::create_directories(file(kWhitelistOn));  // a folder where the file should be
  EXPECT_THROW(AddToWhitelist("a@x.org"), std::exception);
}

// Automatic entries written on the host's thread while the worker saves its white list (which
// reads and rewrites the same file) are kept, and so are the worker's.
TEST_F(WBListSupportTest, AutomaticEntriesWrittenWhileTheWorkerSavesStay) {
  write(kListsWbd, "");
  constexpr int kEntries = 150;
  std::atomic<bool> done{false};
  std::atomic<int> saves{0};
  // Each iteration builds a list, changes it and lets it go, which saves it. That save reads and
  // rewrites the automatic data file while the host thread keeps appending to it.
  std::thread worker([&] {
    do {
      TWBList list(file(kWhitelistOn), "", "", file("lists"), true, 5, 180);
      list.AddItem("w@x.org");  // a list change, then a save when the list goes
      ++saves;
    } while (!done.load());
  });
  for (int i = 0; i < kEntries; ++i) MakeAutoWhite({"u" + std::to_string(i) + "@x.org"});
  done = true;
  worker.join();
  // Shows the worker finished at least one save, so the race was really exercised.
  ASSERT_GT(saves.load(), 0);
  const auto lines = readTextLines(file(kListsWbd));
  ASSERT_TRUE(lines);
  std::vector<std::string> missing;
  for (int i = 0; i < kEntries; ++i) {
    const std::string line = "u" + std::to_string(i) + "@x.org|" + today();
    if (std::find(lines->begin(), lines->end(), line) == lines->end()) missing.push_back(line);
  }
  // The streamed message is evaluated only when the expectation fails, so front() is only reached
  // when missing is non-empty.
  EXPECT_TRUE(missing.empty()) << missing.size() << " lost, first " << missing.front();
}

// Two writers of the same list file at once (the add-in's commands, the settings in another
// process): every line each of them added is in the file.
TEST_F(WBListSupportTest, LinesAddedByTwoWritersAtOnceAreAllKept) {
  constexpr int kEach = 150;
  write(kWhitelistOn, "");
  auto add = [this](const std::string& who) {
    for (int i = 0; i < kEach; ++i) AddLineToFile(file(kWhitelistOn), who + std::to_string(i));
  };
  std::thread other(add, "other");
  add("this");
  other.join();
  const auto lines = readTextLines(file(kWhitelistOn));
  ASSERT_TRUE(lines);
  // Each writer added 150 distinct lines; none were lost to an overlapping read and write.
  EXPECT_EQ(lines->size(), size_t(2 * kEach));

  // A removal too waits for a writer that holds the lock between its read and its write.
  std::thread removing;
  {
    // Holding the file's lock here acts as another writer in the middle of its read-modify-write.
    // The removal started inside must block until the block ends, then see the appended line.
    const TWBListFilesLock lock(ListFileLockBase(file(kWhitelistOn)));
    std::vector<std::string> read = *readTextLines(file(kWhitelistOn));
    removing = std::thread([this] { RemoveFromWhitelist("this0"); });
    // Gives the removal thread time to reach the lock before this writer finishes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    read.push_back("late@x.org");
    writeTextLines(file(kWhitelistOn), read);
  }
  removing.join();
  const std::string text = read(kWhitelistOn);
  EXPECT_NE(text.find("late@x.org"), std::string::npos);
  EXPECT_EQ(text.find("this0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vel
