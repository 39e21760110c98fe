// The keys that the statistics kill test's child counts (shared by the child and the test).
#pragma once

#include <string>
#include <vector>

#include "pipeline/checkjournal.h"

namespace vel::killtest {

inline constexpr int kSections = 6;
inline constexpr int kKeys = 50;

inline std::string statSection(int s) {
  return "Section " + std::to_string(s);
}
inline std::string statKey(int k) {
  return "Key " + std::to_string(k);
}

// One count of every key, in file order.
inline std::vector<StatIncrement> statisticsRound(const std::string& File) {
  std::vector<StatIncrement> out;
  for (int s = 0; s < kSections; ++s)
    for (int k = 0; k < kKeys; ++k) out.push_back({File, statSection(s), statKey(k)});
  return out;
}

}  // namespace vel::killtest
