// Result codes of the host's MAPI layer and of calls into add-ins.
#pragma once

#include <cstdint>

namespace mailhost {

using HRESULT = std::int32_t;

// Reinterprets an unsigned code as the signed HRESULT, so codes at 0x80000000 and above come out
// negative; Failed and Succeeded rely on only that sign.
constexpr HRESULT hr(std::uint32_t code) {
  return static_cast<HRESULT>(code);
}

constexpr HRESULT S_OK = 0;
// S_FALSE is 1, not negative, so Succeeded treats it as success; callers that care about the
// difference must compare with S_OK.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
constexpr HRESULT E_POINTER = hr(0x80004003);
constexpr HRESULT E_FAIL = hr(0x80004005);
constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr(0x80070057);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
constexpr HRESULT MK_E_UNAVAILABLE = hr(0x800401E3);
constexpr HRESULT CO_E_NOTINITIALIZED = hr(0x800401F0);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
constexpr HRESULT STG_E_INVALIDFUNCTION = hr(0x80030001);
constexpr HRESULT STG_E_ACCESSDENIED = hr(0x80030005);
constexpr HRESULT STG_E_MEDIUMFULL = hr(0x80030070);
// These MAPI names alias the generic codes, so a test against E_FAIL also matches
// MAPI_E_CALL_FAILED and the two cannot be told apart.
constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
constexpr HRESULT MAPI_E_NO_SUPPORT = hr(0x80040102);
constexpr HRESULT MAPI_E_CORRUPT_DATA = hr(0x8004011B);
constexpr HRESULT MAPI_E_NOT_FOUND = hr(0x8004010F);
constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;
constexpr HRESULT MAPI_E_NOT_INITIALIZED = hr(0x80040605);
constexpr HRESULT MAPI_E_OBJECT_DELETED = hr(0x8004010A);
constexpr HRESULT MAPI_E_INVALID_ENTRYID = hr(0x80040107);
constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = hr(0x80040106);
constexpr HRESULT MAPI_E_COLLISION = hr(0x80040604);
// A positive code: a call returning MAPI_W_ERRORS_RETURNED counts as succeeded even though some of
// the values it gave are errors.
constexpr HRESULT MAPI_W_ERRORS_RETURNED = hr(0x00040380);

// Only the sign decides: 0 and every positive code succeed, every negative one fails.
constexpr bool Succeeded(HRESULT r) {
  return r >= 0;
}
constexpr bool Failed(HRESULT r) {
  return r < 0;
}

}  // namespace mailhost
