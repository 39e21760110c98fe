// The messages that the kill test's child learns over and over (shared by the child and the
// test): kIds message ids, each learned in two versions of different words, so that a file
// found after a kill must hold one version whole.
#pragma once

#include <string>

#include "core/engines/blastprocessor.h"

namespace vel::killtest {

inline constexpr int kIds = 40;

inline std::string learnId(int i) {
  return "kt" + std::to_string(i);
}

inline std::string learnText(int version, int i) {
  std::string body;
  const char* const words[2][6] = {{"apple", "river", "garden", "window", "yellow", "market"},
                                   {"orange", "mountain", "street", "silver", "engine", "forest"}};
  // Large enough that writing one file takes a while.
  for (int n = 0; n < 400; ++n)
    body += std::string(words[version][(n + i) % 6]) + std::to_string(n % 97) + " ";
  return MakeBlastJobText("Subject: version " + std::to_string(version) + " of " +
                              std::to_string(i) + "\r\nFrom: a@example.org",
                          body);
}

}  // namespace vel::killtest
