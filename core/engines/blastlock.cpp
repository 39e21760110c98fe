/*
 * Opens the lock file on the first try and keeps it open between tries; the lock lives as long as
 * that descriptor, so closing it releases the lock.
 */
#include "core/engines/blastlock.h"

#include <unistd.h>

#include "core/base/lockfile.h"

namespace vel {

TBlastDataLock::TBlastDataLock(std::string DataFolder)
    : m_file(std::move(DataFolder) + kLockFile) {}

TBlastDataLock::~TBlastDataLock() {
  Unlock();
}

bool TBlastDataLock::TryLock() {
  if (m_locked) return true;
  if (m_fd < 0) {
    m_fd = OpenLockFile(m_file);
    if (m_fd < 0) return false;
  }
  m_locked = LockExclusive(m_fd, false);
  return m_locked;
}

bool TBlastDataLock::Lock(const std::function<bool()>& Wait) {
  while (!TryLock()) {
    // A lock file that could not be opened leaves m_fd at -1, so Lock gives up at once instead of
    // calling Wait.
    if (m_fd < 0 || !Wait()) return false;
  }
  return true;
}

void TBlastDataLock::Unlock() {
  if (m_fd >= 0) ::close(m_fd);  // releases the lock
  m_fd = -1;
  m_locked = false;
}

}  // namespace vel
