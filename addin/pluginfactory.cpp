/*
 * Hands out add-in objects through one shared class factory, counts the live objects and server
 * locks so the library can say whether it may be unloaded, and writes or deletes the registry keys
 * that make the library loadable. CreateInstance builds each plugin with a deleter that lowers the
 * object count, and VelmorantDllCanUnloadNow reads both counters. Registering and unregistering go
 * through updateRegistry, which opens the host registry, passes the module's own path and turns
 * any exception into SELFREG_E_CLASS.
 */
#include "addin/pluginfactory.h"

#include <exception>

#include "addin/addintoolbar.h"
#include "addin/velmorantplugin.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "pipeline/checkmessage.h"

namespace vel {

const mailhost::Guid CLSID_VelmorantOL =
    mailhost::Guid::fromString("{EAE94036-C4A1-49E6-BF39-697F1BF083F8}");
const mailhost::Guid LIBID_TLBVelmorantOL =
    mailhost::Guid::fromString("{4D461113-0887-4382-A0D0-312D0341158D}");

namespace {

// Live plugin objects and outstanding LockServer(true) calls; atomic because the factory may be
// called from any thread.
std::atomic<int> g_objects{0};
std::atomic<int> g_locks{0};

// The add-in object as the factory hands it out: counts itself for DllCanUnloadNow.
class TCountedPlugin final {
 public:
  // The count rises here and falls only in the custom deleter, which runs when the last shared_ptr
  // to the plugin is released, so ObjectCount follows live objects rather than creations.
  static std::shared_ptr<TVelmorantPlugin> create() {
    ++g_objects;
    auto check = [] { return std::make_shared<TMessageCheck>(); };
    return std::shared_ptr<TVelmorantPlugin>(
        new TVelmorantPlugin(MakeWorkerLink(check), std::make_unique<TAddinToolbar>()),
        [](TVelmorantPlugin* p) {
          delete p;
          --g_objects;
        });
  }
};

// Prefix of the class-related keys; UpdateRegistry appends "CLSID\\", the ProgID or "TypeLib\\" to
// it.
const std::string kClassesRoot = "HKEY_CLASSES_ROOT\\";

}  // namespace

mailhost::HRESULT TVelmorantPluginFactory::CreateInstance(
    const mailhost::Guid& iid, std::shared_ptr<mailhost::Unknown>& out) noexcept {
  // Cleared first so out is empty on every failing path, including the E_NOINTERFACE return.
  out.reset();
  if (iid != mailhost::IID_IDTExtensibility2 && iid != mailhost::iid::IDispatch &&
      iid != mailhost::iid::IUnknown)
    return mailhost::E_NOINTERFACE;
  // Any exception while building the plugin is reported as E_OUTOFMEMORY, and out stays empty.
  try {
    out = TCountedPlugin::create();
    return mailhost::S_OK;
  } catch (...) {
    return mailhost::E_OUTOFMEMORY;
  }
}

mailhost::HRESULT TVelmorantPluginFactory::LockServer(bool lock) noexcept {
  // An unlock at zero is ignored, so extra LockServer(false) calls never push the count below zero
  // and cannot cancel a later lock.
  if (lock) {
    ++g_locks;
  } else if (g_locks.load() > 0) {
    --g_locks;
  }
  return mailhost::S_OK;
}

int TVelmorantPluginFactory::ObjectCount() {
  return g_objects.load();
}
int TVelmorantPluginFactory::LockCount() {
  return g_locks.load();
}

void TVelmorantPluginFactory::UpdateRegistry(mailhost::HostRegistry& registry, bool Register,
                                             const std::string& libraryPath) {
  if (DebugOn(dbgGUIInteraction))
    Log(std::string("TVelmorantPlugin.UpdateRegistry in GetProgID=") + kProgID);
  const std::string clsidKey = kClassesRoot + "CLSID\\" + CLSID_VelmorantOL.toString();
  const std::string progIdKey = kClassesRoot + kProgID;
  const std::string typeLibKey = kClassesRoot + "TypeLib\\" + LIBID_TLBVelmorantOL.toString();
  const std::string addinKey = std::string(kAddinsKey) + kProgID;
  // Registering writes the type library, the class with its in-process server path and apartment
  // threading, the ProgID mapping back to the CLSID, and the add-in key with its FriendlyName and
  // LoadBehavior values.
  if (Register) {
    registry.setString(typeLibKey + "\\" + kTypeLibVersion, "", kTypeLibName);
    registry.setString(typeLibKey + "\\" + kTypeLibVersion + "\\0\\win32", "", libraryPath);
    registry.setString(clsidKey, "", kClassDescription);
    registry.setString(clsidKey + "\\InprocServer32", "", libraryPath);
    registry.setString(clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment");
    registry.setString(clsidKey + "\\ProgID", "", kProgID);
    registry.setString(clsidKey + "\\TypeLib", "", LIBID_TLBVelmorantOL.toString());
    registry.setString(clsidKey + "\\Version", "", kTypeLibVersion);
    registry.setString(progIdKey, "", kClassDescription);
    registry.setString(progIdKey + "\\Clsid", "", CLSID_VelmorantOL.toString());
    registry.createKey(addinKey);
    registry.setString(addinKey, "FriendlyName", kFriendlyName);
    registry.setDword(addinKey, "LoadBehavior", kLoadBehavior);
  } else {
    // Unregistering deletes the add-in key first, then the ProgID, class and type library keys.
    registry.deleteKey(addinKey);
    registry.deleteKey(progIdKey);
    registry.deleteKey(clsidKey);
    registry.deleteKey(typeLibKey);
  }
  if (DebugOn(dbgGUIInteraction)) Log("TVelmorantPlugin.UpdateRegistry out");
}

const std::shared_ptr<TVelmorantPluginFactory>& VelmorantPluginFactory() {
  // A function-local static is built on the first call, and C++ guarantees that this happens only
  // once even with concurrent callers, so every successful VelmorantDllGetClassObject hands out
  // the same factory.
  static const std::shared_ptr<TVelmorantPluginFactory> factory =
      std::make_shared<TVelmorantPluginFactory>();
  return factory;
}

mailhost::HRESULT VelmorantDllGetClassObject(const mailhost::Guid& clsid, const mailhost::Guid& iid,
                                             std::shared_ptr<mailhost::ClassFactory>* out) {
  if (!out) return mailhost::E_POINTER;
  out->reset();
  // The CLSID is checked before the IID, so an unknown class reports CLASS_E_CLASSNOTAVAILABLE
  // whatever interface was asked for.
  if (clsid != CLSID_VelmorantOL) return mailhost::CLASS_E_CLASSNOTAVAILABLE;
  if (iid != mailhost::IID_IClassFactory && iid != mailhost::iid::IUnknown)
    return mailhost::E_NOINTERFACE;
  *out = VelmorantPluginFactory();
  return mailhost::S_OK;
}

mailhost::HRESULT VelmorantDllCanUnloadNow() {
  return TVelmorantPluginFactory::ObjectCount() == 0 && TVelmorantPluginFactory::LockCount() == 0
             ? mailhost::S_OK
             : mailhost::S_FALSE;
}

namespace {

// Nothing escapes: a std::exception is logged with its message, and every failure becomes
// SELFREG_E_CLASS.
mailhost::HRESULT updateRegistry(bool Register) noexcept {
  try {
    TVelmorantPluginFactory::UpdateRegistry(*mailhost::OpenHostRegistry(), Register,
                                            GetModuleFileName());
    return mailhost::S_OK;
  } catch (const std::exception& e) {
    Log(std::string("TVelmorantPlugin.UpdateRegistry failed: ") + e.what());
    return SELFREG_E_CLASS;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

}  // namespace

mailhost::HRESULT VelmorantDllRegisterServer() {
  return updateRegistry(true);
}
mailhost::HRESULT VelmorantDllUnregisterServer() {
  return updateRegistry(false);
}

}  // namespace vel
