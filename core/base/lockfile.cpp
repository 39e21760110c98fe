#include "core/base/lockfile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace vel {

int OpenLockFile(const std::string& Path) {
  return ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool LockExclusive(int Fd, bool Wait) {
  const int op = Wait ? LOCK_EX : LOCK_EX | LOCK_NB;
  int rc;
  do {
    rc = ::flock(Fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace vel
