#include "mailhost/store/mapistream.h"

#include <cstring>

namespace mailhost {

MapiStream::MapiStream(std::recursive_mutex& lock, std::string bytes, bool writable,
                       CommitFn commit)
    : m_lock(lock), m_bytes(std::move(bytes)), m_writable(writable), m_commit(std::move(commit)) {}

HRESULT MapiStream::Read(void* buffer, ULONG cb, ULONG* read) {
  std::lock_guard lock(m_lock);
  if (!buffer && cb) return E_POINTER;
  std::size_t n = m_pos < m_bytes.size() ? std::min<std::size_t>(cb, m_bytes.size() - m_pos) : 0;
  if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
  m_pos += n;
  if (read) *read = static_cast<ULONG>(n);
  return S_OK;
}

HRESULT MapiStream::Write(const void* buffer, ULONG cb, ULONG* written) {
  std::lock_guard lock(m_lock);
  if (written) *written = 0;
  if (!m_writable) return STG_E_ACCESSDENIED;
  if (!buffer && cb) return E_POINTER;
  if (m_pos > m_bytes.size()) m_bytes.resize(m_pos);
  std::size_t overlap = std::min<std::size_t>(cb, m_bytes.size() - m_pos);
  m_bytes.replace(m_pos, overlap, static_cast<const char*>(buffer), cb);
  m_pos += cb;
  if (written) *written = cb;
  return S_OK;
}

HRESULT MapiStream::Seek(std::int64_t move, ULONG origin, std::uint64_t* newPosition) {
  std::lock_guard lock(m_lock);
  std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                      : origin == STREAM_SEEK_CUR ? static_cast<std::int64_t>(m_pos)
                      : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(m_bytes.size())
                                                  : -1;
  if (base < 0) return STG_E_INVALIDFUNCTION;
  std::int64_t target = base + move;
  if (target < 0) return STG_E_INVALIDFUNCTION;
  m_pos = static_cast<std::size_t>(target);
  if (newPosition) *newPosition = m_pos;
  return S_OK;
}

HRESULT MapiStream::SetSize(std::uint64_t size) {
  std::lock_guard lock(m_lock);
  if (!m_writable) return STG_E_ACCESSDENIED;
  m_bytes.resize(static_cast<std::size_t>(size));
  return S_OK;
}

HRESULT MapiStream::Commit(ULONG) {
  std::lock_guard lock(m_lock);
  if (!m_writable || !m_commit) return S_OK;
  return m_commit(m_bytes);
}

HRESULT MapiStream::Stat(STATSTG& stat, ULONG) {
  std::lock_guard lock(m_lock);
  stat.cbSize = m_bytes.size();
  return S_OK;
}

}  // namespace mailhost
