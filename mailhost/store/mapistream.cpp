/*
 * A property stream whose bytes are either read on demand from a StreamSource or held in m_bytes.
 * The first Write, a non-zero SetSize or a Commit moves the source's bytes into m_bytes and drops
 * the source for good. Every call holds the lock it was given. sourced turns a source's HostError
 * or an allocation failure into the returned HRESULT.
 */
#include "mailhost/store/mapistream.h"

#include <algorithm>
#include <cstring>

#include "mailhost/api/hosterror.h"

namespace mailhost {
namespace {

// Runs f and turns the source's failures into results.
template <class F>
HRESULT sourced(F&& f) noexcept {
  // Only HostError and bad_alloc are caught. Because this function is noexcept, any other
  // exception from f ends the program.
  try {
    return f();
  } catch (const HostError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

MapiStream::MapiStream(std::recursive_mutex& lock, std::string bytes, bool writable,
                       CommitFn commit)
    : m_lock(lock), m_bytes(std::move(bytes)), m_writable(writable), m_commit(std::move(commit)) {}

MapiStream::MapiStream(std::recursive_mutex& lock, std::shared_ptr<StreamSource> source,
                       bool writable, CommitFn commit)
    : m_lock(lock),
      m_source(std::move(source)),
      m_writable(writable),
      m_commit(std::move(commit)) {}

std::uint64_t MapiStream::size() const {
  return m_source ? m_source->size() : m_bytes.size();
}

// Stops at the first zero-length read and trims the buffer to what was read, so a source that
// proves shorter than its reported size, such as DecodedRtf with an early end marker, leaves a
// shorter buffer.
void MapiStream::takeSource() {
  if (!m_source) return;
  std::string bytes(static_cast<std::size_t>(m_source->size()), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = m_source->read(done, bytes.data() + done, bytes.size() - done);
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  m_bytes = std::move(bytes);
  m_source.reset();
}

// A source may return fewer bytes than asked, so it is read in a loop until cb bytes arrive or it
// returns none. A position past the end yields 0 bytes with S_OK.
HRESULT MapiStream::Read(void* buffer, ULONG cb, ULONG* read) {
  std::lock_guard lock(m_lock);
  if (read) *read = 0;
  if (!buffer && cb) return E_POINTER;
  return sourced([&] {
    std::size_t n = 0;
    if (m_source) {
      while (n < cb) {
        const std::size_t got = m_source->read(m_pos + n, static_cast<char*>(buffer) + n, cb - n);
        if (got == 0) break;
        n += got;
      }
    } else {
      n = m_pos < m_bytes.size() ? std::min<std::size_t>(cb, m_bytes.size() - m_pos) : 0;
      if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
    }
    m_pos += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  });
}

// A position past the end is first filled with zero bytes. For example, with 10 bytes and the
// position at 15, writing 3 bytes grows the buffer to 18. With the position at 4, the same write
// overwrites bytes 4 to 6.
HRESULT MapiStream::Write(const void* buffer, ULONG cb, ULONG* written) {
  std::lock_guard lock(m_lock);
  if (written) *written = 0;
  if (!m_writable) return STG_E_ACCESSDENIED;
  if (!buffer && cb) return E_POINTER;
  return sourced([&] {
    takeSource();
    if (m_pos > m_bytes.size()) m_bytes.resize(m_pos);
    std::size_t overlap = std::min<std::size_t>(cb, m_bytes.size() - m_pos);
    m_bytes.replace(m_pos, overlap, static_cast<const char*>(buffer), cb);
    m_pos += cb;
    if (written) *written = cb;
    return S_OK;
  });
}

// The position may be set past the end; only a negative target or an unknown origin fails. For
// example, STREAM_SEEK_END with a move of -4 on 10 bytes gives position 6.
HRESULT MapiStream::Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) {
  std::lock_guard lock(m_lock);
  // The size of a source may have to be read.
  return sourced([&] {
    std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                        : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(m_pos)
                        : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(size())
                                                    : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    std::int64_t target = base + move;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    m_pos = static_cast<std::size_t>(target);
    if (newPosition) *newPosition = m_pos;
    return S_OK;
  });
}

// Size 0 drops the source without reading it. The current position is left unchanged.
HRESULT MapiStream::SetSize(std::uint64_t size) {
  std::lock_guard lock(m_lock);
  if (!m_writable) return STG_E_ACCESSDENIED;
  return sourced([&] {
    if (size > 0) takeSource();
    m_source.reset();
    m_bytes.resize(static_cast<std::size_t>(size));
    return S_OK;
  });
}

// The source is read first, so the commit function receives the full value even if the stream was
// never written to.
HRESULT MapiStream::Commit(ULONG) {
  std::lock_guard lock(m_lock);
  if (!m_writable || !m_commit) return S_OK;
  return sourced([&] {
    takeSource();
    return m_commit(m_bytes);
  });
}

HRESULT MapiStream::Stat(STATSTG& stat, ULONG) {
  std::lock_guard lock(m_lock);
  return sourced([&] {
    stat.cbSize = size();
    return S_OK;
  });
}

}  // namespace mailhost
