/*
 * Runs blocklist lookups on a resolver thread and records their outcomes in a TDNSBLCache that the
 * worker reads. testip answers from the cache, or else queues the address once (m_submitted) and
 * sets m_State to working. Execute then makes one lookup per zone for each queued address and runs
 * up to kSlotCount at once over DnsLookupSlot channels. FetchPendingResults writes the results to
 * the cache before releasing the address from m_submitted. Zones slower than m_TimeoutMs are
 * suspended; Stop ends the thread, stores the last results and saves the cache.
 */
#include "core/engines/dnsresolver.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/folders.h"

namespace vel {

namespace {

// Result texts of one finished lookup: address "|" zone name, or one of these.
constexpr const char* kMissResult = "$$MISS$$";
// Result line for a lookup not asked or given up; it records nothing in the cache.
constexpr const char* kTimeoutResult = "$$TIMEOUT$$";
// The resolver thread waits this long when idle and, while lookups run, at most kWorkingWaitMs per
// poll.
constexpr int kIdleWaitMs = 500;
constexpr int kWorkingWaitMs = 25;

void trace(const std::string& line) {
  if (DebugOn(dbgDNSBLResolver)) Log(line);
}

void traceCore(const std::string& line) {
  if (DebugOn(dbgDNSBLResolverCore)) Log(line);
}

}  // namespace

THostResolverThread::THostResolverThread(const std::string& DataFileBase, int32_t HitLife,
                                         int32_t MissLife, bool Progressive,
                                         ResolverSettings settings)
    : TThreadBase("THostResolverThread"),
      m_DataFileBase(DataFileBase),
      m_settings(std::move(settings)) {
  trace("THostResolverThread.Create in datafile=" + DataFileBase);
  m_cache = std::make_unique<TDNSBLCache>(DataFileBase, HitLife, MissLife, Progressive);
  trace("THostResolverThread.Create out");
}

THostResolverThread::~THostResolverThread() {
  try {
    Stop();
  } catch (const std::exception& e) {
    Log(std::string("THostResolverThread.destroy Exception pending ") + e.what());
  }
}

void THostResolverThread::AddDNSBL(const std::string& Name, const std::string& Zone,
                                   uint8_t Kind) {
  // Empty names or zones are ignored, as is a name that matches an existing one after truncation
  // to kMaxName.
  if (Name.empty() || Zone.empty()) return;
  const std::string name = Name.substr(0, TDNSBLZone::kMaxName);
  for (const auto& z : m_zones) {
    if (z->Name == name) return;
  }
  auto zone = std::make_unique<TDNSBLZone>();
  zone->Name = name;
  zone->Zone = Zone.substr(0, TDNSBLZone::kMaxZone);
  zone->Kind = Kind;
  trace("THostResolverThread.AddDNSBL added=" + zone->Zone);
  m_zones.push_front(std::move(zone));  // a new zone is asked first
}

std::vector<const TDNSBLZone*> THostResolverThread::Zones() const {
  std::vector<const TDNSBLZone*> out;
  for (const auto& z : m_zones) out.push_back(z.get());
  return out;
}

// ---- the worker's side ----

bool THostResolverThread::hasUsableZone(const std::string& aip) const {
  const bool isip = IsIPv4Address(aip);
  const TDateTime now = Now();
  for (const auto& z : m_zones) {
    // Any URL zone makes a non-address name usable; an IPv4 zone makes an address usable unless it
    // is suspended and the suspension has not ended.
    if (z->Kind == TDNSBLZone::kURL && !isip) return true;
    if (z->Kind == TDNSBLZone::kIP4 && isip &&
        !(z->Suspended.load() && now <= z->SuspendedUntil.load())) {
      return true;
    }
  }
  return false;
}

uint8_t THostResolverThread::testip(const std::string& aip) {
  // Without zones nothing can ever be asked; after Stop has dropped the cache the answer stays
  // pending.
  if (m_zones.empty()) return kNothingToLookUp;
  if (!m_cache) return kPending;
  traceCore("THostResolverThread.testip aip=" + aip);
  const int st = m_cache->Lookup(aip);
  traceCore("THostResolverThread.testip result=" + std::to_string(st));
  if (const uint8_t known = answerOf(st); known != kPending) return known;
  const bool usable = hasUsableZone(aip);
  if (usable) traceCore("THostResolverThread.testip unknown status, AddIPToTest");
  const uint8_t answer = AddIPToTest(aip, usable);
  // Returns early when no zone fits or the cache answered during AddIPToTest; a pending answer,
  // new or already queued, goes on to make sure the thread is working.
  if (!usable || answer != kPending) return answer;
  uint8_t s = m_State.load();
  // On failure compare_exchange_weak reloads s, so the stop states are re-checked against the
  // fresh value before retrying.
  while (s != kStateStopAsked && s != kStateStopped &&
         !m_State.compare_exchange_weak(s, kStateWorking)) {
  }
  wake();
  Resume();
  return kPending;
}

uint8_t THostResolverThread::answerOf(int cacheState) {
  if (cacheState == TDNSBLCache::kHit) return kListed;
  if (cacheState == TDNSBLCache::kMiss) return kNotListed;
  return kPending;
}

uint8_t THostResolverThread::AddIPToTest(const std::string& aip, bool CanLookUp) {
  std::lock_guard lock(m_submittedMutex);
  // Answers of lookups started earlier may still be on their way into the cache.
  if (m_submitted.count(aip)) return kPending;
  // An answer is cached before its address leaves m_submitted: one that arrived since the
  // caller's look-up is found here and not asked for again.
  if (const uint8_t known = answerOf(m_cache->Lookup(aip)); known != kPending) return known;
  if (!CanLookUp) return kNothingToLookUp;
  // m_submitted is set under the same lock that FetchPendingResults takes to clear it, so an
  // address is queued at most once until all its lookups end.
  m_submitted.insert(aip);
  m_toExpand.Push(aip);
  return kPending;
}

void THostResolverThread::wake() {
  { std::lock_guard lock(m_wakeMutex); }
  m_wakeCv.notify_all();
}

std::string THostResolverThread::GetHitDNSBLs(const std::string& aip) {
  return m_cache ? m_cache->GetHitDNSBLs(aip) : std::string();
}

void THostResolverThread::RemoveFromCache(const std::string& aip) {
  if (m_cache) m_cache->Remove(aip);
}

void THostResolverThread::AddResult(bool IsHit, const std::string& aip,
                                    const std::string& Name) {
  if (m_cache) m_cache->add(IsHit, aip, Name);
}

void THostResolverThread::Stop() {
  // Stop runs from callers and from the destructor; a second call returns at once.
  if (m_finalized) return;
  m_finalized = true;
  if (m_State.load() != kStateStopped) m_State = kStateStopAsked;
  wake();
  StopAndJoin();
  trace("THostResolverThread.destroy in");
  m_State = kStateStopped;
  FetchPendingResults();  // answers received before the stop still count
  m_cache.reset();        // cleans up and saves the cache files
  trace("THostResolverThread.destroy out");
}

// ---- the resolver thread ----

void THostResolverThread::Execute() {
  while (!Terminated() && !m_stopped) {
    try {
      switch (m_State.load()) {
        case kStateNew: {
          uint8_t s = kStateNew;
          // Compare-exchange, so a working state set meanwhile by testip is not overwritten.
          m_State.compare_exchange_strong(s, kStateIdle);
          break;
        }
        case kStateIdle: {
          std::unique_lock lock(m_wakeMutex);
          // Waits at most kIdleWaitMs, waking early when testip or Stop changes the state or the
          // thread is terminated.
          m_wakeCv.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs), [this] {
            return m_State.load() != kStateIdle || Terminated();
          });
          break;
        }
        case kStateWorking:
          // Results from the last wait are stored first, so they reach the cache before the thread
          // can go idle.
          FetchPendingResults();
          FillLookupList();
          if (m_running > 0) {
            waitForAnswers(kWorkingWaitMs);
          } else if (m_toExpand.IsEmpty()) {
            uint8_t s = kStateWorking;
            if (m_State.compare_exchange_strong(s, kStateIdle)) {
              traceCore("THostResolverThread.Execute switch idle");
            }
          }
          break;
        case kStateStopAsked:
          m_State = kStateStopped;
          m_stopped = true;
          break;
        default:
          m_stopped = true;
          break;
      }
    } catch (const std::exception& e) {
      Log(std::string("THostResolverThread.Execute: exception ") + e.what());
    }
  }
  // Channels are destroyed on this thread, the one that drove them.
  releaseSlots();
  m_State = kStateStopped;
}

