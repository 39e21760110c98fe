/*
 * Builds the advisory user.ini lock on user.lock in the data folder.
 */
#include "core/base/userinilock.h"

#include "core/base/folders.h"

namespace vel {

TUserIniLock::TUserIniLock() : TExclusiveFileLock(GetDataFolder() + kLockFile, "TUserIniLock") {}

}  // namespace vel
