/*
 * Opens a lock file and takes its flock; TExclusiveFileLock does both on construction and drops
 * the lock by closing the descriptor.
 */
#include "core/base/lockfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/loggingTS.h"

namespace vel {

int OpenLockFile(const std::string& Path) {
  // O_NOFOLLOW makes the open fail when Path is a symbolic link. O_CLOEXEC keeps the descriptor
  // out of programs started by exec.
  return ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool LockExclusive(int Fd, bool Wait) {
  const int op = Wait ? LOCK_EX : LOCK_EX | LOCK_NB;
  int rc;
  do {
    // Retried only when a signal interrupts the call (EINTR); any other error returns false.
    rc = ::flock(Fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

TExclusiveFileLock::TExclusiveFileLock(const std::string& Path, const char* Owner) {
  m_fd = OpenLockFile(Path);
  if (m_fd < 0) {
    Log(std::string(Owner) + ": can't open " + Path);
    return;
  }
  m_locked = LockExclusive(m_fd, true);
  if (!m_locked) Log(std::string(Owner) + ": can't lock " + Path);
}

TExclusiveFileLock::~TExclusiveFileLock() {
  if (m_fd >= 0) ::close(m_fd);  // releases the lock
}

}  // namespace vel
