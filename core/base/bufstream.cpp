/*
 * A buffered file stream over one descriptor whose single buffer holds either read-ahead or
 * pending writes, as m_lastWasWrite says. prepareRead flushes pending bytes before a read, and
 * prepareWrite drops read-ahead before a write, so m_validBytes is 0 whenever the buffer holds
 * write data. Reads go through refill; writes go through writeOut, which turns EFileError into
 * EStreamError. In fmCreateAtomic mode an AtomicFileWriter owns the descriptor, and Commit renames
 * its file into place.
 */
#include "core/base/bufstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"

namespace vel {

namespace {
constexpr const char* kReadError = "STREAMS: Stream read error.";
constexpr const char* kWriteError = "STREAMS: Stream write error.";
constexpr const char* kZeroSize = "STREAMS: Zero size not allowed here!";
}  // namespace

TBufStream::TBufStream(std::string fileName, uint32_t mode, int bufSize)
    : m_fileName(std::move(fileName)) {
  // Checked first, since fmCreateAtomic lies above the low 16 bits tested next. The writer keeps
  // and closes the descriptor (m_ownsFd false).
  if (mode & fmCreateAtomic) {
    try {
      m_atomic = std::make_unique<AtomicFileWriter>(m_fileName);
    } catch (const EFileError&) {
      throw EFCreateError("Cannot create file " + m_fileName);
    }
    m_fd = m_atomic->fd();
    m_ownsFd = false;
  } else if ((mode & 0xFFFF) == fmCreate) {
    m_fd = files().open(m_fileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) throw EFCreateError("Cannot create file " + m_fileName);
  } else {
    // Only the low two bits pick access: fmOpenRead | fmShareDenyNone (0x40) gives O_RDONLY.
    int access = (mode & 3) == fmOpenWrite       ? O_WRONLY
                 : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                 : O_RDONLY;
    m_fd = files().open(m_fileName, access | O_CLOEXEC);
    if (m_fd < 0) throw EFOpenError("Cannot open file " + m_fileName);
  }
  initBuffer(bufSize);
}

TBufStream::TBufStream(std::unique_ptr<AtomicFileWriter> writer, int bufSize)
    : m_fileName(writer->fileName()), m_ownsFd(false), m_atomic(std::move(writer)) {
  m_fd = m_atomic->fd();
  initBuffer(bufSize);
}

void TBufStream::initBuffer(int bufSize) {
  // A throwing constructor runs no destructor, so an owned descriptor is closed here. The default
  // 32768 becomes 32767.
  if (bufSize <= 0) {
    if (m_ownsFd) files().close(m_fd);
    m_fd = -1;
    throw EStreamError(kZeroSize);
  }
  m_bufSize = std::min(bufSize, kMaxBufSize);
  m_buffer.resize(static_cast<size_t>(m_bufSize));
}

TBufStream::~TBufStream() {
  if (m_fd >= 0) {
    // An atomic stream's pending bytes are written only by Commit; destroying it uncommitted drops
    // them together with the temporary file.
    if (!m_atomic) {
      try {
        Flush();
      } catch (const std::exception& e) {
        Log(std::string("TBufStream.Destroy Exception ") + e.what() + " " + m_fileName);
      }
      if (m_ownsFd) files().close(m_fd);
    }
  }
  // m_atomic removes its temporary file unless committed.
}

void TBufStream::writeOut(const char* data, size_t size) {
  try {
    WriteAllToFd(m_fd, data, size, m_fileName);
  } catch (const EFileError&) {
    throw EStreamError(kWriteError);
  }
}

void TBufStream::Flush() {
  if (m_fd < 0) return;
  // m_bufPos is cleared before the write, so after a failure the destructor's Flush does not try
  // the same bytes again.
  if (m_validBytes == 0 && m_bufPos > 0) {
    int pending = m_bufPos;
    m_bufPos = 0;
    writeOut(m_buffer.data(), static_cast<size_t>(pending));
  }
}

void TBufStream::Commit() {
  Flush();
  if (!m_atomic) return;
  try {
    m_atomic->commit();
  } catch (const EFileError&) {
    // Cleared on failure too: the writer has given up the descriptor, so later calls raise instead
    // of using it.
    m_fd = -1;
    throw EStreamError(kWriteError);
  }
  m_fd = -1;
}

void TBufStream::prepareRead() {
  if (m_lastWasWrite) Flush();
  m_lastWasWrite = false;
}

void TBufStream::prepareWrite() {
  if (!m_lastWasWrite) {
    m_validBytes = 0;
    m_bufPos = 0;
  }
  m_lastWasWrite = true;
}

int TBufStream::refill(int wanted) {
  m_eof = false;
  int unread = m_validBytes - m_bufPos;
  // Unread bytes move to the front and the read fills the rest of the buffer. A read of 0 or an
  // error sets m_eof and raises, since m_raiseOnReadError is true, so reading past the end throws
  // instead of returning short.
  if (unread >= wanted) return wanted;
  if (unread > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_bufPos, unread);
  ssize_t n;
  do {
    n = files().read(m_fd, m_buffer.data() + unread, static_cast<size_t>(m_bufSize - unread));
  } while (n < 0 && errno == EINTR);
  m_validBytes = unread + static_cast<int>(n > 0 ? n : 0);
  m_bufPos = 0;
  if (n <= 0) {
    m_eof = true;
    if (m_raiseOnReadError) throw EStreamError(kReadError);
  }
  return std::min(m_validBytes, wanted);
}

int64_t TBufStream::Read(void* buffer, int64_t count) {
  if (m_fd < 0) throw EStreamError(kReadError);
  prepareRead();
  if (count <= 0) return 0;
  char* dst = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int want = static_cast<int>(std::min<int64_t>(count - done, m_bufSize));
    int got = refill(want);
    std::memcpy(dst + done, m_buffer.data() + m_bufPos, static_cast<size_t>(got));
    m_bufPos += got;
    done += got;
    if (m_eof) break;
  }
  return done;
}