std::string THostResolverThread::queryName(const std::string& aip, const TDNSBLZone& zone) {
  // IPv4 zones are asked for the trimmed address passed through ReverseDottedParts, under the
  // zone; URL zones for the name as given.
  if (zone.Kind == TDNSBLZone::kIP4) return ReverseDottedParts(Trim(aip)) + "." + zone.Zone;
  return aip + "." + zone.Zone;
}

void THostResolverThread::FillLookupList() {
  TQueueEntry entry;
  while (m_toExpand.PopEntry(entry)) {
    const std::string& aip = entry.Text;
    try {
      const bool isip = IsIPv4Address(aip);
      trace("THostResolverThread.FillLookupList itemstate isip=" + std::string(isip ? "1" : "0"));
      const TDateTime now = Now();
      for (const auto& zp : m_zones) {
        TDNSBLZone& zone = *zp;
        // A suspension whose time has passed is lifted before the zone is considered.
        if (zone.Suspended.load() && now > zone.SuspendedUntil.load()) {
          zone.Suspended = false;
          zone.SuspendedUntil = 0;
        }
        trace("THostResolverThread.FillLookupList itemstate type=" + std::to_string(zone.Kind));
        // One m_outstanding entry per zone. Each zone yields one result line, which removes one
        // entry, so the count reaches zero when every zone has ended.
        m_outstanding.insert(aip);
        if ((zone.Kind == TDNSBLZone::kIP4 && !zone.Suspended.load() && isip) ||
            (zone.Kind == TDNSBLZone::kURL && !isip)) {
          Lookup lookup{aip, queryName(aip, zone), &zone};
          trace("THostResolverThread.FillLookupList prepeare " + lookup.LookupName);
          m_waiting.push_back(std::move(lookup));
        } else {
          // A zone that does not fit the address, or is suspended, gets a time-out result at once;
          // it caches nothing but still counts toward the address's results.
          m_results.push_back(aip + "|" + kTimeoutResult);
        }
      }
    } catch (const std::exception& e) {
      Log(std::string("THostResolverThread.FillLookupList Exception I ") + e.what());
    }
  }
  // Free slots are those with an empty Address; waiting lookups fill them in order, and the rest
  // wait for a later pass.
  for (int i = 0; i < kSlotCount && !m_waiting.empty(); ++i) {
    if (!m_slots[static_cast<size_t>(i)].Address.empty()) continue;
    try {
      Lookup lookup = std::move(m_waiting.front());
      m_waiting.pop_front();
      startLookup(i, std::move(lookup));
    } catch (const std::exception& e) {
      Log(std::string("THostResolverThread.FillLookupList Exception II ") + e.what());
    }
  }
}

