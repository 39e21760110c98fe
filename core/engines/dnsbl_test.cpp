/*
 * Tests the DNSBL cache under a fake clock installed by the fixture, so minute stamps and expiry
 * depend only on advanceMs. They cover how hits and misses override each other, the joining of
 * names within a minute, expiry and the never-expires life, progressive lengthening, file round
 * trips with damaged lines, and concurrent use.
 */
#include "core/engines/dnsbl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/base/clock.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr int64_t kMinuteMs = 60 * 1000;

class DNSBLCacheTest : public ::testing::Test {
 protected:
  DNSBLCacheTest() : m_scoped(m_clock) {}
  std::string base() const { return m_dir.file("dnsbllist"); }
  std::string stamp() const { return std::to_string(MinuteStamp(m_clock.now())); }

  TempDir m_dir;
  FakeClock m_clock{EncodeDateTime(2024, 5, 2, 9, 30, 0, 0)};
  // Members are built in declaration order, so m_clock already exists when this takes it.
  ScopedClock m_scoped;
};

TEST_F(DNSBLCacheTest, StatusOfAddresses) {
  TDNSBLCache c("", 4, 2, false);
  c.add(true, "1.2.3.4", "BL1");
  c.add(false, "5.6.7.8", "");
  c.add(false, "1.2.3.4", "");  // a hit is not turned into a miss
  c.add(false, "9.9.9.9", "");
  c.add(true, "9.9.9.9", "BL1");  // a cached miss blocks a later hit
  const struct {
    const char* address;
    int status;
  } cases[] = {{"1.2.3.4", TDNSBLCache::kHit},     {"5.6.7.8", TDNSBLCache::kMiss},
               {"9.9.9.9", TDNSBLCache::kMiss},    {"1.2.3.", TDNSBLCache::kNotCached},
               {"1.2.3.45", TDNSBLCache::kNotCached}, {"Host.Example", TDNSBLCache::kNotCached}};
  for (const auto& k : cases) EXPECT_EQ(c.Lookup(k.address), k.status) << k.address;
  EXPECT_EQ(c.GetHitDNSBLs("1.2.3.4"), "BL1");
  EXPECT_EQ(c.GetHitDNSBLs("5.6.7.8"), "");
}

TEST_F(DNSBLCacheTest, HitWinsOverMissFromFile) {
  writeFile(base() + ".miss", "1.1.1.1|" + stamp() + "|\r\n");
  writeFile(base() + ".hit", "1.1.1.1|" + stamp() + "|BL\r\n");
  TDNSBLCache c(base(), 4, 2, false);
  EXPECT_EQ(c.Lookup("1.1.1.1"), TDNSBLCache::kHit);
}

TEST_F(DNSBLCacheTest, NamesOfOneMinuteJoinInOneLine) {
  TDNSBLCache c("", 4, 2, false);
  c.add(true, "1.2.3.4", "A");
  c.add(true, "1.2.3.4", "B");
  c.add(true, "1.2.3.4", "A");  // already there
  // A new minute means a new stamp, so C starts a second line while GetHitDNSBLs still returns the
  // first.
  m_clock.advanceMs(kMinuteMs);
  c.add(true, "1.2.3.4", "C");
  ASSERT_EQ(c.HitLines().size(), 2u);
  EXPECT_EQ(c.GetHitDNSBLs("1.2.3.4"), "A+B");
  EXPECT_EQ(c.HitLines()[1], "1.2.3.4|" + stamp() + "|C");
}

TEST_F(DNSBLCacheTest, EntriesExpireAfterTheirLife) {
  TDNSBLCache c("", 4, 2, false);
  c.add(true, "h", "BL");
  c.add(false, "m", "");
  EXPECT_EQ(c.Lookup("m"), TDNSBLCache::kMiss);  // clean-ups ran now; next ones in 4 and 2 min
  // The extra second makes now strictly later than the next miss clean-up time, which the strict
  // comparison in dueCleanups requires.
  m_clock.advanceMs(2 * kMinuteMs + 1000);
  EXPECT_EQ(c.Lookup("m"), TDNSBLCache::kNotCached);
  EXPECT_EQ(c.Lookup("h"), TDNSBLCache::kHit);
  // Now 4 minutes 1 second in: the hit clean-up is due and the 4-minute-old hit is removed.
  m_clock.advanceMs(2 * kMinuteMs);
  EXPECT_EQ(c.Lookup("h"), TDNSBLCache::kNotCached);
}

TEST_F(DNSBLCacheTest, LifeMinusOneNeverExpires) {
  TDNSBLCache c("", -1, -1, false);
  c.add(true, "h", "BL");
  c.add(false, "m", "");
  // 400 days exceeds even the year-long progressive life.
  m_clock.advanceMs(400LL * 24 * 60 * kMinuteMs);
  EXPECT_EQ(c.Lookup("h"), TDNSBLCache::kHit);
  EXPECT_EQ(c.Lookup("m"), TDNSBLCache::kMiss);
}

