/*
 * Each test gets a fresh folder, writes monthly files into it, runs MergeStatisticsInis and checks
 * alles.ini, either byte for byte or by searching for parts. The tests cover case folding and sort
 * order, cutting a value to nine characters, stopping at a bad value, which names count as monthly
 * files, removing an old total, and concurrent merges watched by a reader that looks for a missing
 * or partial total.
 */
#include "core/base/statisticsmerge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace vel {
namespace {

namespace fs = std::filesystem;

class StatisticsMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the run's random seed and the test name, so each test of a run has its
    // own folder.
    m_dir = fs::temp_directory_path() /
            ("velstat_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run with the same seed and test name left behind.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // MergeStatisticsInis appends file names straight onto the folder, so the folder needs its
    // trailing '/'.
    m_folder = m_dir.string() + "/";
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Binary mode keeps the \r\n line ends exactly as written.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(m_folder + name, std::ios::binary) << text;
  }
  std::string result() {
    std::ifstream in(m_folder + "alles.ini", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path m_dir;
  std::string m_folder;
};

// The second merge reads both months again, not the earlier alles.ini, because that name does not
// begin with '2'.
TEST_F(StatisticsMergeTest, SumsSectionsAndKeysWithoutRegardToCase) {
  write("2024-01.ini", "[Spam]\r\ntotal=3\r\nDNSBL=1\r\n\r\n[White]\r\nb=2\r\na=1\r\n");
  MergeStatisticsInis(m_folder);
  // One file alone: sections lower-cased and sorted, keys sorted.
  EXPECT_EQ(result(), "[spam]\r\nDNSBL=1\r\ntotal=3\r\n\r\n[white]\r\na=1\r\nb=2\r\n\r\n");

  write("2024-02.ini", "[spam]\r\nTOTAL=4\r\nonlyhere=9\r\n\r\n[Geo]\r\nde=5\r\n");
  MergeStatisticsInis(m_folder);
  // total=3 from January plus TOTAL=4 from February gives 7; the directory order decides which
  // spelling is kept.
  const std::string text = result();
  // Key case of the first occurrence; the order of the listing decides which is first.
  EXPECT_TRUE(text.find("total=7\r\n") != std::string::npos ||
              text.find("TOTAL=7\r\n") != std::string::npos)
      << text;
  EXPECT_NE(text.find("[geo]\r\nde=5\r\n\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("onlyhere=9\r\n"), std::string::npos) << text;
  // Section names are sorted without regard to case: geo, then spam, then white.
  EXPECT_LT(text.find("[geo]"), text.find("[spam]"));
  EXPECT_LT(text.find("[spam]"), text.find("[white]"));
}

TEST_F(StatisticsMergeTest, ValueReadFromItsFirstNineCharacters) {
  // 1234567890123 is cut to its first nine characters, 123456789, which fits in int32_t.
  write("2023-12.ini", "[s]\r\nbig=1234567890123\r\n");
  MergeStatisticsInis(m_folder);
  EXPECT_EQ(result(), "[s]\r\nbig=123456789\r\n\r\n");
}

TEST_F(StatisticsMergeTest, BadValueAbandonsRestOfThatFileOnly) {
  // y=oops is no integer, so reading this file stops there: x=1 is kept and z=5 is never read.
  write("2023-11.ini", "[a]\r\nx=1\r\ny=oops\r\nz=5\r\n");
  MergeStatisticsInis(m_folder);
  EXPECT_EQ(result(), "[a]\r\nx=1\r\n\r\n");
}

// Only 2024-01.ini counts: alles.ini and notes.ini do not begin with '2', and 2geoip is a
// directory, so the file inside it is never visited.
TEST_F(StatisticsMergeTest, OnlyFilesBeginningWithTwoAndNoSubfolders) {
  write("alles.ini", "[old]\r\nq=1\r\n");
  write("notes.ini", "[a]\r\nx=100\r\n");
  fs::create_directories(m_dir / "2geoip");
  std::ofstream((m_dir / "2geoip" / "2024-01.ini").string()) << "[a]\r\nx=50\r\n";
  write("2024-01.ini", "[a]\r\nx=1\r\n");
  MergeStatisticsInis(m_folder);
  EXPECT_EQ(result(), "[a]\r\nx=1\r\n\r\n");
}

TEST_F(StatisticsMergeTest, NoMonthlyFileRemovesOldTotal) {
  write("alles.ini", "[old]\r\nq=1\r\n");
  MergeStatisticsInis(m_folder);
  EXPECT_FALSE(fs::exists(m_folder + "alles.ini"));
}

TEST_F(StatisticsMergeTest, MergesAtTheSameTimeNeverLoseOrTearTheTotal) {
  // The BLAST thread's daily merge and the settings' "update now" may run together; a reader
  // meanwhile always finds the whole total.
  for (int m = 1; m <= 12; ++m) {
    std::string text = "[detector]\r\n";
    for (int k = 0; k < 50; ++k)
      text += "key" + std::to_string(k) + "=" + std::to_string(m) + "\r\n";
    write("2023-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ".ini", text);
  }
  MergeStatisticsInis(m_folder);
  const std::string expected = result();
  // Every month gives each key its month number, so each key sums to 1+2+...+12 = 78.
  ASSERT_NE(expected.find("key49=78"), std::string::npos);
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0}, torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::ifstream in(m_folder + "alles.ini", std::ios::binary);
      // A failed open counts as missing, which is what deleting the old file before writing the
      // new one would show.
      if (!in) {
        ++missing;
        continue;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      // Any content other than the whole expected total counts as torn.
      if (ss.str() != expected) ++torn;
    }
  });
  std::vector<std::thread> mergers;
  for (int t = 0; t < 4; ++t)
    mergers.emplace_back([this] {
      // Four threads run 20 merges each, so 80 replacements happen while the reader keeps polling.
      for (int i = 0; i < 20; ++i) MergeStatisticsInis(m_folder);
    });
  for (auto& t : mergers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(result(), expected);
}

}  // namespace
}  // namespace vel
