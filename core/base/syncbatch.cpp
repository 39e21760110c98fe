/*
 * Counts the files owed a sync and settles them all with one sync of the file system, opened
 * through the folder of the first owed file; the destructor settles whatever is still owed.
 */
#include "core/base/syncbatch.h"

#include <fcntl.h>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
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
  // The count is cleared before the sync, so a failed sync is not owed again.
  m_owed = 0;
  const int fd = files().open(m_folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = files().syncFileSystem(fd) == 0;
  files().close(fd);
  return ok;
}

}  // namespace vel
