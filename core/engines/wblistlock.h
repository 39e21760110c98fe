// TWBListFilesLock: one writer at a time of the automatic white-list files (lists.wbd and
// lists.wbc), which the worker's white list and the list procedures on the host's thread (or
// the settings in another process) each read, change and write back whole. It is an advisory
// lock on the file FileBase + ".lock" beside them, so it also holds between processes.
// Waits for the lock when made, releases it when it dies. A lock file that can't be opened
// locks nothing. Not re-entrant: a thread that holds it must not make a second one, which
// would wait for the first.
#pragma once

#include <string>

namespace vel {

class TWBListFilesLock {
 public:
  // FileBase: the data files' path without extension (the data folder + "lists").
  explicit TWBListFilesLock(const std::string& FileBase);
  ~TWBListFilesLock();
  TWBListFilesLock(const TWBListFilesLock&) = delete;
  TWBListFilesLock& operator=(const TWBListFilesLock&) = delete;

  bool Locked() const { return m_locked; }

 private:
  int m_fd = -1;
  bool m_locked = false;
};

}  // namespace vel
