/*
 * Helpers over the MAPIProp and MAPITable interfaces: a per-thread initialize count, one-property
 * reads and writes, opening a property as a stream and reading a whole table in chunks of 256
 * rows.
 */
#include "mailhost/api/mapi.h"

namespace mailhost {
namespace {
thread_local int t_mapiInitCount = 0;
}

HRESULT MAPIProp::OpenStream(ULONG tag, ULONG flags, std::shared_ptr<Stream>& out) {
  out.reset();
  std::shared_ptr<Unknown> unknown;
  HRESULT r = OpenProperty(tag, iid::IStream, 0, flags, unknown);
  if (Failed(r)) return r;
  out = std::dynamic_pointer_cast<Stream>(unknown);
  return out ? S_OK : E_NOINTERFACE;
}

HRESULT MAPIInitialize(const void*) {
  ++t_mapiInitCount;
  return S_OK;
}

void MAPIUninitialize() {
  // Extra uninitialize calls stop at zero instead of driving the count negative.
  if (t_mapiInitCount > 0) --t_mapiInitCount;
}

int MAPIInitializeCount() {
  return t_mapiInitCount;
}

HRESULT HrGetOneProp(MAPIProp& object, ULONG tag, std::unique_ptr<SPropValue>& value) {
  value.reset();
  std::vector<SPropValue> values;
  HRESULT r = object.GetProps({tag}, 0, values);
  if (Failed(r)) return r;
  if (values.size() != 1) return MAPI_E_CALL_FAILED;
  // A per-property error value becomes the call's result, so a missing property returns
  // MAPI_E_NOT_FOUND rather than the warning.
  if (values[0].isError()) return values[0].l;
  value = std::make_unique<SPropValue>(std::move(values[0]));
  return S_OK;
}

HRESULT HrSetOneProp(MAPIProp& object, const SPropValue& value) {
  return object.SetProps({value});
}

HRESULT HrQueryAllRows(MAPITable& table, const SPropTagArray* columns, SRowSet& rows,
                       std::int32_t maxRows) {
  rows.aRow.clear();
  HRESULT r;
  if (columns) {
    r = table.SetColumns(*columns, 0);
    if (Failed(r)) return r;
  }
  r = table.SeekRow(BOOKMARK_BEGINNING, 0, nullptr);
  if (Failed(r)) return r;
  for (;;) {
    SRowSet chunk;
    r = table.QueryRows(256, 0, chunk);
    if (Failed(r)) {
      // A failure partway through drops the rows gathered so far.
      rows.aRow.clear();
      return r;
    }
    if (chunk.aRow.empty()) break;
    for (auto& row : chunk.aRow) {
      // Past maxRows the rows already kept stay in place: with maxRows 300 a 300-row table
      // succeeds, while a 301-row table returns this error holding 300 rows.
      if (maxRows > 0 && static_cast<std::int32_t>(rows.aRow.size()) >= maxRows)
        return MAPI_E_NOT_ENOUGH_MEMORY;
      rows.aRow.push_back(std::move(row));
    }
  }
  return S_OK;
}

}  // namespace mailhost
