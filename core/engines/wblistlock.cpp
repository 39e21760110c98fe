#include "core/engines/wblistlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/loggingTS.h"

namespace vel {

TWBListFilesLock::TWBListFilesLock(const std::string& FileBase) {
  const std::string name = FileBase + ".lock";
  m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) {
    Log("TWBListFilesLock: can't open " + name);
    return;
  }
  int rc;
  do {
    rc = ::flock(m_fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  m_locked = rc == 0;
  if (!m_locked) Log("TWBListFilesLock: can't lock " + name);
}

TWBListFilesLock::~TWBListFilesLock() {
  if (m_fd >= 0) ::close(m_fd);  // releases the lock
}

}  // namespace vel
