// The add-in library's exports, looked up by name by the mail host and the setup launcher.
#include "addin/externalsetup.h"
#include "addin/pluginfactory.h"

#include <algorithm>
#include <cstring>
#include <string>

#define VEL_EXPORT extern "C" __attribute__((visibility("default")))

VEL_EXPORT mailhost::HRESULT DllGetClassObject(const mailhost::Guid& clsid,
                                               const mailhost::Guid& iid,
                                               std::shared_ptr<mailhost::ClassFactory>* out) {
  return vel::VelmorantDllGetClassObject(clsid, iid, out);
}

VEL_EXPORT mailhost::HRESULT DllCanUnloadNow() {
  return vel::VelmorantDllCanUnloadNow();
}

VEL_EXPORT mailhost::HRESULT DllRegisterServer() {
  return vel::VelmorantDllRegisterServer();
}

VEL_EXPORT mailhost::HRESULT DllUnregisterServer() {
  return vel::VelmorantDllUnregisterServer();
}

// The settings outside the mail client (the setup launcher pellokar).
VEL_EXPORT void ExternlSetupCall() {
  vel::ExternalSetup();
}

// The same, with the outcome for the launcher's exit code (see externalsetup.h).
VEL_EXPORT int ExternlSetupCallResult(char* Reason, unsigned long Size) {
  const std::string why = vel::ExternalSetup();
  if (Reason && Size > 0) {
    const size_t n = std::min<size_t>(why.size(), Size - 1);
    std::memcpy(Reason, why.data(), n);
    Reason[n] = '\0';
  }
  return why.empty() ? 0 : 1;
}
