#include "pipeline/checkjournal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testutil.h"

namespace vel {
namespace {

class CheckJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folders.dataFolder()); }
  std::string name() const { return folders.dataFolder() + kCheckJournal; }
  std::string text() const { return test::readFile(name()); }
  test::ScopedFolders folders;
};

const StatIncrement kCount{"/d/2024-01.ini", "Messages", "Count"};
const StatIncrement kSpam{"/d/2024-01.ini", "Messages", "Spam"};
const StatIncrement kGeo{"/d/geoip/2024-01.ini", "2024-01-15", "CN-0"};

// What a kill after each line leaves, read back at the next start.
TEST_F(CheckJournalTest, ReadBackAfterAKillAtEachLine) {
  {
    CheckJournal j(name());
    j.Begin("K1", true, {kCount, kSpam, kGeo});
    j.Commit("K1");
    j.StatisticsWritten();
    j.Record("K2", {kCount});
    j.Begin("K3", false, {kCount});  // its save failed or never happened
    j.Begin("K4", false, {kCount});
    j.Commit("K4");
  }
  const std::string full = text();
  std::vector<std::string> lines;
  for (size_t from = 0, eol; (eol = full.find('\n', from)) != std::string::npos; from = eol + 1)
    lines.push_back(full.substr(from, eol + 1 - from));
  ASSERT_EQ(lines.size(), 8u) << full;

  using Finished = std::vector<std::pair<std::string, bool>>;
  const struct {
    size_t lines;
    size_t unapplied;  // increments still to count
    Finished finished;
  } cases[] = {
      {0, 0, {}},
      {1, 0, {}},                             // K1 begun
      {2, 3, {{"K1", true}}},                 // K1 saved
      {3, 0, {{"K1", true}}},                 // statistics written
      {5, 1, {{"K1", true}, {"K2", false}}},  // K2 not judged, counted at once
      {7, 1, {{"K1", true}, {"K2", false}}},  // K3 and K4 begun
      {8, 2, {{"K1", true}, {"K2", false}, {"K4", false}}},
  };
  for (const auto& c : cases) {
    std::string cut;
    for (size_t i = 0; i < c.lines; ++i) cut += lines[i];
    for (const std::string& torn : {std::string(), std::string("R\tK9\t0\t@/d/x.ini\tA=B")}) {
      SCOPED_TRACE(std::to_string(c.lines) + " lines" + (torn.empty() ? "" : ", torn write"));
      test::writeFile(name(), cut + torn);
      CheckJournal j(name());
      const CheckJournal::Recovery r = j.Read();
      EXPECT_EQ(r.Unapplied.size(), c.unapplied);
      EXPECT_EQ(r.Finished, c.finished);
    }
  }
  test::writeFile(name(), lines[0] + lines[1]);
  EXPECT_EQ(CheckJournal(name()).Read().Unapplied,
            (std::vector<StatIncrement>{kCount, kSpam, kGeo}))
      << "each increment keeps its file";
}

TEST_F(CheckJournalTest, TextsFromMailSurviveTheRoundTrip) {
  const StatIncrement odd{"/d/a\tb%c.ini", "From-domains", "x=y@z\r\n\x7F%41 \xB0"};
  {
    CheckJournal j(name());
    j.Record(
        "!\xB0"
        "00AB//CD",
        {odd});
  }
  EXPECT_EQ(text().find('\r'), std::string::npos);
  CheckJournal j(name());
  const auto r = j.Read();
  ASSERT_EQ(r.Unapplied.size(), 1u);
  EXPECT_EQ(r.Unapplied[0], odd);
  ASSERT_EQ(r.Finished.size(), 1u);
  EXPECT_EQ(r.Finished[0].first,
            "!\xB0"
            "00AB//CD");
}

TEST_F(CheckJournalTest, DamagedLinesAreSkipped) {
  test::writeFile(name(),
                  "R\tK1\t2\t@/f\tA=B\nC\tK1\n"   // bad move flag
                  "R\tK2\t0\tA=B\nC\tK2\n"        // increment before any file
                  "R\tK3\t0\t@/f\tA=%4\nC\tK3\n"  // bad escape
                  "C\tK4\n"                       // commit without record
                  "R\tK5\t0\t@/f\tA=B\nC\tK6\n"   // commit of another key
                  "Z\n"
                  "R\tK7\t0\t@/f\tA=B\nC\tK7\n");
  CheckJournal j(name());
  const auto r = j.Read();
  EXPECT_EQ(r.Finished, (std::vector<std::pair<std::string, bool>>{{"K7", false}}));
  EXPECT_EQ(r.Unapplied, (std::vector<StatIncrement>{{"/f", "A", "B"}}));
}

TEST_F(CheckJournalTest, CompactionKeepsWhatIsNotCountedOrStillQueued) {
  CheckJournal j(name());
  j.Begin("K1", true, {kCount});
  j.Commit("K1");
  j.Record("K2", {kCount});
  j.StatisticsWritten();
  j.Begin("K3", false, {kCount});  // never saved
  j.Record("K4", {kSpam});         // not counted in the files yet
  j.Compact([](const std::string& key) { return key == "K1"; });
  EXPECT_EQ(j.RecordCount(), 2u);

  CheckJournal back(name());
  const auto r = back.Read();
  EXPECT_EQ(r.Unapplied, std::vector<StatIncrement>{kSpam}) << "K1 stays counted";
  EXPECT_EQ(r.Finished, (std::vector<std::pair<std::string, bool>>{{"K1", true}, {"K4", false}}));

  back.StatisticsWritten();
  back.Compact([](const std::string&) { return false; });
  EXPECT_EQ(text(), "");
  EXPECT_EQ(back.RecordCount(), 0u);
}

}  // namespace
}  // namespace vel
