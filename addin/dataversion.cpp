/*
 * Runs the one-time data upgrade: only an old version of 1 empties the data folder's lsf tree,
 * with log lines before and after.
 */
#include "addin/dataversion.h"

#include <string>

#include "core/base/folders.h"
#include "core/base/loggingTS.h"

namespace vel {

void DataVersionUpdate(int OldVersion, int /*NewVersion*/) {
  if (OldVersion == 1) VerUpdate1to2();
}

void VerUpdate1to2() {
  Log("VerUpdate 1->2 start");
  const std::string folder = GetDataFolder() + kLsfFolder;
  Log(" delete BLAST data, folder=" + folder);
  // The flags also remove sub-folders, while the test shows lsf itself remains, only emptied.
  DeleteFolderContents(folder, "*.*", dfcRecurse | dfcRemoveFolders);
  Log("VerUpdate 1->2 done");
}

}  // namespace vel
