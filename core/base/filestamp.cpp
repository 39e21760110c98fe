/*
 * Reads one file's stat record into a TFileStamp, with times in nanoseconds, so that stamps
 * compare field by field.
 */
#include "core/base/filestamp.h"

#include <sys/stat.h>

namespace vel {

TFileStamp GetFileStamp(const std::string& fileName) {
  struct stat st {};
  TFileStamp s;
  // Any stat failure gives the default stamp, with Exists false.
  if (::stat(fileName.c_str(), &st) != 0) return s;
  s.Exists = true;
  s.Device = static_cast<uint64_t>(st.st_dev);
  s.Inode = static_cast<uint64_t>(st.st_ino);
  s.Size = static_cast<int64_t>(st.st_size);
  s.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

}  // namespace vel
