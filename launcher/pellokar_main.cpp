// pellokar: opens the add-in's settings without the mail client's window. It loads
// velmorant.so from its own folder, calls the library's ExternlSetupCall (which shows the
// settings modally and reports its own failures) and unloads the library. Links nothing of
// the add-in: the library is reached through dlopen only.
//
//   pellokar [--profile DIR]
// DIR: the mail host's profile folder, as `mailhost --profile DIR` takes it (default: the
// host's default profile); handed to the library in VELMORANT_SETUP_PROFILE.
//
// Exit code 0 when the settings ran; 1 when the library can't be loaded, lacks the export,
// there is no display, or the settings could not be shown (no mail profile in the folder: the
// library's box, and stderr names the folder); 2 usage. Messages go to stderr (this program
// has no windows of its own).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "addin/externalsetup.h"
#include "core/base/displayenv.h"

namespace {

constexpr const char* kLibraryName = "velmorant.so";
constexpr const char* kEntryName = "ExternlSetupCall";
constexpr const char* kLoadFailedText = "Can't load Velmorant.dll (not found).";
constexpr const char* kLoadFailedCaption = "Error ";

// The folder of this program's own file.
std::filesystem::path programFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : self.parent_path();
}

// Unloads the library when it goes out of scope.
class Library {
 public:
  explicit Library(const std::string& path)
      : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (m_handle) ::dlclose(m_handle);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* handle() const { return m_handle; }

 private:
  void* const m_handle;
};

constexpr const char* kUsage = "usage: pellokar [--profile DIR]\n";

// Takes the command line: the profile folder, when one is given, goes to the library through
// the environment. On a usage error, what was wrong (else empty).
std::string takeArguments(int argc, char** argv) {
  int i = 1;
  if (i < argc && std::string(argv[i]) == "--profile") {
    if (i + 1 >= argc || !*argv[i + 1]) return "--profile needs a folder";
    std::error_code ec;
    const std::filesystem::path profile = std::filesystem::absolute(argv[i + 1], ec);
    if (ec) return "--profile " + std::string(argv[i + 1]) + ": " + ec.message();
    ::setenv(vel::kSetupProfileVariable, profile.c_str(), 1);
    i += 2;
  }
  if (i == argc) return {};
  const std::string word = argv[i];
  return (word.starts_with("-") ? "unknown option " : "unexpected argument ") + word;
}

std::string lastError() {
  const char* reason = ::dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const std::string problem = takeArguments(argc, argv); !problem.empty()) {
    std::fprintf(stderr, "pellokar: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string path = (programFolder() / kLibraryName).string();
  Library library(path);
  if (!library.handle()) {
    // The launcher's message box: the caption "Error " and the load result (0).
    std::fprintf(stderr, "%s0: %s\n", kLoadFailedCaption, kLoadFailedText);
    std::fprintf(stderr, "pellokar: %s\n", lastError().c_str());
    return 1;
  }
  ::dlerror();
  void* entry = ::dlsym(library.handle(), kEntryName);
  if (!entry) {
    std::fprintf(stderr, "pellokar: %s has no export %s: %s\n", path.c_str(), kEntryName,
                 lastError().c_str());
    return 1;
  }
  if (!vel::HasDisplay()) {
    std::fprintf(stderr, "pellokar: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
    return 1;
  }
  // A library that tells the outcome is asked for it; an older one is just called.
  if (void* checked = ::dlsym(library.handle(), vel::kExternalSetupResultEntry)) {
    char reason[1024] = {};
    if (reinterpret_cast<vel::ExternalSetupResultFn>(checked)(reason, sizeof reason) != 0) {
      std::fprintf(stderr, "pellokar: the settings could not be opened: %s\n", reason);
      return 1;
    }
    return 0;
  }
  reinterpret_cast<void (*)()>(entry)();
  return 0;
}
