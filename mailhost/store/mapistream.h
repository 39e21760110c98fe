// A property opened as a stream: the bytes live in memory; Commit hands them to the owner
// (the property of the message or attachment, stored by its SaveChanges).
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "mailhost/api/mapi.h"

namespace mailhost {

class MapiStream : public Stream {
 public:
  using CommitFn = std::function<HRESULT(const std::string&)>;

  // commit may be empty for a read-only stream. `lock` guards the buffer (the host lock).
  MapiStream(std::recursive_mutex& lock, std::string bytes, bool writable, CommitFn commit);

  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG cb, ULONG* written) override;
  HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT Commit(ULONG flags) override;
  HRESULT Stat(STATSTG& stat, ULONG flags) override;

  const std::string& bytes() const { return m_bytes; }

 private:
  std::recursive_mutex& m_lock;
  std::string m_bytes;    // guarded by m_lock
  std::size_t m_pos = 0;  // guarded by m_lock
  const bool m_writable;
  const CommitFn m_commit;
};

}  // namespace mailhost
