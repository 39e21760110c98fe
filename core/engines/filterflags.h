// TFilterFlags: the set of a rule's hit actions, options and results.
//
// File format: the set is stored as one little-endian 32-bit word in which bit i stands for
// member i of TFilterFlag (bits 19 to 31 are zero). The member order is part of the stored
// forms (filter.dat, the INI keys "hitaction0".."hitaction18") and must not change.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vel {

enum class TFilterFlag : int {
  HitIsSpam = 0,
  HitIsScore = 1,
  MarkWhite = 2,
  Stopp = 3,
  Negate = 4,
  And = 5,
  RemoveWhite = 6,
  ResetScore = 7,
  NegateScore = 8,
  MIME = 9,
  IgnoreCase = 10,
  InstantDel = 11,
  Secure = 12,
  SubOr = 13,
  SubExpire = 14,
  ResultHIT = 15,
  ResultNOHIT = 16,
  Error = 17,
  UnknownHeader = 18,
};

inline constexpr int kFilterFlagCount = 19;

// Member names as the log shows them, in bit order.
inline constexpr std::array<std::string_view, kFilterFlagCount> kFilterFlagNames = {
    "HitIsSpam",   "HitIsScore", "MarkWhite",  "Stopp",       "Negate",
    "And",         "RemoveWhite", "ResetScore", "NegateScore", "MIME",
    "IgnoreCase",  "InstantDel", "Secure",     "SubOr",       "SubExpire",
    "ResultHIT",   "ResultNOHIT", "Error",     "UnknownHeader"};

class TFilterFlags {
 public:
  static constexpr uint32_t kValidBits = (1u << kFilterFlagCount) - 1;

  constexpr TFilterFlags() = default;
  constexpr TFilterFlags(std::initializer_list<TFilterFlag> members) {
    for (TFilterFlag m : members) include(m);
  }
  // Bits beyond the 19 members are not members and are dropped.
  static constexpr TFilterFlags fromWord(uint32_t word) {
    TFilterFlags f;
    f.m_word = word & kValidBits;
    return f;
  }
  constexpr uint32_t word() const { return m_word; }

  constexpr bool contains(TFilterFlag m) const { return (m_word & bit(m)) != 0; }
  constexpr bool empty() const { return m_word == 0; }
  constexpr void include(TFilterFlag m) { m_word |= bit(m); }
  constexpr void exclude(TFilterFlag m) { m_word &= ~bit(m); }
  constexpr void toggle(TFilterFlag m) { m_word ^= bit(m); }
  constexpr void clear() { m_word = 0; }

  constexpr TFilterFlags operator+(TFilterFlags o) const { return fromWord(m_word | o.m_word); }
  constexpr TFilterFlags operator-(TFilterFlags o) const { return fromWord(m_word & ~o.m_word); }
  constexpr TFilterFlags operator*(TFilterFlags o) const { return fromWord(m_word & o.m_word); }
  constexpr TFilterFlags& operator+=(TFilterFlags o) { m_word |= o.m_word; return *this; }
  constexpr TFilterFlags& operator-=(TFilterFlags o) { m_word &= ~o.m_word; return *this; }
  constexpr bool operator==(const TFilterFlags&) const = default;

  // Names of the members in bit order, separated by one blank.
  std::string names() const;

 private:
  static constexpr uint32_t bit(TFilterFlag m) { return 1u << static_cast<int>(m); }
  uint32_t m_word = 0;
};

// When Enabled, logs one line: Prefix directly followed by the member names of Set.
void LogFilterResult(bool Enabled, const std::string& Prefix, TFilterFlags Set);

}  // namespace vel
