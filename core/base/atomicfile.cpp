#include "core/base/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/syncbatch.h"

namespace vel {

namespace {
std::string errorText(const std::string& what, const std::string& fileName, int err) {
  return what + " " + fileName + ": " + std::strerror(err);
}
}  // namespace

void WriteAllToFd(int fd, const void* data, size_t size, const std::string& fileName) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EFileError(errorText("Can't write", fileName, errno));
    }
    if (n == 0) throw EFileError(errorText("Can't write", fileName, ENOSPC));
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
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  m_tempName = (tempFolder.empty() ? m_fileName.substr(0, at) : tempFolder) + "." +
               m_fileName.substr(at) + ".XXXXXX";
  m_fd = ::mkstemp(m_tempName.data());
  if (m_fd < 0) throw EFileError(errorText("Can't create", m_fileName, errno));
  // Keep the permissions a plain create would give.
  mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::fchmod(m_fd, 0666 & ~mask);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (m_fd >= 0) ::close(m_fd);
  if (!m_committed) ::unlink(m_tempName.c_str());
}

void AtomicFileWriter::write(const void* data, size_t size) {
  if (m_fd < 0) throw EFileError("Can't write " + m_fileName + ": already committed");
  WriteAllToFd(m_fd, data, size, m_fileName);
}

void AtomicFileWriter::commit() {
  if (m_fd < 0) throw EFileError("Can't write " + m_fileName + ": already committed");
  int fd = m_fd;
  m_fd = -1;
  if (!m_batch && ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    throw EFileError(errorText("Can't write", m_fileName, err));
  }
  if (::close(fd) != 0) throw EFileError(errorText("Can't write", m_fileName, errno));
  if (::rename(m_tempName.c_str(), m_fileName.c_str()) != 0)
    throw EFileError(errorText("Can't replace", m_fileName, errno));
  m_committed = true;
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

void AppendToFile(const std::string& fileName, std::string_view data) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw EFileError(errorText("Can't open", fileName, errno));
  const off_t end = ::lseek(fd, 0, SEEK_END);
  try {
    WriteAllToFd(fd, data.data(), data.size(), fileName);
  } catch (...) {
    // No half line stays behind (a full disk may take part of the data).
    if (end >= 0) (void)::ftruncate(fd, end);
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw EFileError(errorText("Can't write", fileName, errno));
}

std::optional<std::string> ReadWholeFile(const std::string& fileName, uint64_t maxBytes) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return std::nullopt;
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (true) {
    if (got == data.size()) {
      if (data.size() >= maxBytes) break;
      // The file may have grown since fstat.
      data.resize(std::min<uint64_t>(maxBytes, data.size() + 4096));
    }
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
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

}  // namespace vel
