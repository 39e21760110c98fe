/*
 * Keeps DNS blocklist outcomes per address as text lines in three vectors: hits, misses and, when
 * progressive, hit counts. The constructor loads them from the BaseName files, and the destructor
 * cleans them and writes them back. Every line is address, separator, minute stamp, separator,
 * tail, and every query matches on the address plus separator as a prefix. Public calls take
 * m_mutex and then use private helpers that assume it is held. Only Lookup runs the due clean-ups,
 * so an expired line still answers GetHitDNSBLs or add until the next Lookup.
 */
#include "core/engines/dnsbl.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/engines/listfiles.h"

namespace vel {

namespace {

// Line forms: address "|" minute stamp "|" names (.hit), nothing (.miss) or count (.pro).
constexpr char kSep = '|';
// Progressive count lines are cleaned with this fixed life, and only once per cache object (see
// dueCleanups).
constexpr int32_t kProgressiveLife = 525600;  // minutes: 365 days
// A HitLife or MissLife equal to this switches off that list's clean-up entirely.
constexpr int32_t kNeverExpires = -1;

// Parses the text between the first and second separator into stamp. It is false when either
// separator is missing or that text is not an integer, which callers treat as a damaged line.
bool stampOf(std::string_view line, int64_t& stamp) {
  const size_t a = line.find(kSep);
  if (a == std::string_view::npos) return false;
  const size_t b = line.find(kSep, a + 1);
  if (b == std::string_view::npos) return false;
  return TryStrToInt64(line.substr(a + 1, b - a - 1), stamp);
}

// Text after the second separator.
std::string_view tailOf(std::string_view line) {
  const size_t a = line.find(kSep);
  if (a == std::string_view::npos) return {};
  const size_t b = line.find(kSep, a + 1);
  if (b == std::string_view::npos) return {};
  return line.substr(b + 1);
}

bool startsWithKey(std::string_view line, std::string_view key) { return line.starts_with(key); }

}  // namespace

TDNSBLCache::TDNSBLCache(std::string BaseName, int32_t HitLife, int32_t MissLife,
                         bool Progressive)
    : m_Progressive(Progressive),
      m_BaseName(std::move(BaseName)),
      m_HitLife(HitLife),
      m_MissLife(MissLife) {
  if (DebugOn(dbgDNSBLCache)) Log("TDNSBLCache.create");
  std::lock_guard lock(m_mutex);
  loaddata();
}

TDNSBLCache::~TDNSBLCache() {
  if (DebugOn(dbgDNSBLCache)) Log("TDNSBLCache.destroy");
  // A destructor must not let exceptions escape, so they are caught here; a throwing clean-up also
  // skips the save.
  try {
    std::lock_guard lock(m_mutex);
    dueCleanups(Now());
    savedata();
  } catch (const std::exception& e) {
    Log(std::string("TDNSBLCache.destroy Exception ") + e.what());
  }
}

// ---- files ----

void TDNSBLCache::loadFile(const std::string& fileName, std::vector<std::string>& lines) {
  if (!std::filesystem::exists(fileName)) return;
  std::optional<std::vector<std::string>> text = readTextLines(fileName);
  if (!text) {
    Log("TDNSBLCache.savedata Exception: can't read file \"" + fileName + "\"");
    return;
  }
  size_t bad = 0;
  for (auto& line : *text) {
    int64_t stamp;
    if (line.empty()) continue;
    if (line.size() > kMaxLineLength || !stampOf(line, stamp) || line.front() == kSep) {
      ++bad;
      continue;
    }
    lines.push_back(std::move(line));
  }
  if (bad) {
    Log("TDNSBLCache: " + std::to_string(bad) + " damaged lines dropped from \"" + fileName +
        "\"");
  }
}

void TDNSBLCache::loaddata() {
  // An empty BaseName means memory only: nothing is loaded here and savedata writes nothing.
  if (m_BaseName.empty()) return;
  loadFile(m_BaseName + ".hit", m_hits);
  loadFile(m_BaseName + ".miss", m_misses);
  if (m_Progressive) loadFile(m_BaseName + ".pro", m_pro);
}

void TDNSBLCache::savedata() {
  if (m_BaseName.empty()) return;
  if (DebugOn(dbgDNSBLCache)) {
    Log("TDNSBLCache.savedata in hitlist.count=" + std::to_string(m_hits.size()) +
        " misslist.count=" + std::to_string(m_misses.size()));
  }
  try {
    writeTextLines(m_BaseName + ".hit", m_hits);
    writeTextLines(m_BaseName + ".miss", m_misses);
    if (m_Progressive) writeTextLines(m_BaseName + ".pro", m_pro);
  } catch (const std::exception& e) {
    Log(std::string("TDNSBLCache.savedata Exception: can't write file. ") + e.what());
  }
  if (DebugOn(dbgDNSBLCache)) Log("TDNSBLCache.savedata out");
}

// ---- clean-up ----

TDateTime TDNSBLCache::cleanup(std::vector<std::string>& lines, int32_t life, TDateTime now) {
  // Walks from the back so erasing index i leaves the indices still to visit unchanged.
  for (size_t i = lines.size(); i-- > 0;) {
    int64_t stamp;
    if (!stampOf(lines[i], stamp)) {
      Log("TDNSBLCache.cleanup strange: dataformat error");
      continue;
    }
    // Stamps are minutes while TDateTime counts days, hence the division by 1440. For example,
    // stamp 1000 with life 4 expires once now exceeds 1004/1440 days. A progressive hit's stamp
    // may lie in the future, which is how its life is lengthened.
    if (now > static_cast<double>(stamp + life) / 1440.0) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return now + life / 1440.0;
}

void TDNSBLCache::dueCleanups(TDateTime now) {
  // The next-clean-up times start at 0, so the first dueCleanups call cleans both lists.
  if (m_HitLife != kNeverExpires && now > m_nextHitCleanup) {
    m_nextHitCleanup = cleanup(m_hits, m_HitLife, now);
  }
  if (m_MissLife != kNeverExpires && now > m_nextMissCleanup) {
    m_nextMissCleanup = cleanup(m_misses, m_MissLife, now);
  }
  if (m_Progressive && !m_proCleanupDone) {
    cleanup(m_pro, kProgressiveLife, now);
    m_proCleanupDone = true;
  }
}

// ---- queries ----

int TDNSBLCache::status(const std::string& address) const {
  const std::string key = address + kSep;
  // Hits are searched before misses, so an address found in both (e.g. loaded from both files)
  // reports kHit.
  for (const auto& l : m_hits) {
    if (startsWithKey(l, key)) return kHit;
  }
  for (const auto& l : m_misses) {
    if (startsWithKey(l, key)) return kMiss;
  }
  return kNotCached;
}

int TDNSBLCache::Lookup(const std::string& address) {
  std::lock_guard lock(m_mutex);
  dueCleanups(Now());
  return status(address);
}

void TDNSBLCache::add(bool IsHit, const std::string& Address, const std::string& Name) {
  if (DebugOn(dbgDNSBLCache)) {
    Log(std::string("TDNSBLCache.TDNSBLCache add ishit=") + (IsHit ? "1" : "0") + " ip=" +
        Address + " dnsbl=" + Name);
  }
  std::lock_guard lock(m_mutex);
  const TDateTime now = Now();
  // The state before this call decides everything: a cached miss makes a later hit do nothing, and
  // a cached hit ignores a later miss.
  const int st = status(Address);
  const std::string key = Address + kSep;
  int64_t stamp = MinuteStamp(now);
  if (st == kNotCached && IsHit) {
    if (m_Progressive) {
      auto it = std::find_if(m_pro.begin(), m_pro.end(),
                             [&key](const std::string& l) { return startsWithKey(l, key); });
      if (it == m_pro.end()) {
        m_pro.push_back(key + std::to_string(stamp) + kSep + "1");
      } else {
        const int64_t n = StrToInt64Def(tailOf(*it), 0) + 1;
        m_pro.erase(it);
        m_pro.push_back(key + std::to_string(stamp) + kSep + std::to_string(n));
        // With a positive HitLife the hit's stamp moves (ln n + 1) * HitLife minutes ahead, so it
        // lives about (ln n + 2) * HitLife. For n = 2 and HitLife = 10 the stamp is about now +
        // 16.9 minutes, truncated, and the line goes at the first clean-up after about 26.9
        // minutes.
        if (m_HitLife > 0) {
          stamp = static_cast<int64_t>(
              std::trunc(now * 1440.0 + (std::log(static_cast<double>(n)) + 1.0) * m_HitLife));
        }
      }
    }
    m_hits.push_back(key + std::to_string(stamp) + kSep + Name);
  } else if (st == kNotCached) {
    m_misses.push_back(key + std::to_string(stamp) + kSep);
  } else if (st == kHit && IsHit) {
    // Only a hit line with this same minute stamp is extended; a hit in a later minute gets a line
    // of its own.
    const std::string prefix = key + std::to_string(stamp) + kSep;
    auto it = std::find_if(m_hits.begin(), m_hits.end(),
                           [&prefix](const std::string& l) { return startsWithKey(l, prefix); });
    // Appending "+" to both sides before searching keeps a name from being added twice to the same
    // line.
    if (it == m_hits.end()) {
      m_hits.push_back(prefix + Name);
    } else if ((*it + "+").find(Name + "+") == std::string::npos) {
      *it += "+" + Name;
    }
  }
}

std::string TDNSBLCache::GetHitDNSBLs(const std::string& address) {
  std::lock_guard lock(m_mutex);
  const std::string key = address + kSep;
  for (const auto& l : m_hits) {
    if (startsWithKey(l, key)) return std::string(tailOf(l));
  }
  return {};
}

void TDNSBLCache::Remove(const std::string& address) {
  std::lock_guard lock(m_mutex);
  // kRemoveAll clears hits and misses but never m_pro, so hit counts survive.
  if (address == kRemoveAll) {
    m_hits.clear();
    m_misses.clear();
    return;
  }
  const std::string key = address + kSep;
  auto keyed = [&key](const std::string& l) { return startsWithKey(l, key); };
  std::erase_if(m_hits, keyed);
  std::erase_if(m_misses, keyed);
}

std::vector<std::string> TDNSBLCache::HitLines() const {
  std::lock_guard lock(m_mutex);
  return m_hits;
}

std::vector<std::string> TDNSBLCache::MissLines() const {
  std::lock_guard lock(m_mutex);
  return m_misses;
}

std::vector<std::string> TDNSBLCache::ProgressiveLines() const {
  std::lock_guard lock(m_mutex);
  return m_pro;
}

}  // namespace vel
