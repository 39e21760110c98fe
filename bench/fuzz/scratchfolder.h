// The folder a fuzz target writes its files into: its own, on tmpfs when there is one (the
// atomic writes sync every file, which is cheap there), and removed with its contents when the
// fuzzer exits normally (a timed run, -max_total_time or -runs, ends with exit()). A crash or
// an interrupt ends the process at once and leaves the folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/testutil.h"

namespace fuzzscratch {

inline std::filesystem::path tmpfsOrTemp() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path();
}

// The target's folder with a trailing '/', made at the first call.
inline const std::string& folder() {
  static const vel::test::TempDir dir(tmpfsOrTemp());
  static const std::string path = [] {
    if (!dir.made()) {
      std::perror("fuzz scratch folder");
      std::abort();
    }
    return dir.path();
  }();
  return path;
}

}  // namespace fuzzscratch
