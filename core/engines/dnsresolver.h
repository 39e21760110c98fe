// THostResolverThread: asks the configured DNS blocklist zones about addresses (IPv4 relay
// addresses in IP4 zones, host names in URL zones) in the background and records the
// outcome in its TDNSBLCache, where the worker's next testip finds it. The worker never
// waits inside a call. A zone that answers too slowly is suspended for two minutes.
//
// Threads: testip, GetHitDNSBLs, RemoveFromCache, AddResult, AddDNSBL and Stop are called
// by the owner (the worker); Execute and the lookups run on the resolver's own thread. The
// owner adds the zones before the first testip and destroys the object (or calls Stop),
// which joins the thread, moves the received answers into the cache and saves it, so a
// resolver built afterwards reads complete files.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/base/datetime.h"
#include "core/base/loggingTS.h"
#include "core/base/threadbase.h"
#include "core/engines/dnsbl.h"
#include "core/engines/dnslookupslot.h"

namespace vel {

// One blocklist zone.
struct TDNSBLZone {
  static constexpr size_t kMaxName = 20;
  static constexpr size_t kMaxZone = 40;
  static constexpr uint8_t kIP4 = 0;
  static constexpr uint8_t kURL = 1;

  std::string Name;  // what a hit records
  std::string Zone;  // the DNS zone
  uint8_t Kind = kIP4;
  // Written by the resolver thread; read by testip to see whether a lookup is possible.
  std::atomic<bool> Suspended{false};
  std::atomic<TDateTime> SuspendedUntil{0};
  int32_t TimeoutCount = 0;  // written by the resolver thread only, before it sets Suspended
};

class THostResolverThread final : public TThreadBase {
 public:
  // testip results.
  static constexpr uint8_t kPending = 0;
  static constexpr uint8_t kListed = 1;
  static constexpr uint8_t kNotListed = 2;
  static constexpr uint8_t kNothingToLookUp = 3;  // no zone (usable for this address)

  // States.
  static constexpr uint8_t kStateNew = 0;
  static constexpr uint8_t kStateIdle = 1;
  static constexpr uint8_t kStateWorking = 2;
  static constexpr uint8_t kStateStopAsked = 3;
  static constexpr uint8_t kStateStopped = 4;

  static constexpr int kSlotCount = 5;           // lookups running at a time
  static constexpr double kSuspensionDays = 2.0 / 1440.0;

  // Created suspended: the first testip starts the thread. The cache uses DataFileBase
  // (e.g. the data folder + "dnsbllist") and the lives in minutes.
  THostResolverThread(const std::string& DataFileBase, int32_t HitLife, int32_t MissLife,
                      bool Progressive, ResolverSettings settings = {});
  ~THostResolverThread() override;

  void AddDNSBL(const std::string& Name, const std::string& Zone, uint8_t Kind);
  // Answer time in ms above which a zone is suspended; 0 or less: never.
  void SetTimeoutMs(int32_t ms) { m_TimeoutMs = ms; }
  int32_t TimeoutMs() const { return m_TimeoutMs; }

  uint8_t testip(const std::string& aip);
  std::string GetHitDNSBLs(const std::string& aip);
  void RemoveFromCache(const std::string& aip);
  void AddResult(bool IsHit, const std::string& aip, const std::string& Name);

  uint8_t State() const { return m_State; }
  // Ends the thread and saves the cache; afterwards testip answers kPending and queues
  // nothing. Called by the destructor too.
  void Stop();

  // For tests: the zones in lookup order.
  std::vector<const TDNSBLZone*> Zones() const;

 protected:
  void Execute() override;

 private:
  struct Lookup {
    std::string Address;
    std::string LookupName;
    TDNSBLZone* Zone = nullptr;
  };
  struct Slot {
    std::unique_ptr<DnsLookupSlot> socket;  // created and released on the resolver thread
    std::string Address;                    // empty: idle or given up
    std::string LookupName;
    TDNSBLZone* Zone = nullptr;
    int64_t StartTick = 0;
  };

  bool hasUsableZone(const std::string& aip) const;
  // testip's answer for a cache state: kPending when the cache holds none.
  static uint8_t answerOf(int cacheState);
  // For an address the cache had no answer for: kPending while its lookups run (started here
  // when CanLookUp), the answer cached meanwhile, or kNothingToLookUp.
  uint8_t AddIPToTest(const std::string& aip, bool CanLookUp);
  void wake();
  void FillLookupList();
  void startLookup(int slot, Lookup lookup);
  void DnsLookupDone(int slot, int error);
  void giveUpSuspended(int currentSlot);
  void FetchPendingResults();
  void waitForAnswers(int maxMs);
  void releaseSlots();
  static std::string queryName(const std::string& aip, const TDNSBLZone& zone);

  const std::string m_DataFileBase;
  const ResolverSettings m_settings;
  std::atomic<uint8_t> m_State{kStateNew};
  std::atomic<int32_t> m_TimeoutMs{0};
  std::atomic<bool> m_stopped{false};
  std::unique_ptr<TDNSBLCache> m_cache;  // shared with the resolver thread; has its own lock
  bool m_finalized = false;              // owner only

  // Zones: built before the thread first runs, not changed afterwards.
  std::deque<std::unique_ptr<TDNSBLZone>> m_zones;

  // Addresses handed to the thread whose lookups have not all been moved into the cache.
  std::mutex m_submittedMutex;
  std::unordered_set<std::string> m_submitted;  // guarded by m_submittedMutex
  TThreadSafeStringQueue m_toExpand;

  // Pairs with m_wakeCv; guards no data (what the thread waits for is atomic or queued).
  std::mutex m_wakeMutex;
  std::condition_variable m_wakeCv;

  // Resolver thread only.
  std::vector<std::string> m_results;
  std::multiset<std::string> m_outstanding;
  std::deque<Lookup> m_waiting;
  std::array<Slot, kSlotCount> m_slots;
  int m_running = 0;
};

}  // namespace vel
