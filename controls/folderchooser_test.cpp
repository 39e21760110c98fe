#include "controls/folderchooser.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <functional>

namespace vel {
namespace {

std::unique_ptr<QFileDialog> openChooser() {
  FolderRequest request;
  request.caption = "Select Folder";
  request.startFolder = "/";
  std::unique_ptr<QFileDialog> dialog = QtFolderChooser::makeDialog(nullptr, request);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QTest::qWait(50);
  return dialog;
}

// The chooser shows the columns of its folder list whole, also when the user narrowed its side
// bar or widened a column in an earlier one (Qt keeps both for the next dialog).
TEST(FolderChooser, OpensWithItsColumnsWhole) {
  QSettings(QSettings::UserScope, "QtProject").remove("FileDialog");
  const struct {
    const char* name;
    std::function<void(QFileDialog&)> earlier;
  } cases[] = {
      {"Qt's defaults", nullptr},
      {"a narrowed side bar",
       [](QFileDialog& d) {
         d.findChild<QSplitter*>()->setSizes({40, 2 * d.width()});
       }},
      {"a widened Name column",
       [](QFileDialog& d) { d.findChild<QTreeView*>()->header()->resizeSection(0, 360); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.earlier) c.earlier(*openChooser());  // closed: Qt keeps its state
    const std::unique_ptr<QFileDialog> dialog = openChooser();
    const auto* view = dialog->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->viewport()->width(), view->header()->length());
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  }
}

}  // namespace
}  // namespace vel
