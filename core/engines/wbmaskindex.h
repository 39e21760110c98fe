// Index over one list of white/black-list entries (plain addresses and "*" masks) that answers
// "which is the first entry, in list order, that matches this text" without walking the list.
// The answer is the same as walking the list and testing every entry with WBMaskIndex::matches.
// Not thread-safe; owned by its list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vel {

class WBMaskIndex {
 public:
  // Longest right part of a "left*right" mask that is compared; the rest is ignored.
  static constexpr size_t kMaxRightLength = 199;

  // The match rules of one entry m against the normalized text e.
  static bool matches(std::string_view m, std::string_view e);

  WBMaskIndex() = default;

  // Rebuilds the index over the given entries; positions are indices into that vector.
  void build(const std::vector<std::string>& entries);

  // Position of the first matching entry, or -1.
  long firstMatch(std::string_view e) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using PosMap = std::unordered_map<std::string, long, Hash, std::equal_to<>>;
  struct Infix {
    std::string right;
    long pos;
  };
  using InfixMap = std::unordered_map<std::string, std::vector<Infix>, Hash, std::equal_to<>>;
  struct Contains {
    std::string text;
    long pos;
  };

  static void keepFirst(PosMap& map, std::string key, long pos);
  static void addLength(std::vector<size_t>& lengths, size_t len);

  PosMap m_exact;                   // no star: equal
  long m_all = -1;                  // "*"
  PosMap m_suffix;                  // "*text": ends with text
  std::vector<size_t> m_suffixLengths;
  PosMap m_prefix;                  // "text*": begins with text
  std::vector<size_t> m_prefixLengths;
  InfixMap m_infix;                 // "left*right": begins with left, ends with right
  std::vector<size_t> m_infixLengths;
  std::vector<Contains> m_contains; // "*text*": text at the second character or later
};

}  // namespace vel
