#include "mailhost/app/commandbarsimpl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/base/fileservice.h"
#include "core/base/testutil.h"
#include "mailhost/api/hosterror.h"

namespace mailhost {
namespace {

std::vector<SavedBar> oneBar(const std::string& name) {
  SavedBar b;
  b.name = name;
  b.visible = true;
  b.controls.push_back(SavedControl{msoControlButton, "Spam", "tip", "tag", 1});
  return {b};
}

// A save that fails on the way (full disk, failing device, folder not writable) is refused
// with the store's error; the bars saved before stay, and nothing else is left in the profile.
TEST(CommandBarStore, FailedSaveKeepsTheSavedBars) {
  using FS = vel::FailingFileService;
  for (unsigned op : {FS::kCreateTemp, FS::kWrite, FS::kSync, FS::kRename}) {
    vel::test::TempDir dir;
    CommandBarStore store(dir.path());
    store.save("explorer", oneBar("Velmorant"));
    const std::string before = vel::test::readFile(dir.file(CommandBarStore::kFileName));
    {
      FS failing(op, ENOSPC, CommandBarStore::kFileName);
      vel::ScopedFileService use(failing);
      try {
        store.save("explorer", oneBar("Other"));
        ADD_FAILURE() << "no error, operation " << op;
      } catch (const HostError& e) {
        EXPECT_EQ(e.code(), STG_E_MEDIUMFULL) << op;
      }
    }
    ASSERT_EQ(store.bars("explorer").size(), 1u) << op;
    EXPECT_EQ(store.bars("explorer")[0].name, "Velmorant") << op;
    EXPECT_EQ(vel::test::readFile(dir.file(CommandBarStore::kFileName)), before) << op;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << op;
  }
}

}  // namespace
}  // namespace mailhost
