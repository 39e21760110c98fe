// Helpers for tests only: a fresh temporary folder, a data folder of its own, a program
// folder of its own, and file read/write shortcuts. Header-only; not part of the library.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/base/folders.h"

// In a test of one thread over megabytes of input: skips it in the ThreadSanitizer run, where
// it takes minutes and has nothing to find (the AddressSanitizer run keeps it).
#if defined(__SANITIZE_THREAD__)
#define VEL_SKIP_BULK_TEST_UNDER_TSAN() \
  GTEST_SKIP() << "one thread over megabytes: minutes under ThreadSanitizer, nothing to find"
#else
#define VEL_SKIP_BULK_TEST_UNDER_TSAN() static_cast<void>(0)
#endif

namespace vel::test {

// A fresh folder under base (the system temp folder unless told), removed with its contents at
// the end.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string tmpl = (base / "velXXXXXX").string();
    m_path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // False when the folder could not be made.
  bool made() const { return !m_path.empty(); }
  // The folder with a trailing '/'.
  std::string path() const { return m_path + "/"; }
  std::string file(const std::string& name) const { return path() + name; }

 private:
  std::string m_path;
};

inline void writeFile(const std::string& name, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  std::ofstream(name, std::ios::binary) << content;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets (or, given nullptr, removes) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = ::getenv(name);
    m_hadOld = old != nullptr;
    if (old) m_old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_hadOld)
      ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  bool m_hadOld = false;
  std::string m_old;
};

// Points the data folder at <temp>/data/ and the program folder at <temp>/prog/ for the
// lifetime of the object, and restores the caches afterwards.
class ScopedFolders {
 public:
  ScopedFolders() {
    ResetFolderCaches();
    SetProgramFileName(programFolder() + "velmorant.so");
  }
  ~ScopedFolders() { ResetFolderCaches(); }
  ScopedFolders(const ScopedFolders&) = delete;
  ScopedFolders& operator=(const ScopedFolders&) = delete;

  std::string dataFolder() const { return m_dir.path() + "data/velmorant ol/"; }
  std::string programFolder() const { return m_dir.path() + "prog/"; }
  const TempDir& dir() const { return m_dir; }

 private:
  TempDir m_dir;
  ScopedEnv m_dataHome{"XDG_DATA_HOME", (m_dir.path() + "data").c_str()};
};

}  // namespace vel::test
