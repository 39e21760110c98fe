// The shell's "open": folders in the file manager, web and mail links in their programs.
// Never runs a command line; everything goes through QDesktopServices after a check:
//   openFolder(path)  only an existing directory (a file or a missing path is refused)
//   openUrl(url)      only http://, https:// and mailto: addresses (file:, ftp:, javascript:,
//                     relative and malformed URLs are refused)
//   openFile(path)    only an existing regular file, in the program the desktop gives its
//                     type (help pages); a folder or a missing path is refused
// All return false when refused or when the desktop could not open it; nothing is logged here.
// Code asks shellService() (see uiservice.h); tests install a RecordingShellService:
//   RecordingShellService shell;  ScopedUiService<ShellService> use(shell);
//   ...click...;  EXPECT_EQ(shell.openedUrls, QStringList{"https://example.org"});
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "controls/uiservice.h"

namespace vel {

class ShellService {
 public:
  virtual ~ShellService() = default;
  bool openFolder(const QString& path);
  bool openUrl(const QString& url);
  bool openFile(const QString& path);

  // The checks, shared by every implementation.
  static bool isOpenableUrl(const QUrl& url);
  static bool isExistingFolder(const QString& path);
  static bool isExistingFile(const QString& path);

 protected:
  // Called only for what passed the checks.
  virtual bool doOpenFolder(const QString& absolutePath) = 0;
  virtual bool doOpenUrl(const QUrl& url) = 0;
  virtual bool doOpenFile(const QString& absolutePath) = 0;
  // Told of every folder or URL that failed the checks.
  virtual void refused(const QString&) {}
};

// Opens through QDesktopServices.
class DesktopShellService final : public ShellService {
 protected:
  bool doOpenFolder(const QString& absolutePath) override;
  bool doOpenUrl(const QUrl& url) override;
  bool doOpenFile(const QString& absolutePath) override;
};

// Records what passed the checks (and what was refused) instead of opening it.
class RecordingShellService final : public ShellService {
 public:
  QStringList openedFolders;  // absolute paths
  QStringList openedUrls;     // as given
  QStringList openedFiles;    // absolute paths
  QStringList refusedItems;   // folders and URLs that failed the checks
  bool result = true;         // what an accepted open returns

 protected:
  bool doOpenFolder(const QString& absolutePath) override;
  bool doOpenUrl(const QUrl& url) override;
  bool doOpenFile(const QString& absolutePath) override;
  void refused(const QString& what) override { refusedItems << what; }
};

template <>
ShellService& UiService<ShellService>::defaultInstance();

inline ShellService& shellService() {
  return UiService<ShellService>::get();
}

}  // namespace vel
