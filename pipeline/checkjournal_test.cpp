#include "pipeline/checkjournal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testutil.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using Finished = std::vector<std::pair<std::string, bool>>;

class CheckJournalTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folders.dataFolder()); }
  std::string name() const { return folders.dataFolder() + kCheckJournal; }
  std::string text() const { return test::readFile(name()); }
  // A statistics file written as the worker writes it: the journal told first.
  void write(CheckJournal& j, const std::string& file, const std::string& content) {
    j.BeforeWrite(file, content);
    test::writeFile(file, content);
    j.Written(file);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string full = text();
    for (size_t from = 0, eol; (eol = full.find('\n', from)) != std::string::npos; from = eol + 1)
      out.push_back(full.substr(from, eol + 1 - from));
    return out;
  }
  test::ScopedFolders folders;
  const std::string stats = folders.dataFolder() + "statistics/2024-01.ini";
  const std::string geo = folders.dataFolder() + "statistics/geoip/2024-01.ini";
  const StatIncrement count{stats, "Messages", "Count"};
  const StatIncrement spam{stats, "Messages", "Spam"};
  const StatIncrement country{geo, "2024-01-15", "CN-0"};
};

// What a kill after each line leaves, read back at the next start.
TEST_F(CheckJournalTest, ReadBackAfterAKillAtEachLine) {
  {
    CheckJournal j(name());
    j.Begin("K1", true, "2024-01-15 12:00:00", {count, spam, country});
    j.Commit("K1");
    write(j, stats, "[Messages]\r\nCount=1\r\nSpam=1\r\n");
    write(j, geo, "[2024-01-15]\r\nCN-0=1\r\n");
    j.Record("K2", {count});
    j.Begin("K3", false, "2024-01-15 12:00:01", {count});  // its save failed or never happened
    j.Begin("K4", false, "2024-01-15 12:00:02", {count});
    j.Commit("K4");
    j.BeforeWrite(stats, "[Messages]\r\nCount=3\r\nSpam=1\r\n");  // killed before the write
  }
  const std::vector<std::string> all = lines();
  ASSERT_EQ(all.size(), 10u) << text();

  const struct {
    size_t lines;
    size_t unapplied;  // increments still to count
    Finished finished;
    std::vector<std::string> unsure;  // perhaps saved right before the end
  } cases[] = {
      {0, 0, {}, {}},
      {1, 0, {}, {"K1"}},                                   // K1 begun
      {2, 3, {{"K1", true}}, {}},                           // K1 saved
      {3, 1, {{"K1", true}}, {}},                           // statistics written
      {4, 0, {{"K1", true}}, {}},                           // GeoIP statistics written
      {6, 1, {{"K1", true}, {"K2", false}}, {}},            // K2 not judged, counted at once
      {8, 1, {{"K1", true}, {"K2", false}}, {"K3", "K4"}},  // K3 and K4 begun
      {10, 2, {{"K1", true}, {"K2", false}, {"K4", false}}, {"K3"}},  // the last write didn't
  };
  for (const auto& c : cases) {
    std::string cut;
    for (size_t i = 0; i < c.lines; ++i) cut += all[i];
    for (const std::string& torn : {std::string(), std::string("R\tK9\t0\t\t@/d/x.ini\tA=B")}) {
      SCOPED_TRACE(std::to_string(c.lines) + " lines" + (torn.empty() ? "" : ", torn write"));
      test::writeFile(name(), cut + torn);
      CheckJournal j(name());
      const CheckJournal::Recovery r = j.Read();
      EXPECT_EQ(r.Unapplied.size(), c.unapplied);
      EXPECT_EQ(r.Finished, c.finished);
      std::vector<std::string> unsure;
      for (const auto& u : r.Uncommitted) unsure.push_back(u.Key);
      EXPECT_EQ(unsure, c.unsure);
      EXPECT_EQ(text(), cut) << "a torn write is cut off";
    }
  }
  // The last write did happen: everything committed is counted.
  test::writeFile(stats, "[Messages]\r\nCount=3\r\nSpam=1\r\n");
  test::writeFile(name(), text() + all[8] + all[9]);
  EXPECT_TRUE(CheckJournal(name()).Read().Unapplied.empty());
  test::writeFile(name(), all[0] + all[1]);
  EXPECT_EQ(CheckJournal(name()).Read().Unapplied,
            (std::vector<StatIncrement>{count, spam, country}))
      << "each increment keeps its file";
  test::writeFile(name(), all[0]);
  EXPECT_EQ(CheckJournal(name()).Read().Uncommitted,
            (std::vector<CheckJournal::Unsure>{
                {"K1", true, "2024-01-15 12:00:00", {count, spam, country}}}))
      << "with the stamp its save writes";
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
                  "R\tK1\t2\t\t@/f\tA=B\nC\tK1\n"   // bad move flag
                  "R\tK2\t0\t\tA=B\nC\tK2\n"        // increment before any file
                  "R\tK3\t0\t\t@/f\tA=%4\nC\tK3\n"  // bad escape
                  "R\tK8\t0\nC\tK8\n"               // no stamp field
                  "C\tK4\n"                         // commit without record
                  "R\tK5\t0\t\t@/f\tA=B\nC\tK6\n"   // commit of another key
                  "Z\nW\t/f\n"                      // unknown, short
                  "R\tK7\t0\t\t@/f\tA=B\nC\tK7\n");
  test::LogCapture log;
  CheckJournal j(name());
  const auto r = j.Read();
  EXPECT_TRUE(log.has("TWorker.Create checkjournal.ent: damaged file " + name() +
                      ": 12 lines unreadable; skipped, the rest read"))
      << ::testing::PrintToString(log.lines());
  EXPECT_EQ(r.Finished, (Finished{{"K7", false}}));
  EXPECT_EQ(r.Unapplied, (std::vector<StatIncrement>{{"/f", "A", "B"}}));
  ASSERT_EQ(r.Uncommitted.size(), 1u);
  EXPECT_EQ(r.Uncommitted[0].Key, "K5") << "its commit line names another key";
}

