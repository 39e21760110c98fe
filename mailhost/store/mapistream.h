// A property opened as a stream: the bytes live in memory, or are read from their source
// until the stream is first written to; Commit hands them to the owner (the property of the
// message or attachment, stored by its SaveChanges).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mailhost/api/mapi.h"

namespace mailhost {

// Where a stream's bytes are read from until it is written to.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // May have to read the value (and throw as read does).
  virtual std::uint64_t size() const = 0;
  // Up to n bytes from offset (fewer only at the end); throws HostError when they are gone.
  virtual std::size_t read(std::uint64_t offset, char* out, std::size_t n) = 0;
};

class MapiStream : public Stream {
 public:
  using CommitFn = std::function<HRESULT(const std::string&)>;

  // commit may be empty for a read-only stream. `lock` guards the buffer (the host lock).
  MapiStream(std::recursive_mutex& lock, std::string bytes, bool writable, CommitFn commit);
  MapiStream(std::recursive_mutex& lock, std::shared_ptr<StreamSource> source, bool writable,
             CommitFn commit);

  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG cb, ULONG* written) override;
  HRESULT Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT Commit(ULONG flags) override;
  HRESULT Stat(STATSTG& stat, ULONG flags) override;

 private:
  std::uint64_t size() const;
  // Reads the whole source into the buffer (before the first change).
  void takeSource();

  std::recursive_mutex& m_lock;
  std::shared_ptr<StreamSource> m_source;  // null once read; guarded by m_lock
  std::string m_bytes;    // guarded by m_lock
  std::size_t m_pos = 0;  // guarded by m_lock
  const bool m_writable;
  const CommitFn m_commit;
};

}  // namespace mailhost
