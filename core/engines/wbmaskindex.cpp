/*
 * Answers "first entry in list order that matches" for one white/black list without testing every
 * entry. classify sorts each entry into a rule kind. build files exact, suffix and prefix texts
 * into hash maps that keep only the earliest position, infix masks by their left part, and
 * contains-masks in a plain vector. firstMatch probes each kind and keeps the smallest position
 * found; matches is the per-entry rule that this search must agree with.
 */
#include "core/engines/wbmaskindex.h"

#include <algorithm>

namespace vel {

namespace {

enum class MaskKind { Exact, All, Contains, Suffix, Prefix, Infix, Nothing };

struct MaskParts {
  MaskKind kind;
  std::string_view a;  // exact text, contained text, suffix, prefix or left part
  std::string_view b;  // right part of an infix mask
};

// Splits one entry into its rule and texts; the rules are tried in this order.
MaskParts classify(std::string_view m) {
  const size_t first = m.find('*');
  if (first == std::string_view::npos) return {MaskKind::Exact, m, {}};
  // Only reached when a star exists, so a one-character entry here is exactly "*".
  if (m.size() == 1) return {MaskKind::All, {}, {}};
  if (first == 0) {
    const size_t second = m.find('*', 1);
    // A single leading star gives npos here, which never equals size-1, so it falls through to
    // Suffix. A star in the middle, as in "*a*b", also falls through, so "a*b" becomes a literal
    // suffix.
    if (second == m.size() - 1) {
      std::string_view text = m.substr(1, m.size() - 2);
      // "**" has nothing between its stars and matches nothing, not even the empty text.
      if (text.empty()) return {MaskKind::Nothing, {}, {}};
      return {MaskKind::Contains, text, {}};
    }
    return {MaskKind::Suffix, m.substr(1), {}};
  }
  if (first == m.size() - 1) return {MaskKind::Prefix, m.substr(0, first), {}};
  // The right part is cut to kMaxRightLength characters; the rest of the mask is ignored.
  return {MaskKind::Infix, m.substr(0, first),
          m.substr(first + 1, WBMaskIndex::kMaxRightLength)};
}

}  // namespace

bool WBMaskIndex::matches(std::string_view m, std::string_view e) {
  const MaskParts p = classify(m);
  switch (p.kind) {
    case MaskKind::Exact:
      return e == p.a;
    case MaskKind::All:
      return true;
    case MaskKind::Nothing:
      return false;
    case MaskKind::Contains:
      // The search starts at index 1, so "*spam*" rejects "spam@y" but accepts "xspam@y".
      return e.size() > 1 && e.find(p.a, 1) != std::string_view::npos;
    case MaskKind::Suffix:
      return e.ends_with(p.a);
    case MaskKind::Prefix:
      return e.starts_with(p.a);
    case MaskKind::Infix:
      // Left and right may overlap: "ab*ba" matches "aba".
      return e.starts_with(p.a) && e.ends_with(p.b);
  }
  return false;
}

void WBMaskIndex::keepFirst(PosMap& map, std::string key, long pos) {
  // try_emplace leaves an existing key untouched, so a later duplicate never replaces the earlier
  // position.
  map.try_emplace(std::move(key), pos);  // entries come in list order: the first one stays
}

void WBMaskIndex::addLength(std::vector<size_t>& lengths, size_t len) {
  // Keeps the lengths distinct, so firstMatch probes each length only once.
  if (std::find(lengths.begin(), lengths.end(), len) == lengths.end()) lengths.push_back(len);
}

void WBMaskIndex::build(const std::vector<std::string>& entries) {
  m_exact.clear();
  // -1 means the list has no "*" entry.
  m_all = -1;
  m_suffix.clear();
  m_suffixLengths.clear();
  m_prefix.clear();
  m_prefixLengths.clear();
  m_infix.clear();
  m_infixLengths.clear();
  m_contains.clear();
  for (size_t i = 0; i < entries.size(); ++i) {
    const long pos = static_cast<long>(i);
    const MaskParts p = classify(entries[i]);
    switch (p.kind) {
      case MaskKind::Exact:
        keepFirst(m_exact, std::string(p.a), pos);
        break;
      case MaskKind::All:
        if (m_all < 0) m_all = pos;
        break;
      case MaskKind::Nothing:
        break;
      case MaskKind::Contains:
        // The text may sit anywhere after the first character, so it cannot be hashed and is
        // scanned in firstMatch.
        m_contains.push_back({std::string(p.a), pos});
        break;
      case MaskKind::Suffix:
        keepFirst(m_suffix, std::string(p.a), pos);
        addLength(m_suffixLengths, p.a.size());
        break;
      case MaskKind::Prefix:
        keepFirst(m_prefix, std::string(p.a), pos);
        addLength(m_prefixLengths, p.a.size());
        break;
      case MaskKind::Infix:
        // One left part can carry several right parts, so all of them are kept with their
        // positions instead of only the first.
        m_infix[std::string(p.a)].push_back({std::string(p.b), pos});
        addLength(m_infixLengths, p.a.size());
        break;
    }
  }
}

long WBMaskIndex::firstMatch(std::string_view e) const {
  long best = -1;
  auto offer = [&best](long pos) {
    if (best < 0 || pos < best) best = pos;
  };
  // Lets the infix and contains scans skip string tests for entries that could not lower the
  // result.
  auto better = [&best](long pos) { return best < 0 || pos < best; };

  if (auto it = m_exact.find(e); it != m_exact.end()) offer(it->second);
  if (m_all >= 0) offer(m_all);
  for (size_t len : m_suffixLengths) {
    if (len > e.size()) continue;
    // The transparent Hash and equal_to<> allow looking up a string_view slice without building a
    // std::string.
    if (auto it = m_suffix.find(e.substr(e.size() - len)); it != m_suffix.end())
      offer(it->second);
  }
  for (size_t len : m_prefixLengths) {
    if (len > e.size()) continue;
    if (auto it = m_prefix.find(e.substr(0, len)); it != m_prefix.end()) offer(it->second);
  }
  for (size_t len : m_infixLengths) {
    if (len > e.size()) continue;
    auto it = m_infix.find(e.substr(0, len));
    if (it == m_infix.end()) continue;
    for (const Infix& x : it->second) {
      if (better(x.pos) && e.ends_with(x.right)) offer(x.pos);
    }
  }
  for (const Contains& c : m_contains) {
    if (better(c.pos) && e.size() > 1 && e.find(c.text, 1) != std::string_view::npos)
      offer(c.pos);
  }
  return best;
}

}  // namespace vel
