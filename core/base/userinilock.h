// TUserIniLock: one writer of user.ini at a time. Every routine that writes user.ini back
// reads it, changes it and writes the whole file, so a second writer between that read and
// the rename would revert the first one's keys. Each writer holds this lock from its read
// (OpenUserIni) to the write-back (UpdateFile); readers don't take it. It is an advisory
// lock on the file user.lock of the data folder, so it holds between threads and between
// the mail host and the settings opened by the launcher. Waits for the lock when made,
// releases it when it dies. Not re-entrant: a holder must not make a second one, and holds
// no other lock meanwhile.
#pragma once

#include "core/base/lockfile.h"

namespace vel {

class TUserIniLock : public TExclusiveFileLock {
 public:
  // The lock file's name in the data folder.
  static constexpr const char* kLockFile = "user.lock";

  TUserIniLock();
};

}  // namespace vel
