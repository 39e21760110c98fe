#include "core/engines/blastlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vel {

TBlastDataLock::TBlastDataLock(std::string DataFolder)
    : m_file(std::move(DataFolder) + kLockFile) {}

TBlastDataLock::~TBlastDataLock() {
  Unlock();
}

bool TBlastDataLock::TryLock() {
  if (m_locked) return true;
  if (m_fd < 0) {
    m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) return false;
  }
  int rc;
  do {
    rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  m_locked = rc == 0;
  return m_locked;
}

bool TBlastDataLock::Lock(const std::function<bool()>& Wait) {
  while (!TryLock()) {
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
