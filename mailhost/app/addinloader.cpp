/*
 * Loads add-ins described in the registry: registered() and loadAll() walk the Addins key, clsidOf
 * and libraryOf map a ProgID to its CLSID and then to its library path, and create() opens that
 * library and goes through DllGetClassObject and the class factory to an IDTExtensibility2 object.
 * load() turns each failure into a text in m_problems instead of throwing, so one broken add-in
 * does not stop the others in loadAll().
 */
#include "mailhost/app/addinloader.h"

#include <dlfcn.h>

#include <filesystem>

#include "mailhost/api/hosterror.h"

namespace mailhost {

void* openLibrary(const std::string& path) {
  std::filesystem::path p(path);
  // Relative paths are refused, so dlopen is never left to resolve a bare name through its search
  // path.
  if (!p.is_absolute()) throw HostError(E_INVALIDARG, "library path is not absolute: " + path);
  // Kept for the life of the process: add-in threads may still run when it ends.
  void* handle = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* err = ::dlerror();
    throw HostError(E_FAIL,
                    std::string("cannot load ") + path + ": " + (err ? err : "unknown error"));
  }
  return handle;
}

HRESULT registerLibrary(const std::string& path, bool registerIt) {
  // Made absolute first, so a relative path given by the caller passes openLibrary's check.
  void* handle = openLibrary(std::filesystem::absolute(path).string());
  const char* name = registerIt ? kDllRegisterServer : kDllUnregisterServer;
  auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, name));
  if (!fn) throw HostError(E_FAIL, path + " has no " + name);
  return fn();
}

Guid AddinLoader::clsidOf(const std::string& progId) {
  // The empty-named value of the ProgID's Clsid key; a missing, non-string or unparseable value
  // gives the null Guid.
  auto v = m_registry.value(std::string(kClassesRoot) + "\\" + progId + "\\Clsid", "");
  if (!v || v->type != RegistryValue::Type::String) return Guid{};
  auto g = Guid::parse(v->text);
  return g ? *g : Guid{};
}

std::string AddinLoader::libraryOf(const Guid& clsid) {
  auto v = m_registry.value(
      std::string(kClassesRoot) + "\\CLSID\\" + clsid.toString() + "\\InprocServer32", "");
  if (!v || v->type != RegistryValue::Type::String) return {};
  return v->text;
}

std::shared_ptr<IDTExtensibility2> AddinLoader::create(const std::string& path, const Guid& clsid) {
  void* handle = openLibrary(path);
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, kDllGetClassObject));
  if (!getClass) throw HostError(E_FAIL, path + " has no " + kDllGetClassObject);
  std::shared_ptr<ClassFactory> factory;
  HRESULT r = getClass(clsid, IID_IClassFactory, &factory);
  // A failing HRESULT is passed on; a success code with no factory becomes E_FAIL.
  if (Failed(r) || !factory) throw HostError(Failed(r) ? r : E_FAIL, "no class factory in " + path);
  std::shared_ptr<Unknown> object;
  r = factory->CreateInstance(IID_IDTExtensibility2, object);
  if (Failed(r) || !object) throw HostError(Failed(r) ? r : E_FAIL, "the factory made no add-in");
  auto addin = std::dynamic_pointer_cast<IDTExtensibility2>(object);
  if (!addin) throw HostError(E_NOINTERFACE, "the object is no add-in");
  return addin;
}

std::optional<LoadedAddin> AddinLoader::load(const std::string& progId) {
  LoadedAddin a;
  a.progId = progId;
  a.clsid = clsidOf(progId);
  // Each failing step records one problem prefixed with the ProgID and returns nullopt.
  if (a.clsid.isNull()) {
    m_problems.push_back(progId + ": no CLSID registered");
    return std::nullopt;
  }
  a.path = libraryOf(a.clsid);
  if (a.path.empty()) {
    m_problems.push_back(progId + ": no library registered");
    return std::nullopt;
  }
  try {
    a.object = create(a.path, a.clsid);
  } catch (const HostError& e) {
    m_problems.push_back(progId + ": " + e.what());
    return std::nullopt;
  }
  return a;
}

std::vector<LoadedAddin> AddinLoader::loadAll() {
  std::vector<LoadedAddin> out;
  for (const auto& a : registered()) {
    // Only exactly 3 loads; 2, 0 (no LoadBehavior value) or any other number is skipped.
    if (a.loadBehavior != kLoadAtStartup) continue;
    if (auto loaded = load(a.progId)) out.push_back(std::move(*loaded));
  }
  return out;
}

std::vector<RegisteredAddin> AddinLoader::registered() {
  std::vector<RegisteredAddin> out;
  for (const auto& progId : m_registry.subKeys(kAddinsKey)) {
    std::string key = std::string(kAddinsKey) + "\\" + progId;
    RegisteredAddin a;
    a.progId = progId;
    auto behavior = m_registry.value(key, "LoadBehavior");
    // A missing or non-DWORD LoadBehavior leaves 0.
    if (behavior && behavior->type == RegistryValue::Type::Dword) a.loadBehavior = behavior->dword;
    auto name = m_registry.value(key, "FriendlyName");
    if (name && name->type == RegistryValue::Type::String) a.friendlyName = name->text;
    Guid clsid = clsidOf(progId);
    // No CLSID leaves the path empty without an error; problems are recorded only by load().
    if (!clsid.isNull()) a.path = libraryOf(clsid);
    out.push_back(std::move(a));
  }
  return out;
}

void AddinLoader::setLoadAtStartup(const std::string& progId, bool load) {
  // Overwrites LoadBehavior with 3 or 2; any other earlier value is lost.
  m_registry.setDword(std::string(kAddinsKey) + "\\" + progId, "LoadBehavior",
                      load ? kLoadAtStartup : kNotLoaded);
}

}  // namespace mailhost
