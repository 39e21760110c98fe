// The class factory of the add-in object and the library's self-registration as an
// in-process server and as an add-in of the mail host; the work behind the library's
// exports DllGetClassObject, DllCanUnloadNow, DllRegisterServer and DllUnregisterServer.
//
// Threads: the factory may be asked from any thread; registration runs on the caller's.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "mailhost/api/addin.h"
#include "mailhost/api/guid.h"
#include "mailhost/api/hostregistry.h"

namespace vel {

// Identity of the add-in class, its type library and the add-in key (part of the
// registration other programs read).
extern const mailhost::Guid CLSID_VelmorantOL;
extern const mailhost::Guid LIBID_TLBVelmorantOL;
constexpr const char* kTypeLibName = "TLBVelmorantOL";
constexpr const char* kTypeLibVersion = "1.0";
constexpr const char* kClassName = "VelmorantOL";
constexpr const char* kProgID = "TLBVelmorantOL.VelmorantOL";
constexpr const char* kClassDescription = "VelmorantOL Object";
constexpr const char* kAddinsKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\Outlook\\Addins\\";
constexpr const char* kFriendlyName = "Outlook-Velmorant";
constexpr std::uint32_t kLoadBehavior = 3;

class TVelmorantPluginFactory final : public mailhost::ClassFactory {
 public:
  // Every request creates a new add-in object (IDTExtensibility2, IDispatch or IUnknown).
  mailhost::HRESULT CreateInstance(const mailhost::Guid& iid,
                                   std::shared_ptr<mailhost::Unknown>& out) noexcept override;
  mailhost::HRESULT LockServer(bool lock) noexcept override;

  // Writes (Register) or deletes the class keys and the add-in key for the library file
  // libraryPath. Throws mailhost::RegistryError or std::exception when a write fails.
  static void UpdateRegistry(mailhost::HostRegistry& registry, bool Register,
                             const std::string& libraryPath);

  // Live add-in objects and server locks (DllCanUnloadNow).
  static int ObjectCount();
  static int LockCount();
};

// The one factory of the library.
const std::shared_ptr<TVelmorantPluginFactory>& VelmorantPluginFactory();

// The exports' work. Registration uses the host's registry file and the module's own path.
mailhost::HRESULT VelmorantDllGetClassObject(const mailhost::Guid& clsid, const mailhost::Guid& iid,
                                             std::shared_ptr<mailhost::ClassFactory>* out);
mailhost::HRESULT VelmorantDllCanUnloadNow();
// S_OK, or SELFREG_E_CLASS when any key (the add-in key among them) could not be written.
mailhost::HRESULT VelmorantDllRegisterServer();
mailhost::HRESULT VelmorantDllUnregisterServer();

constexpr mailhost::HRESULT SELFREG_E_CLASS = mailhost::hr(0x80040201);

}  // namespace vel
