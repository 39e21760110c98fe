// Advisory whole-file locks (flock) on a lock file: they hold between the threads that open
// the file each for themselves and between processes, and go with the descriptor's close.
#pragma once

#include <string>

namespace vel {

// Opens the lock file Path, creating it (owner only); -1 when it can't be opened.
int OpenLockFile(const std::string& Path);
// Takes the exclusive lock of the open lock file Fd. Wait: until it is free; else false at
// once while another holder has it. False too when locking fails.
bool LockExclusive(int Fd, bool Wait);

// Holds the exclusive lock of the lock file Path from construction (waiting for it) to
// destruction. A lock file that can't be opened or locked locks nothing; that is logged as
// Owner + ": can't open " (or ": can't lock ") + Path. Not re-entrant: a holder that makes
// a second one on the same file waits for itself.
class TExclusiveFileLock {
 public:
  TExclusiveFileLock(const std::string& Path, const char* Owner);
  ~TExclusiveFileLock();
  TExclusiveFileLock(const TExclusiveFileLock&) = delete;
  TExclusiveFileLock& operator=(const TExclusiveFileLock&) = delete;

  bool Locked() const { return m_locked; }

 private:
  int m_fd = -1;
  bool m_locked = false;
};

}  // namespace vel
