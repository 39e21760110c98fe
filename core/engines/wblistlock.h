// TWBListFilesLock: one writer at a time of a group of list files that are each read, changed
// and written back whole by more than one writer: the automatic white-list files (lists.wbd
// and lists.wbc: the worker's white list, the list procedures on the host's thread, the
// settings in another process), and each user's list file with its switched-off twin
// (whitelist.on and .off, blacklist.on and .off, neverwhitelist2.on and .off: the list
// procedures and the settings). It is an advisory lock on the file FileBase + ".lock" beside
// them, so it also holds between processes. Waits for the lock when made, releases it when
// it dies. A lock file that can't be opened locks nothing. Not re-entrant: a thread that
// holds it must not make a second one on the same base, which would wait for the first.
#pragma once

#include <string>

#include "core/base/lockfile.h"

namespace vel {

class TWBListFilesLock : public TExclusiveFileLock {
 public:
  // FileBase: the files' common path without extension (the data folder + "lists",
  // + "whitelist", ...).
  explicit TWBListFilesLock(const std::string& FileBase);
};

// The lock base of a list file: its path without the extension, so that x.on and x.off (and
// lists.wbd and lists.wbc) share one lock.
std::string ListFileLockBase(const std::string& ListFile);

}  // namespace vel