void THostResolverThread::startLookup(int i, Lookup lookup) {
  Slot& slot = m_slots[static_cast<size_t>(i)];
  slot.Address = lookup.Address;
  slot.LookupName = lookup.LookupName;
  slot.Zone = lookup.Zone;
  // Counted as running before start, since start can throw and the handler below undoes the count.
  ++m_running;
  slot.StartTick = clock().monotonicMs();
  try {
    trace("THostResolverThread.FillLookupList DnsLookup(" + slot.Address + ")");
    // A slot's channel is created on first use and reused by later lookups.
    if (!slot.socket) slot.socket = std::make_unique<DnsLookupSlot>(m_settings);
    // The completion carries only the slot index; it checks the slot's current Address to learn
    // whether the lookup was given up.
    slot.socket->start(slot.LookupName, [this, i](int error) { DnsLookupDone(i, error); });
    trace("THostResolverThread.FillLookupList DnsLookup running");
  } catch (const std::exception& e) {
    Log(std::string("THostResolverThread.FillLookupList DnsLookup Exception ") + e.what());
    if (!slot.Address.empty()) {
      m_results.push_back(slot.Address + "|" + kTimeoutResult);
      --m_running;
      slot.Address.clear();
    }
  }
}

void THostResolverThread::DnsLookupDone(int i, int error) {
  Slot& slot = m_slots[static_cast<size_t>(i)];
  // An empty Address means the lookup was given up or released, and its result, if any, was
  // recorded elsewhere.
  if (slot.Address.empty()) return;
  TDNSBLZone& zone = *slot.Zone;
  trace("THostResolverThread.DnsLookupDone in error=" + std::to_string(error) + " for " +
        slot.Address + " at " + zone.Name);
  --m_running;
  // Any non-zero code, including kNoAddress and c-ares time-outs, becomes a miss result; kListed
  // (0) records the zone's name.
  m_results.push_back(slot.Address + "|" + (error != 0 ? kMissResult : zone.Name));
  // This lookup is finished: clear it before giving up the others of a suspended zone.
  slot.Address.clear();
  try {
    const int32_t limit = m_TimeoutMs.load();
    // Cancelled lookups are not timed; elapsed time runs from start and includes c-ares's own
    // retries.
    if (limit > 0 && error != DnsLookupSlot::kCancelled) {
      const int64_t elapsed = clock().monotonicMs() - slot.StartTick;
      if (elapsed > limit && !zone.Suspended.load()) {
        Log("DNSBL-timeout for " + zone.Name + " after " + FloatToStr(elapsed / 1000.0) +
            " sec. (" + FloatToStr(limit / 1000.0) + " max) for the " +
            std::to_string(zone.TimeoutCount + 1) + " time.");
        zone.SuspendedUntil = Now() + kSuspensionDays;
        ++zone.TimeoutCount;
        zone.Suspended = true;  // last: who sees the zone suspended sees its count and date
        // Only the first lookup over the limit suspends the zone; later ones find it suspended and
        // skip this block.
        giveUpSuspended(i);
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("THostResolverThread.DnsLookupDone Exception Timeoutmanagement ") +
        e.what());
  }
  trace("THostResolverThread.DnsLookupDone out");
}

void THostResolverThread::giveUpSuspended(int currentSlot) {
  try {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
      if (it->Zone->Suspended.load()) {
        // Queued lookups of suspended zones end as time-out results without being sent.
        m_results.push_back(it->Address + "|" + kTimeoutResult);
        it = m_waiting.erase(it);
      } else {
        ++it;
      }
    }
  } catch (const std::exception& e) {
    Log(std::string("THostResolverThread.DnsLookupDone Exception Cleaning I ") + e.what());
  }
  try {
    for (int j = 0; j < kSlotCount; ++j) {
      Slot& s = m_slots[static_cast<size_t>(j)];
      // The current slot is skipped; its address was already cleared and its result recorded.
      if (j == currentSlot || s.Address.empty() || !s.Zone->Suspended.load()) continue;
      m_results.push_back(s.Address + "|" + kTimeoutResult);
      --m_running;
      s.Address.clear();
      s.socket->cancel();  // its completion finds the address empty and is ignored
    }
  } catch (const std::exception& e) {
    Log(std::string("THostResolverThread.DnsLookupDone Exception Cleaning II ") + e.what());
  }
}

