/*
 * Tests TBrowseForFolder against a FakeFolderChooser that ScopedUiService installs for each test,
 * so no window opens. Each test sets chooser.answer, then reads back the control's properties and
 * the recorded requests and owners.
 */
#include "controls/folderBrowse.h"

#include <gtest/gtest.h>

#include "controls/folderchooser.h"

namespace vel {
namespace {

class FolderBrowse : public testing::Test {
 protected:
  FakeFolderChooser chooser;
  // Declared after the fake it refers to, so it is torn down before the fake.
  ScopedUiService<FolderChooser> use{chooser};
  QWidget owner;
};

TEST_F(FolderBrowse, ChosenFolderComesBack) {
  TBrowseForFolder b(&owner);
  EXPECT_EQ(b.Caption(), "Select Folder");
  EXPECT_EQ(b.StatusText(), "Plase select folder");
  b.setFolderName("/tmp/exports");
  chooser.answer = FolderChoice{"/home/u/mail", "mail"};
  EXPECT_TRUE(b.Execute());
  EXPECT_EQ(b.FolderName(), "/home/u/mail");
  EXPECT_EQ(b.DisplayName(), "mail");
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].caption, "Select Folder");
  EXPECT_EQ(chooser.requests[0].startFolder, "/tmp/exports");
  // The default root, bl_STANDART, maps to an empty root folder.
  EXPECT_EQ(chooser.requests[0].rootFolder, "");
  EXPECT_EQ(chooser.owners[0], &owner);
}

TEST_F(FolderBrowse, CancelLeavesEverythingAsItWas) {
  TBrowseForFolder b(&owner);
  b.setFolderName("/tmp/keep");
  chooser.answer.reset();
  EXPECT_FALSE(b.Execute());
  EXPECT_EQ(b.FolderName(), "/tmp/keep");
  EXPECT_EQ(b.DisplayName(), "");
}

TEST_F(FolderBrowse, StatusTextOnlyWithItsFlag) {
  TBrowseForFolder b(&owner);
  b.setFolderName("");
  b.Execute();
  EXPECT_FALSE(chooser.requests.back().showStatusText);
  // An empty FolderName is passed on unchanged; the chooser then opens at the root.
  EXPECT_EQ(chooser.requests.back().startFolder, "");  // no preselection
  // bf_newstyle is set alongside to show that only the bf_statustext bit counts.
  b.setFlags(bf_statustext | bf_newstyle);
  b.Execute();
  EXPECT_TRUE(chooser.requests.back().showStatusText);
  EXPECT_EQ(chooser.requests.back().statusText, "Plase select folder");
}

TEST_F(FolderBrowse, AnItemWithoutAPathYieldsAnEmptyFolderName) {
  TBrowseForFolder b(&owner);
  // A chosen item with no file-system path still counts as success and clears FolderName.
  chooser.answer = FolderChoice{"", "Network"};
  EXPECT_TRUE(b.Execute());
  EXPECT_EQ(b.FolderName(), "");
  EXPECT_EQ(b.DisplayName(), "Network");
}

TEST_F(FolderBrowse, RootLocations) {
  TBrowseForFolder b(&owner);
  b.setRoot(bl_DRIVES);
  b.Execute();
  EXPECT_EQ(chooser.requests.back().rootFolder, "/");
  EXPECT_EQ(TBrowseForFolder::rootFolder(bl_CUSTOM), "");
  // Only checked as non-empty, because the documents folder differs from system to system.
  EXPECT_FALSE(TBrowseForFolder::rootFolder(bl_PERSONAL).isEmpty());
}

}  // namespace
}  // namespace vel
