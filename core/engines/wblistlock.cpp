/*
 * Builds the lock on FileBase + ".lock" and derives a lock base by dropping a path's extension.
 */
#include "core/engines/wblistlock.h"

#include <filesystem>

namespace vel {

TWBListFilesLock::TWBListFilesLock(const std::string& FileBase)
    : TExclusiveFileLock(FileBase + ".lock", "TWBListFilesLock") {}

std::string ListFileLockBase(const std::string& ListFile) {
  return std::filesystem::path(ListFile).replace_extension().string();
}

}  // namespace vel
