// What tells whether a file changed since it was last read: its identity (device, inode),
// size and modification and change times. An atomic rewrite (temporary file + rename) always
// gives a new inode, so two rewrites within one clock tick of the file system still differ.
#pragma once

#include <cstdint>
#include <string>

namespace vel {

struct TFileStamp {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  bool operator==(const TFileStamp&) const = default;
};

// The stamp of fileName now (Exists false when it cannot be looked at).
TFileStamp GetFileStamp(const std::string& fileName);

}  // namespace vel
