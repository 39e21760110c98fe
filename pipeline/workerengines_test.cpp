/*
 * Tests each engine builder against files written into a per-test data folder. The fixture creates
 * that folder before each test and can write a BLAST database with chosen spam and ham counts. The
 * cases cover the resolver's choice of zones from a catalogue, the neutrals list, the BLAST
 * minimum gate, the duplicate checker, the city database gate and the unpacking of a gzip
 * download, the rule thresholds, and a malformed language file.
 */
#include "pipeline/workerengines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/engines/blastbase.h"
#include "core/engines/geoipunpack.h"
#include "pipeline/geoiptestutil.h"

#include <zlib.h>

namespace vel {
namespace {

class WorkerEnginesTest : public ::testing::Test {
 protected:
  std::string data() const { return folders.dataFolder(); }
  void SetUp() override { std::filesystem::create_directories(data()); }

  // Writes a database-mode file under lsf with the given counts, MessageCount being their sum. An
  // ASSERT inside this void helper ends only the helper, not the test.
  void writeBlastDatabase(int32_t spam, int32_t ham) {
    std::filesystem::create_directories(data() + "lsf");
    TSimpleBlast db;
    db.Mode = kBlastModeDatabase;
    db.SpamMessages = spam;
    db.HamMessages = ham;
    db.MessageCount = spam + ham;
    ASSERT_TRUE(db.SaveToFile(data() + kBlastDat));
  }

