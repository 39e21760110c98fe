#include "core/engines/dnsresolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/engines/dnsresponder_testutil.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

using testutil::DnsResponder;
using test::readFile;
using test::TempDir;
using namespace std::chrono_literals;

constexpr int64_t kMinuteMs = 60 * 1000;

// Polls testip as the worker does until the answer is no longer pending (bounded).
uint8_t answer(THostResolverThread& r, const std::string& aip,
               std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  uint8_t st = r.testip(aip);
  while (st == THostResolverThread::kPending && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
    st = r.testip(aip);
  }
  return st;
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

bool asked(const DnsResponder& dns, const std::string& name) {
  const auto q = dns.queries();
  return std::find(q.begin(), q.end(), name) != q.end();
}

class ResolverTest : public ::testing::Test {
 protected:
  std::unique_ptr<THostResolverThread> resolver(int hitLife = 60, int missLife = 60,
                                                int queryTimeoutMs = 10000) {
    return std::make_unique<THostResolverThread>(base(), hitLife, missLife, false,
                                                 ResolverSettings{m_dns.server(), queryTimeoutMs, 1});
  }
  std::string base() const { return m_dir.file("dnsbllist"); }

  TempDir m_dir;
  DnsResponder m_dns;
};

TEST_F(ResolverTest, NoZonesAnswersAtOnce) {
  auto r = resolver();
  EXPECT_EQ(r->testip("1.2.3.4"), THostResolverThread::kNothingToLookUp);
  EXPECT_EQ(r->State(), THostResolverThread::kStateNew);
  EXPECT_EQ(m_dns.queryCount(), 0u);
}

TEST_F(ResolverTest, HitsMissesAndQueryNames) {
  m_dns.list("4.3.2.1.bl.test");
  m_dns.list("evil.example.uri.test");
  auto r = resolver();
  r->AddDNSBL("BL1", "bl.test", TDNSBLZone::kIP4);
  r->AddDNSBL("URI", "uri.test", TDNSBLZone::kURL);
  r->AddDNSBL("BL1", "other.test", TDNSBLZone::kIP4);  // same name: ignored
  ASSERT_EQ(r->Zones().size(), 2u);
  EXPECT_EQ(r->Zones()[0]->Name, "URI");  // a new zone is asked first

  const struct {
    const char* address;
    uint8_t result;
    const char* query;
  } cases[] = {
      {"1.2.3.4", THostResolverThread::kListed, "4.3.2.1.bl.test"},
      {"1.2.3.5", THostResolverThread::kNotListed, "5.3.2.1.bl.test"},
      {"evil.example", THostResolverThread::kListed, "evil.example.uri.test"},
      {"good.example", THostResolverThread::kNotListed, "good.example.uri.test"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(*r, c.address), c.result) << c.address;
    EXPECT_TRUE(asked(m_dns, c.query)) << c.query;
  }
  EXPECT_EQ(r->GetHitDNSBLs("1.2.3.4"), "BL1");
  EXPECT_EQ(r->GetHitDNSBLs("evil.example"), "URI");
  // an address is asked only in zones of its kind
  EXPECT_FALSE(asked(m_dns, "1.2.3.4.uri.test"));
  EXPECT_FALSE(asked(m_dns, "evil.example.bl.test"));
  const size_t queries = m_dns.queryCount();
  EXPECT_EQ(r->testip("1.2.3.4"), THostResolverThread::kListed);  // from the cache
  EXPECT_EQ(m_dns.queryCount(), queries);
}

TEST_F(ResolverTest, OneListingZoneMakesAHit) {
  m_dns.list("9.0.0.10.listing.test");
  m_dns.setZone("late.test", {.delayMs = 0, .drop = false, .noiseFirst = false, .held = true});
  m_dns.list("9.0.0.10.late.test");
  auto r = resolver();
  r->AddDNSBL("LIST", "listing.test", TDNSBLZone::kIP4);
  r->AddDNSBL("CLEAN", "clean.test", TDNSBLZone::kIP4);
  r->AddDNSBL("LATE", "late.test", TDNSBLZone::kIP4);
  EXPECT_EQ(answer(*r, "10.0.0.9"), THostResolverThread::kListed);
  r->Stop();
  const std::string hits = readFile(base() + ".hit");
  EXPECT_NE(hits.find("LIST"), std::string::npos);
  EXPECT_EQ(readFile(base() + ".miss"), "");  // the miss of CLEAN is never recorded
}

TEST_F(ResolverTest, NoUsableZoneAnswersAtOnce) {
  auto r = resolver();
  r->AddDNSBL("URI", "uri.test", TDNSBLZone::kURL);
  EXPECT_EQ(r->testip("1.2.3.4"), THostResolverThread::kNothingToLookUp);
  auto r2 = resolver();
  r2->AddDNSBL("BL", "bl.test", TDNSBLZone::kIP4);
  EXPECT_EQ(r2->testip("host.example"), THostResolverThread::kNothingToLookUp);
  EXPECT_EQ(m_dns.queryCount(), 0u);
}

TEST_F(ResolverTest, BadAnswersAreIgnored) {
  m_dns.setZone("noisy.test", {.delayMs = 30, .drop = false, .noiseFirst = true});
  m_dns.setZone("gone.test", {.delayMs = 0, .drop = true, .noiseFirst = false});
  m_dns.list("7.7.7.7.noisy.test");
  auto r = resolver();
  r->AddDNSBL("NOISY", "noisy.test", TDNSBLZone::kIP4);
  EXPECT_EQ(answer(*r, "8.8.8.8"), THostResolverThread::kNotListed);  // forged hit ignored
  EXPECT_EQ(answer(*r, "7.7.7.7"), THostResolverThread::kListed);
  auto r2 = resolver(60, 60, 150);
  r2->AddDNSBL("GONE", "gone.test", TDNSBLZone::kIP4);
  EXPECT_EQ(answer(*r2, "1.1.1.1"), THostResolverThread::kNotListed);  // time-out: not listed
}

TEST_F(ResolverTest, TimeoutMsZeroNeverSuspends) {
  m_dns.setZone("slow.test", {.delayMs = 150, .drop = false, .noiseFirst = false});
  auto r = resolver(60, 60, 1000);
  r->AddDNSBL("SLOW", "slow.test", TDNSBLZone::kIP4);
  r->SetTimeoutMs(0);
  EXPECT_EQ(answer(*r, "1.0.0.1"), THostResolverThread::kNotListed);
  EXPECT_FALSE(r->Zones()[0]->Suspended.load());
}

// A slow answer still counts, suspends its zone for two minutes and gives up the zone's
// other lookups; after the suspension the given-up addresses are asked again.
TEST_F(ResolverTest, SlowZoneIsSuspended) {
  FakeClock fake(EncodeDateTime(2024, 6, 1, 12, 0, 0, 0));
  ScopedClock scoped(fake);
  m_dns.setZone("slow.test", {.delayMs = 0, .drop = false, .noiseFirst = false, .held = true});
  m_dns.list("1.0.0.10.slow.test");
  auto r = resolver();
  r->AddDNSBL("SLOW", "slow.test", TDNSBLZone::kIP4);
  r->SetTimeoutMs(1000);
  std::vector<std::string> addresses;
  for (int i = 1; i <= 8; ++i) addresses.push_back("10.0.0." + std::to_string(i));
  for (const auto& a : addresses) EXPECT_EQ(r->testip(a), THostResolverThread::kPending);
  // five lookups run at a time; time passes before their answers come
  ASSERT_TRUE(waitFor([&] { return m_dns.queryCount() == 5; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(m_dns.queryCount(), 5u);
  fake.advanceMs(5000);
  m_dns.release();

  ASSERT_TRUE(waitFor([&] { return r->Zones()[0]->Suspended.load(); }));
  EXPECT_EQ(r->Zones()[0]->TimeoutCount, 1);
  EXPECT_EQ(answer(*r, "10.0.0.1"), THostResolverThread::kListed);  // the slow answer counts
  // the others were given up; while suspended there is nothing to look up
  for (size_t i = 1; i < addresses.size(); ++i) {
    EXPECT_EQ(answer(*r, addresses[i]), THostResolverThread::kNothingToLookUp) << addresses[i];
  }
  std::this_thread::sleep_for(400ms);  // the cancelled lookups' answers arrive and are ignored
  EXPECT_EQ(m_dns.queryCount(), 5u);

  fake.advanceMs(2 * kMinuteMs + 1000);
  EXPECT_EQ(answer(*r, "10.0.0.8"), THostResolverThread::kNotListed);
  EXPECT_TRUE(asked(m_dns, "8.0.0.10.slow.test"));
  EXPECT_FALSE(r->Zones()[0]->Suspended.load());
}

TEST_F(ResolverTest, SlowAnswerIsLogged) {
  FakeClock fake(EncodeDateTime(2024, 6, 1, 12, 0, 0, 0));
  ScopedClock scoped(fake);
  StartLogger(m_dir.path() + "logs");
  m_dns.setZone("slow.test", {.delayMs = 0, .drop = false, .noiseFirst = false, .held = true});
  auto r = resolver();
  r->AddDNSBL("SLOW", "slow.test", TDNSBLZone::kIP4);
  r->SetTimeoutMs(100);
  EXPECT_EQ(r->testip("1.0.0.1"), THostResolverThread::kPending);
  ASSERT_TRUE(waitFor([&] { return m_dns.queryCount() == 1; }));
  fake.advanceMs(250);
  m_dns.release();
  EXPECT_EQ(answer(*r, "1.0.0.1"), THostResolverThread::kNotListed);
  EXPECT_EQ(r->testip("1.0.0.2"), THostResolverThread::kNothingToLookUp);  // suspended
  StopLogger();
  std::string log;
  for (const auto& f : std::filesystem::directory_iterator(m_dir.path() + "logs")) {
    log += readFile(f.path().string());
  }
  EXPECT_NE(log.find("DNSBL-timeout for SLOW after 0.25 sec. (0.1 max) for the 1 time.\r\n"),
            std::string::npos)
      << log;
}

TEST_F(ResolverTest, OverlongNamesAreNotListed) {
  auto r = resolver();
  r->AddDNSBL("URI", "uri.test", TDNSBLZone::kURL);
  const std::string name = std::string(5000, 'a') + ".example";
  EXPECT_EQ(answer(*r, name), THostResolverThread::kNotListed);
  EXPECT_EQ(answer(*r, "a..b"), THostResolverThread::kNotListed);
}

// An address whose cached answer expired is looked up again.
TEST_F(ResolverTest, ExpiredAnswerIsAskedAgain) {
  FakeClock fake(EncodeDateTime(2024, 6, 1, 12, 0, 0, 0));
  ScopedClock scoped(fake);
  auto r = resolver(4, 2);
  r->AddDNSBL("BL", "bl.test", TDNSBLZone::kIP4);
  EXPECT_EQ(answer(*r, "5.5.5.5"), THostResolverThread::kNotListed);
  EXPECT_EQ(m_dns.queryCount(), 1u);
  fake.advanceMs(3 * kMinuteMs);
  m_dns.list("5.5.5.5.bl.test");
  EXPECT_EQ(answer(*r, "5.5.5.5"), THostResolverThread::kListed);
  EXPECT_EQ(m_dns.queryCount(), 2u);
}

// Polling while answers arrive asks each address once: an answer recorded between the
// cache look-up and the submission is not asked for again.
TEST_F(ResolverTest, PollingWhileAnswersArriveAsksEachAddressOnce) {
  auto r = resolver(60, 60, 5000);
  r->AddDNSBL("BL", "bl.test", TDNSBLZone::kIP4);
  constexpr int kAddresses = 300;
  for (int i = 0; i < kAddresses; ++i) {
    const std::string aip = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    uint8_t st = r->testip(aip);
    while (st == THostResolverThread::kPending) {
      std::this_thread::yield();  // lets the resolver run even on a busy core
      st = r->testip(aip);
    }
    EXPECT_EQ(st, THostResolverThread::kNotListed) << aip;
  }
  EXPECT_EQ(m_dns.queryCount(), static_cast<size_t>(kAddresses));
}

// An answer that suspends its zone as it arrives is found by the polling worker: the address
// is not reported as one that nothing can look up.
TEST_F(ResolverTest, AnswerThatSuspendsItsZoneIsFoundWhilePolling) {
  m_dns.setZone("slow.test", {.delayMs = 3, .drop = false, .noiseFirst = false});
  constexpr int kTrials = 200;
  for (int i = 0; i < kTrials; ++i) {
    const std::string aip = "10.2.0." + std::to_string(i + 1);
    m_dns.list(ReverseDottedParts(aip) + ".slow.test");
    THostResolverThread r("", 60, 60, false, ResolverSettings{m_dns.server(), 2000, 1});
    r.AddDNSBL("SLOW", "slow.test", TDNSBLZone::kIP4);
    r.SetTimeoutMs(1);  // every answer comes too late and suspends the zone
    uint8_t st = r.testip(aip);
    while (st == THostResolverThread::kPending) {
      std::this_thread::yield();  // lets the resolver run even on a busy core
      st = r.testip(aip);
    }
    ASSERT_EQ(st, THostResolverThread::kListed) << aip;
    ASSERT_TRUE(r.Zones()[0]->Suspended.load());
  }
}

// Stopping joins the thread without waiting for the lookups under way, keeps the answers
// received so far and saves the cache, so a resolver built next reads them.
TEST_F(ResolverTest, StopKeepsAnswersForTheNextResolver) {
  m_dns.setZone("slow.test", {.delayMs = 0, .drop = false, .noiseFirst = false, .held = true});
  m_dns.list("2.2.2.2.fast.test");
  constexpr int kSlowQueryMs = 60000;
  auto r = resolver(60, 60, kSlowQueryMs);
  r->AddDNSBL("FAST", "fast.test", TDNSBLZone::kIP4);
  r->AddDNSBL("SLOW", "slow.test", TDNSBLZone::kIP4);
  EXPECT_EQ(answer(*r, "2.2.2.2"), THostResolverThread::kListed);
  EXPECT_EQ(r->testip("3.3.3.3"), THostResolverThread::kPending);
  ASSERT_TRUE(waitFor([&] { return asked(m_dns, "3.3.3.3.slow.test"); }));
  const auto before = std::chrono::steady_clock::now();
  r->Stop();
  // the held answers never come: a stop that waited for them would last the query time-out
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kSlowQueryMs / 2));
  EXPECT_EQ(r->State(), THostResolverThread::kStateStopped);
  EXPECT_EQ(r->testip("4.4.4.4"), THostResolverThread::kPending);  // stopped: nothing queued
  r.reset();

  auto next = resolver();
  next->AddDNSBL("FAST", "fast.test", TDNSBLZone::kIP4);
  const size_t queries = m_dns.queryCount();
  EXPECT_EQ(next->testip("2.2.2.2"), THostResolverThread::kListed);
  EXPECT_EQ(next->GetHitDNSBLs("2.2.2.2"), "FAST");
  EXPECT_EQ(m_dns.queryCount(), queries);
}

TEST_F(ResolverTest, WorkerVerdictsAndUncache) {
  auto r = resolver();
  r->AddDNSBL("BL", "bl.test", TDNSBLZone::kIP4);
  r->AddResult(true, "6.6.6.6", "F:BLAST");
  EXPECT_EQ(r->testip("6.6.6.6"), THostResolverThread::kListed);
  EXPECT_EQ(r->GetHitDNSBLs("6.6.6.6"), "F:BLAST");
  r->RemoveFromCache("6.6.6.6");
  EXPECT_EQ(answer(*r, "6.6.6.6"), THostResolverThread::kNotListed);
}

}  // namespace
}  // namespace vel
