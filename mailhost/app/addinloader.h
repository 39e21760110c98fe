// Finds the add-ins registered for the host (LoadBehavior 3 under the host's Addins key),
// loads each library by its absolute path through its ProgID and CLSID, and makes the add-in
// object through the library's class factory. Libraries are never unloaded.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mailhost/api/addin.h"
#include "mailhost/store/registry.h"

namespace mailhost {

struct LoadedAddin {
  std::string progId;
  Guid clsid;
  std::string path;
  std::shared_ptr<IDTExtensibility2> object;
  bool connected = false;
};

// One add-in as the registry names it (whether or not it loads at start).
struct RegisteredAddin {
  std::string progId;
  std::string friendlyName;
  std::string path;  // the library; empty when none is registered
  std::uint32_t loadBehavior = 0;
};

class AddinLoader {
 public:
  static constexpr const char* kAddinsKey =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\Outlook\\Addins";
  static constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT";
  static constexpr std::uint32_t kLoadAtStartup = 3;
  static constexpr std::uint32_t kNotLoaded = 2;

  explicit AddinLoader(Registry& registry) : m_registry(registry) {}

  // Every add-in registered to load at start, in ProgID order; failures are noted in
  // problems() and the add-in is skipped.
  std::vector<LoadedAddin> loadAll();
  // One registered add-in, whatever its LoadBehavior; nothing (and a problem noted) when it
  // cannot be loaded.
  std::optional<LoadedAddin> load(const std::string& progId);
  // Every add-in under the Addins key, in ProgID order.
  std::vector<RegisteredAddin> registered();
  // Sets LoadBehavior: 3 (load at start) or 2 (not loaded).
  void setLoadAtStartup(const std::string& progId, bool load);
  const std::vector<std::string>& problems() const { return m_problems; }

  // The library path registered for a CLSID (InprocServer32), empty when none.
  std::string libraryOf(const Guid& clsid);
  Guid clsidOf(const std::string& progId);

 private:
  std::shared_ptr<IDTExtensibility2> create(const std::string& path, const Guid& clsid);
  Registry& m_registry;
  std::vector<std::string> m_problems;
};

// dlopen by absolute path (kept loaded for the life of the process); HostError on failure.
void* openLibrary(const std::string& path);
// Calls DllRegisterServer / DllUnregisterServer of a library.
HRESULT registerLibrary(const std::string& path, bool registerIt);

}  // namespace mailhost
