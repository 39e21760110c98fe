// DNS blocklist resolver against a DNS responder on 127.0.0.1.
//   lists_resolver_bench [ADDRESSES] [ANSWER_DELAY_MS]
// Asks ADDRESSES distinct IPv4 addresses in 3 IP4 zones (every 10th address listed in one
// zone), polls testip as the worker does, and reports the time until every address has its
// answer, look-ups per second and the most queries the responder saw in flight at once.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/base/testutil.h"
#include "core/engines/dnsresolver.h"
#include "core/engines/dnsresponder_testutil.h"

int main(int argc, char** argv) {
  const int addresses = argc > 1 ? std::stoi(argv[1]) : 1000;
  const int delayMs = argc > 2 ? std::stoi(argv[2]) : 0;
  const char* zones[] = {"zen.bench", "bl.bench", "cbl.bench"};

  vel::testutil::DnsResponder dns;
  std::vector<std::string> ips;
  for (int i = 0; i < addresses; ++i) {
    const int a = 10 + i / 65536, b = (i / 256) % 256, c = i % 256;
    ips.push_back(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + ".7");
    if (i % 10 == 0) {
      dns.list("7." + std::to_string(c) + "." + std::to_string(b) + "." + std::to_string(a) +
               "." + zones[i % 3]);
    }
  }
  for (const char* z : zones) dns.setZone(z, {delayMs, false, false});

  vel::test::TempDir dir;
  vel::THostResolverThread resolver(dir.file("dnsbllist"), 60, 60, false,
                                    vel::ResolverSettings{dns.server(), 2000, 2});
  for (const char* z : zones) resolver.AddDNSBL(z, z, vel::TDNSBLZone::kIP4);

  const auto start = std::chrono::steady_clock::now();
  std::vector<bool> done(ips.size(), false);
  size_t remaining = ips.size(), listed = 0;
  while (remaining > 0) {
    for (size_t i = 0; i < ips.size(); ++i) {
      if (done[i]) continue;
      const uint8_t st = resolver.testip(ips[i]);
      if (st == vel::THostResolverThread::kPending) continue;
      done[i] = true;
      --remaining;
      listed += st == vel::THostResolverThread::kListed;
    }
    if (remaining) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5)) break;
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t lookups = dns.queryCount();
  std::printf("%d addresses x 3 zones, answer delay %d ms: drained in %.3f s\n", addresses,
              delayMs, secs);
  std::printf("%zu look-ups = %.0f look-ups/s, %.0f addresses/s; %zu listed, %zu unanswered\n",
              lookups, lookups / secs, addresses / secs, listed, remaining);
  std::printf("most queries in flight at the responder: %zu\n", dns.maxInFlight());
  return 0;
}
