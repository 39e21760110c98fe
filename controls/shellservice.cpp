/*
 * Guards the shell's open operations: each public open checks its argument, reports a refusal
 * through refused(), and only then passes an absolute path or parsed URL to the subclass's do-open
 * hook, whose result it returns. DesktopShellService hands the item to QDesktopServices,
 * RecordingShellService only records it, and the default instance is the desktop one.
 */
#include "controls/shellservice.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace vel {

bool ShellService::isOpenableUrl(const QUrl& url) {
  if (!url.isValid() || url.isRelative()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == "mailto") return !url.path().isEmpty();
  return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool ShellService::isExistingFolder(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ShellService::isExistingFile(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isFile();
}

bool ShellService::openFolder(const QString& path) {
  if (!isExistingFolder(path)) {
    refused(path);
    return false;
  }
  // The check runs on the path as given, and the hook then receives it made absolute.
  return doOpenFolder(QDir(path).absolutePath());
}

bool ShellService::openUrl(const QString& url) {
  QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!isOpenableUrl(parsed)) {
    refused(url);
    return false;
  }
  return doOpenUrl(parsed);
}

bool ShellService::openFile(const QString& path) {
  if (!isExistingFile(path)) {
    refused(path);
    return false;
  }
  return doOpenFile(QFileInfo(path).absoluteFilePath());
}

bool DesktopShellService::doOpenFolder(const QString& absolutePath) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

bool DesktopShellService::doOpenUrl(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

bool DesktopShellService::doOpenFile(const QString& absolutePath) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

bool RecordingShellService::doOpenFolder(const QString& absolutePath) {
  openedFolders << absolutePath;
  return result;
}

bool RecordingShellService::doOpenUrl(const QUrl& url) {
  openedUrls << url.toString();
  return result;
}

bool RecordingShellService::doOpenFile(const QString& absolutePath) {
  openedFiles << absolutePath;
  return result;
}

template <>
ShellService& UiService<ShellService>::defaultInstance() {
  static DesktopShellService desktop;
  return desktop;
}

}  // namespace vel
