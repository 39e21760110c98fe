/*
 * Carries out the BLAST page's actions on a data folder: counts from the header of blast.dat, and
 * a rebuild or deletion that each first take the BLAST data lock, returning false unchanged when
 * Wait gives up. The lock object lives until return, so the whole action runs under it.
 */
#include "dialogs/settings/blastdata.h"

#include <filesystem>

#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/engines/blastbase.h"
#include "core/engines/blastlock.h"
#include "core/engines/blastrater.h"

namespace vel {

namespace fs = std::filesystem;

TBlastCounts ReadBlastCounts(const std::string& DataFolder) {
  TSimpleBlast header;
  if (!header.LoadFromFile(DataFolder + kBlastDat, false)) return {};
  return {header.MessageCount, header.SpamMessages};
}

bool RebuildBlastDatabase(const std::string& DataFolder, const std::function<bool()>& Wait) {
  TBlastDataLock lock(DataFolder);
  if (!lock.Lock(Wait)) return false;
  ForceDirectories(DataFolder + kRottenFolder);
  ForceDirectories(DataFolder + kFoodFolder);
  TBlastWordlistBuilder builder(DataFolder + kRottenFolder, DataFolder + kFoodFolder);
  if (builder.SaveToFile(DataFolder + kBlastDat)) return true;
  Log("TFormSettings.bbatchnowClick Exception Worldlistbuilder");
  return false;
}

bool DeleteAllBlastData(const std::string& DataFolder, const std::function<bool()>& Wait) {
  TBlastDataLock lock(DataFolder);
  if (!lock.Lock(Wait)) return false;
  const std::string lsf = DataFolder + kLsfFolder;
  std::error_code ec;
  // kLsfFolder ends with a separator (the tests append "rotten/x" to it), so parent_path names the
  // lsf folder itself, the path the link test needs.
  const fs::path folder = fs::path(lsf).parent_path();
  if (fs::is_symlink(fs::symlink_status(folder, ec))) {
    // lsf/ itself is a link: the link goes, not what it points to.
    files().remove(folder.string());
  } else {
    DeleteFolderContents(lsf, "*.*", dfcRecurse | dfcRemoveFolders);
  }
  CreateDataFolders();
  return true;
}

}  // namespace vel
