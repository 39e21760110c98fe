/*
 * Tests DnsLookupSlot against a local test responder with listed, unlisted, noisy and silent
 * zones, and checks cancelling and destroying a slot mid-lookup. The lookup helper is a minimal
 * poll loop of the kind the resolver runs.
 */
#include "core/engines/dnslookupslot.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/engines/dnsresponder_testutil.h"

namespace vel {
namespace {

// Drives one slot until its lookup completes or the time runs out.
int lookup(DnsLookupSlot& slot, const std::string& name) {
  // -1 is never a completion code here, so it marks a lookup that never finished.
  int result = -1;
  bool done = false;
  slot.start(name, [&](int error) {
    result = error;
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> fds;
    slot.addPollFds(fds);
    ::poll(fds.data(), fds.size(), slot.nextTimeoutMs(50));
    // process runs even when poll timed out, so c-ares handles its time-outs and retries.
    slot.process(fds.data(), fds.size());
  }
  return result;
}

TEST(DnsLookupSlotTest, AnswersOverUdp) {
  testutil::DnsResponder dns;
  dns.list("2.0.0.127.bl.test");
  dns.setZone("noisy.test", {.delayMs = 20, .drop = false, .noiseFirst = true});
  dns.setZone("dead.test", {.delayMs = 0, .drop = true, .noiseFirst = false});
  // Answers must not meet a time-out however slowly the responder runs; only the dead zone
  // waits for one.
  DnsLookupSlot answered({dns.server(), 10000, 1});
  // 200 ms with one try makes the dead zone fail quickly.
  DnsLookupSlot timedOut({dns.server(), 200, 1});

  struct Case {
    const char* name;
    bool listed;
    DnsLookupSlot& slot;
  };
  const Case cases[] = {
      {"2.0.0.127.bl.test", true, answered},
      {"3.0.0.127.bl.test", false, answered},
      {"x.noisy.test", false, answered},  // the listing answer for another id is ignored
      {"x.dead.test", false, timedOut},   // no answer: time-out
  };
  for (const auto& c : cases) {
    const int r = lookup(c.slot, c.name);
    EXPECT_EQ(r == DnsLookupSlot::kListed, c.listed) << c.name << " gave " << r;
    EXPECT_EQ(c.slot.answer(), c.listed ? "127.0.0.2" : "") << c.name;
    EXPECT_NE(r, -1) << c.name << " never completed";
    EXPECT_FALSE(c.slot.busy());
  }
  // Cases run in order, so the listed name is the first query the responder saw.
  EXPECT_EQ(dns.queries().front(), "2.0.0.127.bl.test");
}

TEST(DnsLookupSlotTest, CancelCompletesWithCancelled) {
  testutil::DnsResponder dns;
  dns.setZone("slow.test", {.delayMs = 2000, .drop = false, .noiseFirst = false});
  DnsLookupSlot slot({dns.server(), 5000, 1});
  int result = -1;
  slot.start("a.slow.test", [&](int error) { result = error; });
  EXPECT_TRUE(slot.busy());
  // No polling follows: cancel delivers the completion before it returns.
  slot.cancel();
  EXPECT_EQ(result, DnsLookupSlot::kCancelled);
  EXPECT_FALSE(slot.busy());
}

TEST(DnsLookupSlotTest, DestroyingARunningSlotCallsNothing) {
  testutil::DnsResponder dns;
  dns.setZone("slow.test", {.delayMs = 2000, .drop = false, .noiseFirst = false});
  bool called = false;
  {
    DnsLookupSlot slot({dns.server(), 5000, 1});
    slot.start("a.slow.test", [&](int) { called = true; });
  }
  // The slot was destroyed with its query still open, and its completion was never invoked.
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vel
