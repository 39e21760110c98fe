// The folder a fuzz target writes its files into: its own, on tmpfs when there is one (the
// atomic writes sync every file, which is cheap there), and removed with its contents when the
// fuzzer exits normally (a timed run, -max_total_time or -runs, ends with exit()). A crash or
// an interrupt ends the process at once and leaves the folder.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzscratch {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "velfuzzXXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      std::perror(tmpl.c_str());
      std::abort();
    }
    m_path = tmpl + "/";
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // With a trailing '/'.
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// The target's folder, made at the first call.
inline const std::string& folder() {
  static const ScratchFolder f;
  return f.path();
}

}  // namespace fuzzscratch
