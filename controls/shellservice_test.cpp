/*
 * Checks ShellService's gates through RecordingShellService, which counts accepted and refused
 * items without opening anything, and checks that ScopedUiService swaps the shared instance only
 * for its own scope.
 */
#include "controls/shellservice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vel {
namespace {

TEST(ShellService, OpensOnlyWebAndMailAddresses) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"http://example.org/", true},
      {"https://example.org/a?b=c", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:someone@example.org", true},
      {"  https://example.org  ", true},
      {"file:///etc/passwd", false},
      {"ftp://example.org/", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"example.org", false},
      {"http://", false},
      {"mailto:", false},
      {"smb://server/share", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, so each case expects exactly one entry, in either openedUrls
    // or refusedItems.
    RecordingShellService shell;
    EXPECT_EQ(shell.openUrl(c.url), c.opened) << c.url;
    EXPECT_EQ(shell.openedUrls.size(), c.opened ? 1 : 0) << c.url;
    EXPECT_EQ(shell.refusedItems.size(), c.opened ? 0 : 1) << c.url;
  }
}

TEST(ShellService, OpensOnlyExistingFolders) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString file = tmp.filePath("note.txt");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();

  RecordingShellService shell;
  // Of the four calls, only the temporary directory passes; the file, the missing path and the
  // empty string each add one refused item.
  EXPECT_TRUE(shell.openFolder(tmp.path()));
  EXPECT_FALSE(shell.openFolder(file));
  EXPECT_FALSE(shell.openFolder(tmp.filePath("missing")));
  EXPECT_FALSE(shell.openFolder(""));
  EXPECT_EQ(shell.openedFolders, QStringList{QDir(tmp.path()).absolutePath()});
  EXPECT_EQ(shell.refusedItems.size(), 3);
}

TEST(ShellService, OpensOnlyExistingFiles) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString file = tmp.filePath("page.html");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();

  RecordingShellService shell;
  EXPECT_TRUE(shell.openFile(file));
  EXPECT_FALSE(shell.openFile(tmp.path()));
  EXPECT_FALSE(shell.openFile(tmp.filePath("missing.html")));
  EXPECT_FALSE(shell.openFile(""));
  // The recorder stores the absolute path the base class produced, not the argument as given.
  EXPECT_EQ(shell.openedFiles, QStringList{QFileInfo(file).absoluteFilePath()});
  EXPECT_EQ(shell.refusedItems.size(), 3);
}

TEST(ShellService, AScopedFakeReplacesTheDesktop) {
  RecordingShellService fake;
  // With the recorder returning false, an accepted URL is still recorded but openUrl reports
  // failure.
  fake.result = false;
  {
    ScopedUiService<ShellService> use(fake);
    EXPECT_EQ(&shellService(), &fake);
    EXPECT_FALSE(shellService().openUrl("https://example.org"));  // the desktop's failure passes on
  }
  // Once the scope has ended, shellService() no longer returns the fake.
  EXPECT_NE(&shellService(), &fake);
  EXPECT_EQ(fake.openedUrls.size(), 1);
}

}  // namespace
}  // namespace vel
