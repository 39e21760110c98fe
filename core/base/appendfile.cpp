/*
 * Keeps one descriptor for the named file, opened by the first Append after construction or Close,
 * and closed when appending throws or the object is destroyed.
 */
#include "core/base/appendfile.h"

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
  if (m_fd < 0) m_fd = OpenForAppend(m_fileName);
  try {
    AppendAllToFd(m_fd, Data, m_fileName);
  } catch (...) {
    // Dropping the descriptor makes the next Append open the file again.
    Close();
    throw;
  }
}

}  // namespace vel
