/*
 * Serves a snapshot of rows fixed at construction through a single forward cursor. SetColumns
 * chooses which tags each returned row carries, and SeekRow resets the cursor from the start.
 * QueryRows then takes rows from the cursor onward, advancing it. The lock guards the columns and
 * the cursor; the rows never change.
 */
#include "mailhost/store/mapitable.h"

namespace mailhost {

MapiTable::MapiTable(std::recursive_mutex& lock, std::vector<PropBag> rows, SPropTagArray columns)
    : m_lock(lock), m_rows(std::move(rows)), m_columns(std::move(columns)) {}

HRESULT MapiTable::SetColumns(const SPropTagArray& columns, ULONG) {
  std::lock_guard lock(m_lock);
  // An empty column set is rejected, and the old columns stay in place.
  if (columns.empty()) return MAPI_E_INVALID_PARAMETER;
  m_columns = columns;
  return S_OK;
}

HRESULT MapiTable::GetRowCount(ULONG, ULONG& count) {
  count = static_cast<ULONG>(m_rows.size());
  return S_OK;
}

// Only seeks from the beginning, clamping the target to the row count. For example, a rowCount of
// -3 gives 0, and 10 on 4 rows gives 4.
HRESULT MapiTable::SeekRow(ULONG bookmark, std::int32_t rowCount, std::int32_t* sought) {
  std::lock_guard lock(m_lock);
  if (bookmark != BOOKMARK_BEGINNING) return MAPI_E_NO_SUPPORT;
  std::int64_t target = std::max<std::int64_t>(0, std::min<std::int64_t>(rowCount, m_rows.size()));
  m_pos = static_cast<std::size_t>(target);
  if (sought) *sought = static_cast<std::int32_t>(target);
  return S_OK;
}

// A column missing from a row yields a MAPI_E_NOT_FOUND value in its place. Once the cursor is at
// the end, the call returns an empty set with S_OK.
HRESULT MapiTable::QueryRows(std::int32_t rowCount, ULONG, SRowSet& rows) {
  std::lock_guard lock(m_lock);
  rows.aRow.clear();
  if (rowCount <= 0) return MAPI_E_INVALID_PARAMETER;
  while (m_pos < m_rows.size() && static_cast<std::int32_t>(rows.aRow.size()) < rowCount) {
    const PropBag& bag = m_rows[m_pos++];
    SRow row;
    for (ULONG tag : m_columns) {
      auto v = bag.read(tag);
      row.lpProps.push_back(v ? std::move(*v) : SPropValue::Error(tag, MAPI_E_NOT_FOUND));
    }
    rows.aRow.push_back(std::move(row));
  }
  return S_OK;
}

}  // namespace mailhost