TEST_F(CheckJournalTest, CompactionKeepsWhatIsNotCountedOrStillQueued) {
  CheckJournal j(name());
  j.Begin("K1", true, "2024-01-15 12:00:00", {count});
  j.Commit("K1");
  j.Record("K2", {count});
  write(j, stats, "[Messages]\r\nCount=2\r\n");
  j.Begin("K3", false, "2024-01-15 12:00:01", {count});  // its save failed
  j.Record("K4", {spam});                                // not counted in the file yet
  j.Compact([](const std::string& key) { return key == "K1"; });
  EXPECT_EQ(j.RecordCount(), 2u);

  CheckJournal back(name());
  const auto r = back.Read();
  EXPECT_EQ(r.Unapplied, std::vector<StatIncrement>{spam}) << "K1 stays counted";
  EXPECT_EQ(r.Finished, (Finished{{"K1", true}, {"K4", false}}));

  write(back, stats, "[Messages]\r\nCount=2\r\nSpam=1\r\n");
  back.Compact([](const std::string&) { return false; });
  EXPECT_EQ(text(), "");
  EXPECT_EQ(back.RecordCount(), 0u);

  // A check perhaps saved right before the end stays known while its key waits.
  back.Begin("K5", true, "2024-01-15 12:00:05", {spam});
  CheckJournal after(name());
  ASSERT_EQ(after.Read().Uncommitted.size(), 1u);
  after.Compact([](const std::string& key) { return key == "K5"; });
  EXPECT_EQ(CheckJournal(name()).Read().Uncommitted.size(), 1u);
  after.Compact([](const std::string&) { return false; });
  EXPECT_EQ(text(), "");
}

// The journal stays open for its appends; a compaction puts a new file in place (or cuts the
// old one), and the records after it go to the file in place and are read back.
TEST_F(CheckJournalTest, RecordsAfterACompactionReachTheFileInPlace) {
  CheckJournal j(name());
  j.Begin("K1", true, "2024-01-15 12:00:00", {count});
  j.Commit("K1");
  j.Compact([](const std::string& key) { return key == "K1"; });  // rewritten
  j.Begin("K2", false, "2024-01-15 12:00:01", {spam});
  auto r = CheckJournal(name()).Read();
  EXPECT_EQ(r.Finished, (Finished{{"K1", true}}));
  ASSERT_EQ(r.Uncommitted.size(), 1u);
  EXPECT_EQ(r.Uncommitted[0].Key, "K2");

  j.Commit("K2");
  write(j, stats, "[Messages]\r\nCount=1\r\nSpam=1\r\n");
  j.Compact([](const std::string&) { return false; });  // cut to nothing
  EXPECT_EQ(text(), "");
  j.Record("K3", {count});
  r = CheckJournal(name()).Read();
  EXPECT_EQ(r.Finished, (Finished{{"K3", false}}));
  EXPECT_EQ(r.Unapplied, std::vector<StatIncrement>{count});
}

}  // namespace
}  // namespace vel