void THostResolverThread::waitForAnswers(int maxMs) {
  std::vector<pollfd> fds;
  // counts[i] holds how many fds slot i appended, so its range inside fds can be found after poll.
  std::array<size_t, kSlotCount> counts{};
  int timeout = maxMs;
  for (size_t i = 0; i < m_slots.size(); ++i) {
    Slot& s = m_slots[i];
    if (!s.socket || !s.socket->busy()) continue;
    counts[i] = s.socket->addPollFds(fds);
    // Poll wakes no later than the soonest channel time-out, so c-ares can retry or time out on
    // schedule.
    timeout = std::min(timeout, s.socket->nextTimeoutMs(maxMs));
  }
  ::poll(fds.data(), fds.size(), timeout);
  size_t first = 0;
  for (size_t i = 0; i < m_slots.size(); ++i) {
    Slot& s = m_slots[i];
    // Every slot with a channel is processed, even with zero fds, which lets c-ares handle
    // time-outs; completions fire from inside process.
    if (!s.socket) continue;
    s.socket->process(fds.data() + first, counts[i]);
    first += counts[i];
  }
}

void THostResolverThread::releaseSlots() {
  for (Slot& s : m_slots) {
    s.Address.clear();  // detached: a completion while releasing records nothing
    s.socket.reset();
  }
}

void THostResolverThread::FetchPendingResults() {
  std::vector<std::string> results;
  results.swap(m_results);
  for (const auto& line : results) {
    const size_t bar = line.rfind('|');
    const std::string aip = line.substr(0, bar);
    const std::string res = line.substr(bar + 1);
    if (aip.empty()) continue;
    trace("THostResolverThread.FetchPendingResults pull ip=" + aip + " res=" + res);
    if (auto it = m_outstanding.find(aip); it != m_outstanding.end()) m_outstanding.erase(it);
    // last is true once no zone of this address is still outstanding.
    const bool last = m_outstanding.count(aip) == 0;
    if (res == kTimeoutResult) {
      // nothing is recorded
    } else if (res == kMissResult) {
      // A miss is stored only as the final result and only without a cached hit, because a cached
      // miss would block hits from other zones. If zone A misses and zone B hits, A's miss is
      // skipped and B's hit is stored.
      if (last && m_cache->Lookup(aip) != TDNSBLCache::kHit) m_cache->add(false, aip, "");
    } else {
      // Hits for one address in the same minute join into one line of names.
      m_cache->add(true, aip, res);
    }
    if (last) {
      // Every lookup of the address has ended: a later testip may ask again (its cached
      // answer expired, or nothing could be asked this time).
      std::lock_guard lock(m_submittedMutex);
      m_submitted.erase(aip);
    }
  }
}

}  // namespace vel