int64_t TBufStream::Write(const void* buffer, int64_t count) {
  if (m_fd < 0) throw EStreamError(kWriteError);
  prepareWrite();
  const char* src = static_cast<const char*>(buffer);
  int64_t left = count;
  while (left > 0) {
    // A full buffer is written only when more bytes arrive: 70000 bytes through 32767 write 65534
    // and keep 4466 pending.
    if (m_bufPos == m_bufSize) {
      m_bufPos = 0;
      writeOut(m_buffer.data(), static_cast<size_t>(m_bufSize));
      continue;
    }
    int n = static_cast<int>(std::min<int64_t>(left, m_bufSize - m_bufPos));
    std::memcpy(m_buffer.data() + m_bufPos, src, static_cast<size_t>(n));
    m_bufPos += n;
    src += n;
    left -= n;
  }
  return count;
}

int64_t TBufStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (m_fd < 0) throw EStreamError(kReadError);
  off_t filePos = files().seek(m_fd, 0, SEEK_CUR);
  // Logical position is the descriptor's minus unused read-ahead; while writing m_validBytes is 0,
  // so it is the descriptor's plus pending bytes. A relative offset is made absolute before Flush
  // moves the descriptor.
  if (origin == soCurrent && offset == 0) return filePos - m_validBytes + m_bufPos;
  if (origin == soCurrent) offset += filePos - m_validBytes + m_bufPos;
  Flush();
  m_validBytes = 0;
  m_bufPos = 0;
  off_t r = files().seek(m_fd, offset, origin == soEnd ? SEEK_END : SEEK_SET);
  if (r < 0) throw EStreamError("STREAMS: Seek error.");
  return r;
}

int64_t TBufStream::GetSize() {
  if (m_fd < 0) return 0;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return 0;
  int64_t size = st.st_size;
  // After seeking to 0 in a 12-byte file and buffering 4 bytes, max(12, 0 + 4) gives 12.
  if (m_lastWasWrite && m_validBytes == 0) {
    off_t pos = files().seek(m_fd, 0, SEEK_CUR);
    size = std::max<int64_t>(size, pos + m_bufPos);
  }
  return size;
}

void TBufStream::ReadBuffer(void* buffer, int64_t count) {
  if (Read(buffer, count) != count) throw EStreamError(kReadError);
}

void TBufStream::WriteBuffer(const void* buffer, int64_t count) {
  Write(buffer, count);
}

}  // namespace vel
