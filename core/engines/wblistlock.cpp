#include "core/engines/wblistlock.h"

#include <unistd.h>

#include "core/base/lockfile.h"
#include "core/base/loggingTS.h"

namespace vel {

TWBListFilesLock::TWBListFilesLock(const std::string& FileBase) {
  const std::string name = FileBase + ".lock";
  m_fd = OpenLockFile(name);
  if (m_fd < 0) {
    Log("TWBListFilesLock: can't open " + name);
    return;
  }
  m_locked = LockExclusive(m_fd, true);
  if (!m_locked) Log("TWBListFilesLock: can't lock " + name);
}

TWBListFilesLock::~TWBListFilesLock() {
  if (m_fd >= 0) ::close(m_fd);  // releases the lock
}

}  // namespace vel
