#include "dialogs/base/showfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <string>

#include "controls/shellservice.h"
#include "core/base/testutil.h"
#include "dialogs/base/dialogtestutil.h"

namespace vel {
namespace {

// A folder the shell shows opens without a word; one it cannot show (not there, no folder, or
// no program of the desktop for it) is named in a warning.
TEST(ShowFolder, AFolderThatCannotBeShownIsNamed) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string dir = QDir(tmp.path()).absolutePath().toStdString();
  test::writeFile(dir + "/afile", "x");
  const struct {
    const char* name;
    std::string folder;
    bool desktopOpens;
    bool shown;
  } cases[] = {
      {"a folder", dir, true, true},
      {"no program for folders", dir, false, false},
      {"a missing folder", dir + "/missing", true, false},
      {"a file", dir + "/afile", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingShellService shell;
    shell.result = c.desktopOpens;
    ScopedUiService<ShellService> use(shell);
    QString said;
    if (!c.shown) {
      test::whenModal([&said](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "msgfolder");
        said = box->text();
        box->accept();
      });
    }
    EXPECT_EQ(ShowFolder(nullptr, c.folder), c.shown);
    if (!c.shown) {
      EXPECT_EQ(said,
                QString::fromLatin1(kFolderNotShownText) + "\n" + QString::fromStdString(c.folder));
    }
  }
}

}  // namespace
}  // namespace vel
