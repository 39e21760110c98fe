// The running-object table and object creation by class: "the running Application, else
// create one". One table per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mailhost/api/dispatch.h"
#include "mailhost/api/guid.h"
#include "mailhost/api/hresult.h"

namespace mailhost {

namespace clsid {
inline const Guid OutlookApplication = Guid::fromString("{0006F03A-0000-0000-C000-000000000046}");
}
constexpr const char* kOutlookApplicationProgId = "Outlook.Application";

using ObjectCreator = std::function<std::shared_ptr<Unknown>()>;

// Counted per thread, nested pairs allowed (the result is S_FALSE when already initialized).
HRESULT CoInitialize(const void* reserved = nullptr);
void CoUninitialize();

// The running object of a class, or MK_E_UNAVAILABLE.
HRESULT GetActiveObject(const Guid& clsid, std::shared_ptr<Unknown>& out);
// Registers a running object; the result is the cookie for RevokeActiveObject.
std::uint32_t RegisterActiveObject(const Guid& clsid, std::shared_ptr<Unknown> object);
void RevokeActiveObject(std::uint32_t cookie);

// How to make a new object of a class (the host registers one for Outlook.Application).
void RegisterClassCreator(const Guid& clsid, const std::string& progId, ObjectCreator creator);
void RevokeClassCreator(const Guid& clsid);
HRESULT CLSIDFromProgID(const std::string& progId, Guid& clsid);
// The running object of the class when there is one (single-instance host), else a new one;
// REGDB_E_CLASSNOTREG when no creator is known.
HRESULT CoCreateInstance(const Guid& clsid, std::shared_ptr<Unknown>& out);
// By ProgID, as late-bound object; throws HostError.
std::shared_ptr<Dispatch> CreateOleObject(const std::string& progId);

}  // namespace mailhost