  test::ScopedFolders folders;
};

TEST_F(WorkerEnginesTest, ResolverTakesTheActiveZonesOfTheCatalogue) {
  TMemIniFile catalogue;
  // The catalogue holds a lower-case ip4 type, a URL zone, a section without zone, an unknown type
  // and a section that is never made active.
  catalogue.SetText(
      "[ipzone]\r\nzone=ip.test\r\ntype=ip4\r\n"
      "[urlzone]\r\nzone=uri.test\r\ntype=URL\r\n"
      "[nozone]\r\ntype=IP4\r\n"
      "[odd]\r\nzone=odd.test\r\ntype=RHS\r\n"
      "[inactive]\r\nzone=inactive.test\r\ntype=IP4\r\n");
  TWorkerConfig c;
  c.DnsblEnabled = true;
  // Of these names only urlzone and ipzone become zones: nozone lacks a zone, missing has no
  // section, and odd has type RHS.
  c.ActiveDnsbls = {"urlzone", "ipzone", "nozone", "missing", "odd"};
  c.DropSlowSeconds = 7;
  bool url = false;
  auto r = BuildResolver(c, catalogue, data(), url);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(url);
  std::map<std::string, std::pair<std::string, uint8_t>> zones;
  // Collected into a map, so the comparison ignores the order of the zones.
  for (const TDNSBLZone* z : r->Zones()) zones[z->Name] = {z->Zone, z->Kind};
  EXPECT_EQ(zones, (std::map<std::string, std::pair<std::string, uint8_t>>{
                       {"urlzone", {"uri.test", TDNSBLZone::kURL}},
                       {"ipzone", {"ip.test", TDNSBLZone::kIP4}}}));
  // DropSlowSeconds 7 gives a 7000 ms timeout.
  EXPECT_EQ(r->TimeoutMs(), 7000);

  c.ActiveDnsbls = {"ipzone"};
  r = BuildResolver(c, catalogue, data(), url);
  // url is still true from the first build; a build with only an IP4 zone must reset it.
  EXPECT_FALSE(url) << "URL zones present starts false at every build";

  c.ActiveDnsbls.clear();
  EXPECT_EQ(BuildResolver(c, catalogue, data(), url), nullptr) << "empty zones: no resolver";
  c.ActiveDnsbls = {"ipzone"};
  c.DnsblEnabled = false;
  EXPECT_EQ(BuildResolver(c, catalogue, data(), url), nullptr);
}

TEST_F(WorkerEnginesTest, NeutralsSplitAtBlanksAndLinesSorted) {
  // No file yet, so null.
  EXPECT_EQ(LoadNeutrals(data()), nullptr);
  // Mixes a single blank, CR LF and a double blank as separators.
  test::writeFile(data() + kDnsblNeutrals, "10.0.0.9 10.0.0.1\r\nb.example  A.example\r\n");
  auto n = LoadNeutrals(data());
  ASSERT_NE(n, nullptr);
  // The sorted order puts upper-case "A.example" before lower-case "b.example".
  EXPECT_EQ(*n, (std::vector<std::string>{"10.0.0.1", "10.0.0.9", "A.example", "b.example"}));
}

TEST_F(WorkerEnginesTest, BlastGateOnMinimumCounts) {
  TWorkerConfig c;
  c.BlastEnabled = true;
  c.BlastMinAmount = 3000;
  c.InspectToken = 12;
  // BLAST is on but there is no database file yet.
  EXPECT_EQ(BuildBlastRater(c, data()), nullptr) << "no database";
  const struct {
    int32_t spam, ham;
    bool built;
  } cases[] = {{2999, 5000, false}, {5000, 2999, false}, {3000, 3000, true}, {0, 0, false}};
  for (const auto& k : cases) {
    // Each case overwrites the same database file.
    writeBlastDatabase(k.spam, k.ham);
    auto r = BuildBlastRater(c, data());
    EXPECT_EQ(r != nullptr, k.built) << k.spam << "/" << k.ham;
    if (r) {
      // MaxWords comes from InspectToken.
      EXPECT_EQ(r->MaxWords, 12);
    }
  }
  c.BlastEnabled = false;
  EXPECT_EQ(BuildBlastRater(c, data()), nullptr);
}

TEST_F(WorkerEnginesTest, DupeCheckerWithGranularity) {
  TWorkerConfig c;
  c.DupesEnabled = true;
  c.DupesGranularity = 3;
  auto d = BuildDupeChecker(c, data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GranularityDays, 3);
  c.DupesEnabled = false;
  EXPECT_EQ(BuildDupeChecker(c, data()), nullptr);
}

TEST_F(WorkerEnginesTest, GeoIPGate) {
  TWorkerConfig c;
  c.GeoipEnabled = true;
  c.GeoipBlocked = ".cn.";
  EXPECT_EQ(BuildGeoIP(c, data()), nullptr) << "database missing";
  // A file of filler bytes: present, but not a city database.
  test::writeFile(data() + kGeoLiteCityDat, std::string(4096, '\x55'));
  c.GeoipBlocked.clear();
  EXPECT_EQ(BuildGeoIP(c, data()), nullptr) << "blocked list empty";
  c.GeoipBlocked = ".cn.";
  c.GeoipEnabled = false;
  EXPECT_EQ(BuildGeoIP(c, data()), nullptr) << "switched off";
  c.GeoipEnabled = true;
  // With every gate open, the filler file reaches the city-database constructor, which raises
  // runtime_error.
  EXPECT_THROW(BuildGeoIP(c, data()), std::runtime_error) << "not a city database";

  // The test utility's tiny database answers country KR for the address looked up below.
  test::writeFile(data() + kGeoLiteCityDat, test::tinyCityDatabase("KR"));
  auto city = BuildGeoIP(c, data());
  ASSERT_NE(city, nullptr) << "present";
  std::string code;
  EXPECT_TRUE(city->CountryCode("198.51.100.7", code));
  EXPECT_EQ(code, "KR");
}

TEST_F(WorkerEnginesTest, GeoIPDownloadIsUnpackedFirst) {
  const std::string raw = test::tinyCityDatabase("CN");
  std::filesystem::create_directories(data() + kGeoipFolder);
  // Only the packed download is written, with zlib, into the geoip folder; BuildGeoIP must unpack
  // it before its existence check finds the database.
  gzFile gz = gzopen((data() + kGeoipFolder + kGeoIPPacked).c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, raw.data(), static_cast<unsigned>(raw.size())), static_cast<int>(raw.size()));
  gzclose(gz);
  TWorkerConfig c;
  c.GeoipEnabled = true;
  c.GeoipBlocked = ".cn.";
  auto city = BuildGeoIP(c, data());
  ASSERT_NE(city, nullptr);
  std::string code;
  EXPECT_TRUE(city->CountryCode("203.0.113.9", code));
  EXPECT_EQ(code, "CN");
}

TEST_F(WorkerEnginesTest, RulesWithScoringThresholds) {
  TWorkerConfig c;
  c.RulesEnabled = true;
  c.ScoringEnabled = true;
  c.fnegativscore = -50;
  c.fpositivscore = 70;
  auto r = BuildRuleProcessor(c, data());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->SpamThreshold, -50);
  EXPECT_EQ(r->WhiteThreshold, 70);
  EXPECT_TRUE(r->ScoringEnabled);
  c.RulesEnabled = false;
  EXPECT_EQ(BuildRuleProcessor(c, data()), nullptr);
}

TEST_F(WorkerEnginesTest, MalformedLanguageFileRaises) {
  TWorkerConfig c;
  c.LanguagesEnabled = true;
  test::writeFile(folders.programFolder() + kLanguagesDef,
                  std::string("\0\0\0\0\1\0\0\0\0\0\0\0\xff\xff\xff\xff", 16));
  // A malformed definition file makes BuildLanguages raise; with the switch off it returns null.
  EXPECT_ANY_THROW(BuildLanguages(c, folders.programFolder()));
  c.LanguagesEnabled = false;
  EXPECT_EQ(BuildLanguages(c, folders.programFolder()), nullptr);
}

}  // namespace
}  // namespace vel
