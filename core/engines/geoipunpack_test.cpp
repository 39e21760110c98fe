/*
 * Tests the GeoIP unpacking in a temporary folder. They check when it unpacks by file age and the
 * forced flag, and that damaged or oversized archives leave the old .dat and no extra file. They
 * also check which files count as complete gzip, and that two concurrent forced unpacks end with
 * the whole database.
 */
#include "core/engines/geoipunpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/base/testutil.h"
#include "core/engines/gzip_testutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::deflatePacked;

class GeoIPUnpackTest : public ::testing::Test {
 protected:
  std::string gz() const { return m_dir.file(kGeoIPPacked); }
  std::string dat() const { return m_dir.file(kGeoIPDatabase); }
  // Sets a file's modification time to the given number of hours before now, so each case controls
  // which of .gz and .dat is newer.
  void age(const std::string& file, int hours) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(hours));
  }
  TempDir m_dir;
  // 300008 bytes, more than one 64 KiB output chunk, so inflation runs through several output
  // chunks.
  const std::string m_database = std::string(300000, 'g') + "database";
};

TEST_F(GeoIPUnpackTest, UnpacksWhenNewerOrForced) {
  // windowBits 31 packs a gzip stream and 15 a zlib stream, and the unpacker accepts both;
  // datAgeHours is unused when datExists is false.
  const struct {
    const char* name;
    int windowBits;
    bool datExists;
    int gzAgeHours, datAgeHours;
    bool forced;
    bool unpacked;
  } cases[] = {
      {"gzip newer than dat", 31, true, 1, 2, false, true},
      {"zlib stream", 15, true, 1, 2, false, true},
      {"no dat yet", 31, false, 1, 0, false, true},
      {"gzip older than dat", 31, true, 2, 1, false, false},
      {"older but forced", 31, true, 2, 1, true, true},
  };
  for (const auto& c : cases) {
    writeFile(gz(), deflatePacked(m_database, c.windowBits));
    age(gz(), c.gzAgeHours);
    // Each case starts without a .dat so a result from the previous case can't carry over.
    fs::remove(dat());
    if (c.datExists) {
      writeFile(dat(), "old");
      age(dat(), c.datAgeHours);
    }
    EXPECT_EQ(UnpackGeoIPDatabaseIn(m_dir.path(), c.forced), c.unpacked) << c.name;
    // Where nothing was unpacked the .dat must be unchanged: "old", or empty where none was
    // written.
    EXPECT_EQ(readFile(dat()), c.unpacked ? m_database : std::string(c.datExists ? "old" : ""))
        << c.name;
  }
}

TEST_F(GeoIPUnpackTest, OnlyTheDatabaseDoesNothing) {
  writeFile(dat(), "old");
  EXPECT_FALSE(UnpackGeoIPDatabaseIn(m_dir.path(), true));
  EXPECT_EQ(readFile(dat()), "old");
}

// A failed unpack keeps the previous database, leaves no temporary file, and is tried again.
TEST_F(GeoIPUnpackTest, BadArchivesKeepTheOldDatabase) {
  const std::string good = deflatePacked(m_database, 31);
  const struct {
    const char* name;
    std::string packed;
    // cap is the maxBytes passed to the unpack; 1000 is far below the 300008-byte database, so
    // even the good archive fails as too large.
    uint64_t cap;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), kMaxGeoIPDatabaseBytes},
      {"no trailer", good.substr(0, good.size() - 4), kMaxGeoIPDatabaseBytes},
      {"bogus", std::string("\x1f\x8b not really gzip at all"), kMaxGeoIPDatabaseBytes},
      {"empty", std::string(), kMaxGeoIPDatabaseBytes},
      {"too large", good, 1000},
  };
  for (const auto& c : cases) {
    writeFile(dat(), "old");
    // The .dat is older than the .gz, so every case reaches the unpack step rather than stopping
    // at the time check.
    age(dat(), 2);
    writeFile(gz(), c.packed);
    age(gz(), 1);
    EXPECT_FALSE(UnpackGeoIPDatabaseIn(m_dir.path(), false, c.cap)) << c.name;
    EXPECT_EQ(readFile(dat()), "old") << c.name;
    size_t files = 0;
    // Only the .gz and the .dat may remain; a third regular file would be a leftover temporary
    // file.
    for (const auto& e : fs::directory_iterator(m_dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << c.name;
  }
  // the download is repaired: the next call unpacks it
  writeFile(gz(), good);
  // The .gz is aged again after being rewritten so it stays newer than the .dat.
  age(gz(), 1);
  EXPECT_TRUE(UnpackGeoIPDatabaseIn(m_dir.path(), false));
  EXPECT_EQ(readFile(dat()), m_database);
}

TEST_F(GeoIPUnpackTest, CompleteGzipFile) {
  const std::string good = deflatePacked(m_database, 31);
  // A zlib stream inflates but lacks the gzip magic, so it is not complete; "magic only" passes
  // the magic check and then fails as truncated.
  const struct {
    const char* name;
    std::string content;
    bool complete;
  } cases[] = {
      {"whole gzip stream", good, true},
      {"cut off", good.substr(0, good.size() / 2), false},
      {"zlib, not gzip", deflatePacked(m_database, 15), false},
      {"html error page", "<html>404</html>", false},
      {"empty", "", false},
      {"magic only", "\x1f\x8b", false},
  };
  for (const auto& c : cases) {
    writeFile(gz(), c.content);
    EXPECT_EQ(IsCompleteGzipFile(gz()), c.complete) << c.name;
  }
  writeFile(gz(), good);
  // 10 bytes is below the unpacked size, so the cap rejects a stream that is otherwise whole.
  EXPECT_FALSE(IsCompleteGzipFile(gz(), 10)) << "unpacks to more than allowed";
  EXPECT_FALSE(IsCompleteGzipFile(m_dir.file("missing.gz")));
}

TEST_F(GeoIPUnpackTest, TwoUnpacksAtOnce) {
  writeFile(gz(), deflatePacked(m_database, 31));
  // Both calls are forced, so each one unpacks; the mutex runs them one after the other, and
  // afterwards the .dat must hold the whole database.
  std::thread other([this] { UnpackGeoIPDatabaseIn(m_dir.path(), true); });
  UnpackGeoIPDatabaseIn(m_dir.path(), true);
  other.join();
  EXPECT_EQ(readFile(dat()), m_database);
}

}  // namespace
}  // namespace vel
