/*
 * Reports the compiled-in version only when the version file is the module that holds this code.
 * The two files are compared by file identity rather than by name, and every other case yields
 * 0.0.0.0.
 */
#include "core/base/version.h"

#include <filesystem>
#include <mutex>

#include "core/base/folders.h"

namespace vel {

namespace {
std::mutex g_versionMutex;
std::string g_versionFileName;  // guarded by g_versionMutex; empty = the running program

// False when either path is missing, since equivalent then sets ec.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}
}  // namespace

void SetVersionFileName(const std::string& name) {
  std::lock_guard g(g_versionMutex);
  g_versionFileName = name;
}

void GetFileVersion(uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build) {
  major = minor = release = build = 0;
  std::string file;
  {
    std::lock_guard g(g_versionMutex);
    // Copied under the lock so the file checks run without holding it.
    file = g_versionFileName;
  }
  if (file.empty()) {
    std::error_code ec;
    // The running program's path from the /proc link; on error it is empty and the identity check
    // below fails.
    file = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }
  if (!sameFile(file, GetModuleFileName())) return;
  major = VELMORANT_VERSION_MAJOR;
  minor = VELMORANT_VERSION_MINOR;
  release = VELMORANT_VERSION_PATCH;
  // The build part is always 0.
  build = 0;
}

std::string GetFileVersionString() {
  uint16_t a, b, c, d;
  GetFileVersion(a, b, c, d);
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
         std::to_string(d);
}

}  // namespace vel