TEST_F(DNSBLCacheTest, ProgressiveCacheLengthensRepeatedHits) {
  TDNSBLCache c("", 10, 2, true);
  c.add(true, "1.2.3.4", "BL");
  EXPECT_EQ(c.HitLines().front(), "1.2.3.4|" + stamp() + "|BL");
  EXPECT_EQ(c.ProgressiveLines().front(), "1.2.3.4|" + stamp() + "|1");
  // Removing the hit keeps the progressive count, so the next hit is counted as the second.
  c.Remove("1.2.3.4");
  m_clock.advanceMs(5 * kMinuteMs);
  c.add(true, "1.2.3.4", "BL");
  // Recomputes the lengthened stamp the same way add does, with n = 2 and HitLife 10.
  const auto expected = static_cast<int64_t>(
      std::trunc(m_clock.now() * 1440.0 + (std::log(2.0) + 1.0) * 10));
  EXPECT_EQ(c.HitLines().front(), "1.2.3.4|" + std::to_string(expected) + "|BL");
  EXPECT_EQ(c.ProgressiveLines(), std::vector<std::string>{"1.2.3.4|" + stamp() + "|2"});
  // lives about (ln 2 + 2) x 10 minutes: there after 12 minutes, gone after 27
  m_clock.advanceMs(12 * kMinuteMs);
  EXPECT_EQ(c.Lookup("1.2.3.4"), TDNSBLCache::kHit);
  // At 27 minutes the clean-up set by the Lookup at 12 (due at 22) has run and drops the line,
  // whose end lies near 26.9.
  m_clock.advanceMs(15 * kMinuteMs);
  EXPECT_EQ(c.Lookup("1.2.3.4"), TDNSBLCache::kNotCached);
}

TEST_F(DNSBLCacheTest, RemoveAllKeepsProgressiveLines) {
  {
    TDNSBLCache c(base(), 4, 2, true);
    c.add(true, "1.2.3.4", "BL");
    c.add(false, "5.6.7.8", "");
    c.Remove(TDNSBLCache::kRemoveAll);
    EXPECT_EQ(c.Lookup("1.2.3.4"), TDNSBLCache::kNotCached);
  }
  // Leaving the scope ran the destructor, which wrote the files with CRLF line ends.
  EXPECT_EQ(readFile(base() + ".hit"), "");
  EXPECT_EQ(readFile(base() + ".miss"), "");
  EXPECT_EQ(readFile(base() + ".pro"), "1.2.3.4|" + stamp() + "|1\r\n");
}

TEST_F(DNSBLCacheTest, FilesRoundTripAndDamagedLinesAreDropped) {
  {
    TDNSBLCache c(base(), 4, 2, false);
    c.add(true, "1.2.3.4", "BL1");
    c.add(false, "host.example", "");
  }
  EXPECT_EQ(readFile(base() + ".hit"), "1.2.3.4|" + stamp() + "|BL1\r\n");
  EXPECT_EQ(readFile(base() + ".miss"), "host.example|" + stamp() + "|\r\n");
  EXPECT_FALSE(std::filesystem::exists(base() + ".pro"));  // not progressive

  // Appends damaged text after the saved line: no separators, a leading separator, a non-numeric
  // stamp, an overlong address and blank lines.
  writeFile(base() + ".hit", readFile(base() + ".hit") + "garbage\n|1|x\r\n2.2.2.2|x|BL\r" +
                                 std::string(10000, '9') + "|1|\r\n\r\n");
  TDNSBLCache c(base(), 4, 2, false);
  EXPECT_EQ(c.HitLines(), std::vector<std::string>{"1.2.3.4|" + stamp() + "|BL1"});
  EXPECT_EQ(c.Lookup("host.example"), TDNSBLCache::kMiss);
}

TEST_F(DNSBLCacheTest, TwoThreadsShareOneCache) {
  TDNSBLCache c("", -1, -1, false);
  std::thread t([&c] {
    // Even indices are hits and odd ones misses, all with distinct addresses, so each list must
    // end with exactly 1000 lines.
    for (int i = 0; i < 2000; ++i) c.add(i % 2 == 0, "a" + std::to_string(i), "BL");
  });
  for (int i = 0; i < 2000; ++i) {
    // These reads race the writer thread; only the cache's own lock keeps them consistent, and
    // their results are not checked.
    c.Lookup("a" + std::to_string(i));
    c.GetHitDNSBLs("a" + std::to_string(i));
  }
  t.join();
  EXPECT_EQ(c.HitLines().size(), 1000u);
  EXPECT_EQ(c.MissLines().size(), 1000u);
}

}  // namespace
}  // namespace vel
