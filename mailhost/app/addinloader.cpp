#include "mailhost/app/addinloader.h"

#include <dlfcn.h>

#include <filesystem>

#include "mailhost/api/hosterror.h"

namespace mailhost {

void* openLibrary(const std::string& path) {
  std::filesystem::path p(path);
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
  void* handle = openLibrary(std::filesystem::absolute(path).string());
  const char* name = registerIt ? kDllRegisterServer : kDllUnregisterServer;
  auto fn = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, name));
  if (!fn) throw HostError(E_FAIL, path + " has no " + name);
  return fn();
}

Guid AddinLoader::clsidOf(const std::string& progId) {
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
  if (Failed(r) || !factory) throw HostError(Failed(r) ? r : E_FAIL, "no class factory in " + path);
  std::shared_ptr<Unknown> object;
  r = factory->CreateInstance(IID_IDTExtensibility2, object);
  if (Failed(r) || !object) throw HostError(Failed(r) ? r : E_FAIL, "the factory made no add-in");
  auto addin = std::dynamic_pointer_cast<IDTExtensibility2>(object);
  if (!addin) throw HostError(E_NOINTERFACE, "the object is no add-in");
  return addin;
}

std::vector<LoadedAddin> AddinLoader::loadAll() {
  std::vector<LoadedAddin> out;
  for (const auto& progId : m_registry.subKeys(kAddinsKey)) {
    std::string key = std::string(kAddinsKey) + "\\" + progId;
    auto behavior = m_registry.value(key, "LoadBehavior");
    if (!behavior || behavior->type != RegistryValue::Type::Dword ||
        behavior->dword != kLoadAtStartup)
      continue;
    LoadedAddin a;
    a.progId = progId;
    a.clsid = clsidOf(progId);
    if (a.clsid.isNull()) {
      m_problems.push_back(progId + ": no CLSID registered");
      continue;
    }
    a.path = libraryOf(a.clsid);
    if (a.path.empty()) {
      m_problems.push_back(progId + ": no library registered");
      continue;
    }
    try {
      a.object = create(a.path, a.clsid);
    } catch (const HostError& e) {
      m_problems.push_back(progId + ": " + e.what());
      continue;
    }
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace mailhost
