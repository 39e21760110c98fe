#include "core/base/folders.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"

namespace fs = std::filesystem;

namespace vel {

namespace {

constexpr const char* kIniLinking = "inilinking";

// An object with internal linkage: its address always lies in the module that holds this
// code, even when a host program exports a copy of the same functions.
const char s_moduleAnchor = 0;

// The cached names; several threads open user.ini, so they sit behind one lock.
struct FolderCache {
  std::mutex mutex;
  std::string programFileName;  // guarded by mutex
  std::string dataFolder;       // guarded by mutex
};

FolderCache& cache() {
  static FolderCache c;
  return c;
}

std::string absoluteName(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(name, ec), ec);
  return p.empty() ? name : p.string();
}

std::unique_ptr<TMemIniFile> makeIni(const std::string& fileName, bool merge) {
  if (merge) return std::make_unique<TMergeIniFile>(fileName);
  return std::make_unique<TMemIniFile>(fileName);
}

// Opens fileName and follows one [inilinking] ininame redirect.
std::unique_ptr<TMemIniFile> openLinked(const std::string& fileName, bool merge) {
  auto ini = makeIni(fileName, merge);
  std::string link = ini->ReadString(kIniLinking, "ininame", "");
  if (link.empty()) return ini;
  link = WindowsPathToPosix(link);
  if (!FileExists(link)) Log("Inilinking: file not found " + link);
  return makeIni(link, merge);
}

// $variable when it is an absolute path, else $HOME/underHome; ending in '/', "" when
// neither is known (relative values are ignored, as the XDG rules say).
std::string xdgBaseFolder(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return IncludeTrailingPathDelimiter(xdg);
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return IncludeTrailingPathDelimiter(home) + underHome;
  return std::string();
}

// Makes folder with its parents; true when it then is a folder this process may write in.
bool makeWritableFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// A folder opened through the file service, closed at the end of its scope.
class FolderHandle {
 public:
  explicit FolderHandle(int fd) : m_fd(fd) {}
  ~FolderHandle() {
    if (m_fd >= 0) (void)files().close(m_fd);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd() const { return m_fd; }

 private:
  const int m_fd;
};

// Works relative to an open folder handle, and opens sub-folders with O_NOFOLLOW, so a link
// (also one swapped in while we work) is removed as a link and never entered.
void deleteContentsAt(int dirFd, std::string_view mask, int flags, int depth) {
  std::vector<FolderEntry> entries;
  if (files().listFolder(dirFd, entries) != 0) return;
  for (const auto& e : entries) {
    if (!MatchesMask(e.name, mask)) continue;
    if (!e.folder) {
      (void)files().removeAt(dirFd, e.name, false);
      continue;
    }
    if ((flags & dfcRecurse) && depth < 256) {
      FolderHandle sub(files().openAt(dirFd, e.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (sub.fd() >= 0) deleteContentsAt(sub.fd(), mask, flags, depth + 1);
    }
    if (flags & dfcRemoveFolders) (void)files().removeAt(dirFd, e.name, true);
  }
}

}  // namespace

std::string GetModuleFileName() {
  // The kernel's map of this process names the file behind the anchor's address with its
  // full path, also when the library was loaded by a relative name.
  const auto anchor = reinterpret_cast<uintptr_t>(&s_moduleAnchor);
  if (auto maps = ReadWholeFile("/proc/self/maps", 16u << 20)) {
    for (const std::string& line : SplitLines(*maps)) {
      unsigned long long from = 0, to = 0;
      if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) != 2) continue;
      if (anchor < from || anchor >= to) continue;
      size_t slash = line.find('/');
      if (slash != std::string::npos) return absoluteName(line.substr(slash));
      break;
    }
  }
  Dl_info info{};
  if (dladdr(&s_moduleAnchor, &info) && info.dli_fname && info.dli_fname[0])
    return absoluteName(info.dli_fname);
  std::error_code ec;
  return absoluteName(fs::read_symlink("/proc/self/exe", ec).string());
}

std::string GetLogFolder() { return ExtractFilePath(GetModuleFileName()) + kLogsFolder; }

std::string GetStateLogFolder() {
  std::string base = xdgBaseFolder("XDG_STATE_HOME", ".local/state/");
  return base.empty() ? base : base + DataFolderName + kLogsFolder;
}

std::string ChooseLogFolder(const std::string& beside, const std::string& fallback) {
  if (makeWritableFolder(beside) || !makeWritableFolder(fallback)) return beside;
  return fallback;
}

std::string GetProgramFileName() {
  auto& c = cache();
  std::lock_guard g(c.mutex);
  if (c.programFileName.empty()) c.programFileName = GetModuleFileName();
  return c.programFileName;
}

void SetProgramFileName(const std::string& name) {
  if (name.empty()) return;
  auto& c = cache();
  std::lock_guard g(c.mutex);
  c.programFileName = WindowsPathToPosix(name);
}

std::string GetProgramFolder() { return ExtractFilePath(GetProgramFileName()); }

std::string GetSpecialFolder(int id) {
  if (id != CSIDL_APPDATA) return std::string();
  try {
    return xdgBaseFolder("XDG_DATA_HOME", ".local/share/");
  } catch (const std::exception& e) {
    Log(std::string("GetSpecialFolder Exception ") + e.what());
  } catch (...) {
    Log("GetSpecialFolder Exception");
  }
  return std::string();
}

std::string GetDataFolder() {
  auto& c = cache();
  std::lock_guard g(c.mutex);
  if (c.dataFolder.empty()) {
    c.dataFolder = GetSpecialFolder(CSIDL_APPDATA) + DataFolderName;
    ForceDirectories(c.dataFolder);
  }
  return c.dataFolder;
}

std::string GetOrgMsgsFolder() {
  std::string f = GetDataFolder() + kOrgMsgsFolder;
  ForceDirectories(f);
  return f;
}

void CreateDataFolders() {
  std::string d = GetDataFolder();
  for (const char* sub : {kFoodFolder, kRottenFolder, kStatisticsFolder, kStatisticsGeoipFolder})
    ForceDirectories(d + sub);
}

void CopyDefaultFilterFile() {
  std::string target = GetDataFolder() + kFilterDat;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return;
  (void)CopyNewFile(GetProgramFolder() + kFilterDat, target);  // a failed copy leaves none
}

bool DeleteFolderContents(const std::string& folder, std::string_view mask, int flags) {
  FolderHandle dir(files().open(folder, O_RDONLY | O_DIRECTORY));
  if (dir.fd() >= 0) deleteContentsAt(dir.fd(), mask, flags, 0);
  return true;
}

void ResetFolderCaches() {
  auto& c = cache();
  std::lock_guard g(c.mutex);
  c.programFileName.clear();
  c.dataFolder.clear();
}

int IntMax(int a, int b) { return a > b ? a : b; }

std::string ReverseDottedParts(std::string_view text) {
  if (text.empty()) return std::string();
  std::vector<std::string> parts = SplitString(text, '.');
  std::reverse(parts.begin(), parts.end());
  return JoinStrings(parts, ".");
}

bool IsIPv4Address(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  int dots = 0, run = 0;
  for (char c : t) {
    if (c == '.') {
      if (run > 3) return false;
      ++dots;
      run = 0;
    } else if (c >= '0' && c <= '9') {
      ++run;
    } else {
      return false;
    }
  }
  return dots == 3;
}

std::unique_ptr<TMemIniFile> OpenUserIni() {
  auto ini = openLinked(GetDataFolder() + kUserIni, false);
  std::string hackpod = ini->ReadString(kIniLinking, "hackpod", "");
  SetProgramFileName(WindowsPathToPosix(hackpod));
  std::vector<std::string> names = ini->ReadSections();
  AnsiSortText(names);
  for (size_t i = 0; i + 1 < names.size(); ++i)
    if (AnsiSameText(names[i], names[i + 1]))
      Log("Inichecker: duplicate section \"" + names[i] + "\" in " + kUserIni);
  return ini;
}

std::unique_ptr<TMemIniFile> OpenStatisticsIni() {
  std::string folder = GetDataFolder() + kStatisticsFolder;
  ForceDirectories(folder);
  return openLinked(folder + FormatDateTime("yyyy-mm", Now()) + ".ini", false);
}

namespace {
// The shipped files belong beside the library; their absence is worth a line.
std::unique_ptr<TMemIniFile> openShipped(const char* name, bool merge) {
  std::string fileName = GetProgramFolder() + name;
  if (!FileExists(fileName)) Log(std::string("Inifiles: file not found ") + fileName);
  return openLinked(fileName, merge);
}
}  // namespace

std::unique_ptr<TMemIniFile> OpenDnsblIni() { return openShipped(kDnsblIni, true); }

std::unique_ptr<TMemIniFile> OpenSecureIni() { return openShipped(kSecureIni, false); }

}  // namespace vel
