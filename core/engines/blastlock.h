// TBlastDataLock: one writer of the BLAST data (lsf/: the learning folders and blast.dat) at
// a time. The BLAST thread holds it while it learns a message and while it maintains the
// folders and builds the database; the settings hold it while they rebuild or delete the
// data. It is an advisory lock on the file blast.lock of the data folder (outside lsf/, so
// deleting the data keeps it), so it also holds between the mail host's add-in and the
// settings opened by the launcher in another process. Released when the object dies.
// One object per holder and thread.
#pragma once

#include <functional>
#include <string>

namespace vel {

class TBlastDataLock {
 public:
  // The lock file's name in the data folder.
  static constexpr const char* kLockFile = "blast.lock";

  explicit TBlastDataLock(std::string DataFolder);
  ~TBlastDataLock();
  TBlastDataLock(const TBlastDataLock&) = delete;
  TBlastDataLock& operator=(const TBlastDataLock&) = delete;

  // Takes the lock when it is free; false when another holder has it (or the lock file
  // can't be opened).
  bool TryLock();
  // Takes the lock, calling Wait between the tries; gives up (false) when Wait returns
  // false. Wait does the pausing (a thread's timed wait, a window's event pump).
  bool Lock(const std::function<bool()>& Wait);
  bool Locked() const { return m_locked; }
  void Unlock();

 private:
  const std::string m_file;
  int m_fd = -1;
  bool m_locked = false;
};

}  // namespace vel
