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

}  // namespace vel
