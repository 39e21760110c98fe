// TDNSBLCache: the outcome of DNS blocklist queries per address (hits with the names of the
// lists, misses, and with the progressive cache a hit count that lengthens repeated hits),
// in memory and in the files BaseName + ".hit", ".miss" and ".pro".
// Thread-safe: every operation runs under the cache's own lock (the resolver thread records
// answers while the worker asks).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/datetime.h"

namespace vel {

class TDNSBLCache {
 public:
  // Results of Lookup.
  static constexpr int kNotCached = 0;
  static constexpr int kHit = 1;
  static constexpr int kMiss = 2;
  // The text that Remove takes to forget every hit and miss.
  static constexpr const char* kRemoveAll = "**all**";
  // Longest cache line read back (a loading bound).
  static constexpr size_t kMaxLineLength = 4096;

  // Lives in minutes; -1 means never expires. An empty BaseName keeps no files.
  TDNSBLCache(std::string BaseName, int32_t HitLife, int32_t MissLife, bool Progressive);
  // Runs the due clean-ups and writes the files.
  ~TDNSBLCache();
  TDNSBLCache(const TDNSBLCache&) = delete;
  TDNSBLCache& operator=(const TDNSBLCache&) = delete;

  // kNotCached, kHit or kMiss, after the due clean-ups.
  int Lookup(const std::string& address);
  void add(bool IsHit, const std::string& Address, const std::string& Name);
  // The names (joined by "+") of the address's first hit line, or empty.
  std::string GetHitDNSBLs(const std::string& address);
  // Forgets the address's hits and misses; kRemoveAll forgets all of them.
  void Remove(const std::string& address);

  // Copies of the lines, for the check dialog and tests.
  std::vector<std::string> HitLines() const;
  std::vector<std::string> MissLines() const;
  std::vector<std::string> ProgressiveLines() const;

 private:
  void loaddata();
  void loadFile(const std::string& fileName, std::vector<std::string>& lines);
  void savedata();
  void dueCleanups(TDateTime now);
  TDateTime cleanup(std::vector<std::string>& lines, int32_t life, TDateTime now);
  int status(const std::string& address) const;

  const bool m_Progressive;
  const std::string m_BaseName;
  const int32_t m_HitLife;
  const int32_t m_MissLife;

  mutable std::mutex m_mutex;  // guards everything below
  std::vector<std::string> m_hits;
  std::vector<std::string> m_misses;
  std::vector<std::string> m_pro;
  TDateTime m_nextHitCleanup = 0;
  TDateTime m_nextMissCleanup = 0;
  bool m_proCleanupDone = false;
};

}  // namespace vel
