/*
 * Replaces files whole through a temporary file that is written, synced (unless a TSyncBatch takes
 * the sync), closed and renamed over the target; the file also appends, reads bounded whole files
 * and copies to new names. AtomicFileWriter holds the temporary file from construction to commit,
 * and WriteFileAtomic is its one-shot form. System steps go through files(), and failures become
 * EFileError carrying errno.
 */
#include "core/base/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/fileservice.h"
#include "core/base/syncbatch.h"

namespace vel {

namespace {
[[noreturn]] void fail(const std::string& what, const std::string& fileName, int err) {
  throw EFileError(what + " " + fileName + ": " + std::strerror(err), err);
}
}  // namespace

// Loops because a write may take only part of the bytes. EINTR is retried, and a write of 0 bytes
// is reported as ENOSPC so the loop cannot spin.
void WriteAllToFd(int fd, const void* data, size_t size, const std::string& fileName,
                  FileService& files) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = files.write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Can't write", fileName, errno);
    }
    if (n == 0) fail("Can't write", fileName, ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
  }
}

AtomicFileWriter::AtomicFileWriter(std::string fileName, const std::string& tempFolder,
                                   TSyncBatch* batch)
    : m_fileName(std::move(fileName)), m_batch(batch) {
  // Hidden, so that no listing by pattern (the statistics merge takes "2*") ever picks up a
  // temporary file that a killed process left behind.
  const size_t slash = m_fileName.rfind('/');
  // Split after the last slash: "/d/2024-01.ini" gives "/d/.2024-01.ini.XXXXXX", or
  // "/t/.2024-01.ini.XXXXXX" with tempFolder "/t/"; a bare "a.txt" gives ".a.txt.XXXXXX".
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  m_tempName = (tempFolder.empty() ? m_fileName.substr(0, at) : tempFolder) + "." +
               m_fileName.substr(at) + ".XXXXXX";
  // The permissions a plain create would give.
  m_fd = files().createTemp(m_tempName, 0666);
  if (m_fd < 0) fail("Can't create", m_fileName, errno);
}

// A failed or skipped commit leaves m_committed false, so the temporary file is removed. Commit
// has already set m_fd to -1, so nothing is closed twice.
AtomicFileWriter::~AtomicFileWriter() {
  if (m_fd >= 0) files().close(m_fd);
  if (!m_committed) files().remove(m_tempName);
}

void AtomicFileWriter::write(const void* data, size_t size) {
  if (m_fd < 0) throw EFileError("Can't write " + m_fileName + ": already committed");
  WriteAllToFd(m_fd, data, size, m_fileName);
}

void AtomicFileWriter::commit() {
  if (m_fd < 0) throw EFileError("Can't write " + m_fileName + ": already committed");
  // The descriptor is taken before any step, so whichever step fails, the destructor does not
  // close it again and later calls raise.
  int fd = m_fd;
  m_fd = -1;
  if (!m_batch && files().sync(fd) != 0) {
    int err = errno;
    files().close(fd);
    fail("Can't write", m_fileName, err);
  }
  if (files().close(fd) != 0) fail("Can't write", m_fileName, errno);
  if (files().rename(m_tempName, m_fileName) != 0) fail("Can't replace", m_fileName, errno);
  m_committed = true;
  // The batch gets the target's folder with its trailing slash ("/d/learned/f0" gives
  // "/d/learned/"), or an empty string for a name without a slash.
  if (m_batch) {
    const size_t slash = m_fileName.find_last_of('/');
    m_batch->Added(slash == std::string::npos ? std::string() : m_fileName.substr(0, slash + 1));
  }
}

void WriteFileAtomic(const std::string& fileName, std::string_view data, TSyncBatch* batch) {
  AtomicFileWriter w(fileName, {}, batch);
  w.write(data);
  w.commit();
}

bool TryWriteFileAtomic(const std::string& fileName, std::string_view data) noexcept {
  try {
    WriteFileAtomic(fileName, data);
    return true;
  } catch (...) {
    return false;
  }
}

int OpenForAppend(const std::string& fileName) {
  const int fd = files().open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail("Can't open", fileName, errno);
  return fd;
}

void AppendAllToFd(int fd, std::string_view data, const std::string& fileName) {
  // The end is noted first so that a failed append can be cut back to it; if this seek fails,
  // nothing is truncated.
  const off_t end = files().seek(fd, 0, SEEK_END);
  try {
    WriteAllToFd(fd, data.data(), data.size(), fileName);
  } catch (...) {
    // No half line stays behind (a full disk may take part of the data).
    if (end >= 0) (void)files().truncate(fd, end);
    throw;
  }
}

void AppendToFile(const std::string& fileName, std::string_view data) {
  const int fd = OpenForAppend(fileName);
  try {
    AppendAllToFd(fd, data, fileName);
  } catch (...) {
    files().close(fd);
    throw;
  }
  if (files().close(fd) != 0) fail("Can't write", fileName, errno);
}

std::optional<std::string> ReadWholeFile(const std::string& fileName, uint64_t maxBytes) {
  int fd = files().open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct FdCloser {
    int fd;
    ~FdCloser() { files().close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return std::nullopt;
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (true) {
    if (got == data.size()) {
      // With maxBytes 100 and a 100-byte file, the loop ends once 100 bytes are read. A file of
      // stat size 0, or one that grew, is read on in 4096-byte steps, and one that grows past
      // maxBytes comes back cut at maxBytes.
      if (data.size() >= maxBytes) break;
      // The file may have grown since fstat.
      data.resize(std::min<uint64_t>(maxBytes, data.size() + 4096));
    }
    ssize_t n = files().read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return data;
}

// O_EXCL makes an existing target fail with EEXIST and leaves it untouched. The file is created
// 0600 and then given the source's mode bits with fchmod, so the umask does not apply. error keeps
// the first failure, ends the loop and goes back into errno after the closes.
bool CopyNewFile(const std::string& from, const std::string& to) noexcept {
  // Checked before opening: a FIFO would block the open.
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const int in = files().open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = files().open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int error = out < 0 ? errno : 0;
  if (out >= 0 && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
  char buffer[65536];
  while (error == 0) {
    const ssize_t n = files().read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    try {
      WriteAllToFd(out, buffer, static_cast<size_t>(n), to);
    } catch (const EFileError& e) {
      error = e.error();
    }
  }
  files().close(in);
  if (out < 0) {
    errno = error;
    return false;
  }
  // A close error counts only when nothing failed earlier, so errno names the first cause; any
  // failure removes the partly written target.
  if (files().close(out) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  files().remove(to);
  errno = error;
  return false;
}

}  // namespace vel
