// A table of rows (recipients or attachments) taken when the table is opened.
#pragma once

#include <mutex>
#include <vector>

#include "mailhost/api/mapi.h"
#include "mailhost/store/propbag.h"

namespace mailhost {

class MapiTable : public MAPITable {
 public:
  MapiTable(std::recursive_mutex& lock, std::vector<PropBag> rows, SPropTagArray columns);

  HRESULT SetColumns(const SPropTagArray& columns, ULONG flags) override;
  HRESULT GetRowCount(ULONG flags, ULONG& count) override;
  HRESULT SeekRow(ULONG bookmark, std::int32_t rowCount, std::int32_t* sought) override;
  HRESULT QueryRows(std::int32_t rowCount, ULONG flags, SRowSet& rows) override;

 private:
  std::recursive_mutex& m_lock;
  const std::vector<PropBag> m_rows;
  SPropTagArray m_columns;  // guarded by m_lock
  std::size_t m_pos = 0;    // guarded by m_lock
};

}  // namespace mailhost
