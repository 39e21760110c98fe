#include "core/base/syncbatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/clock.h"
#include "core/base/loggingTS.h"

namespace vel {

TSyncBatch::~TSyncBatch() {
  if (!Sync()) Log("TSyncBatch: sync failed in " + m_folder);
}

void TSyncBatch::Added(const std::string& Folder) {
  if (m_owed == 0) {
    m_folder = Folder.empty() ? std::string(".") : Folder;
    m_owedSince = clock().monotonicMs();
  }
  ++m_owed;
}

bool TSyncBatch::Sync() {
  if (m_owed == 0) return true;
  m_owed = 0;
  const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vel
