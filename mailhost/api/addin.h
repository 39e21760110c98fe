// What the host expects of an add-in library: a class factory and the five extensibility
// calls. Calls into the add-in never throw; failures are their HRESULT.
#pragma once

#include <memory>
#include <vector>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/guid.h"
#include "mailhost/api/hresult.h"

namespace mailhost {

enum ext_ConnectMode {
  ext_cm_AfterStartup = 0,
  ext_cm_Startup = 1,
  ext_cm_External = 2,
  ext_cm_CommandLine = 3
};
enum ext_DisconnectMode { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

inline const Guid IID_IDTExtensibility2 =
    Guid::fromString("{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}");
inline const Guid IID_IClassFactory = Guid::fromString("{00000001-0000-0000-C000-000000000046}");

using CustomArray = std::vector<Variant>;

class IDTExtensibility2 : public Dispatch {
 public:
  // application: the host's Application; addInInst: the host's object for this add-in.
  virtual HRESULT OnConnection(std::shared_ptr<Dispatch> application, int connectMode,
                               std::shared_ptr<Dispatch> addInInst,
                               CustomArray& custom) noexcept = 0;
  virtual HRESULT OnDisconnection(int removeMode, CustomArray& custom) noexcept = 0;
  virtual HRESULT OnAddInsUpdate(CustomArray& custom) noexcept = 0;
  virtual HRESULT OnStartupComplete(CustomArray& custom) noexcept = 0;
  virtual HRESULT OnBeginShutdown(CustomArray& custom) noexcept = 0;
};

class ClassFactory : public Unknown {
 public:
  // iid: IID_IDTExtensibility2 (or IDispatch / IUnknown); E_NOINTERFACE otherwise.
  virtual HRESULT CreateInstance(const Guid& iid, std::shared_ptr<Unknown>& out) noexcept = 0;
  virtual HRESULT LockServer(bool lock) noexcept = 0;
};

// The library's exports (extern "C", looked up by these names).
extern "C" {
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid,
                                        std::shared_ptr<ClassFactory>* out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using ExternlSetupCallFn = void (*)();
}

constexpr const char* kDllGetClassObject = "DllGetClassObject";
constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";
constexpr const char* kDllRegisterServer = "DllRegisterServer";
constexpr const char* kDllUnregisterServer = "DllUnregisterServer";
constexpr const char* kExternlSetupCall = "ExternlSetupCall";

}  // namespace mailhost
