#include "core/base/appendfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"

namespace vel {

AppendFile::AppendFile(std::string FileName) : m_fileName(std::move(FileName)) {}

AppendFile::~AppendFile() { Close(); }

void AppendFile::Close() noexcept {
  if (m_fd < 0) return;
  (void)files().close(m_fd);
  m_fd = -1;
}

void AppendFile::Append(std::string_view Data) {
  if (m_fd < 0) {
    m_fd = files().open(m_fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
      const int err = errno;
      throw EFileError("Can't open " + m_fileName + ": " + std::strerror(err), err);
    }
  }
  const off_t end = files().seek(m_fd, 0, SEEK_END);
  try {
    WriteAllToFd(m_fd, Data.data(), Data.size(), m_fileName);
  } catch (...) {
    // No half line stays behind (a full disk may take part of the data).
    if (end >= 0) (void)files().truncate(m_fd, end);
    Close();
    throw;
  }
}

}  // namespace vel
