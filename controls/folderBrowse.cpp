/*
 * Carries the dialog's properties into a FolderRequest for the folder chooser service and copies
 * the answer back. The Root location becomes a path on this system through QStandardPaths or a
 * fixed folder.
 */
#include "controls/folderBrowse.h"

#include <QDir>
#include <QStandardPaths>

#include "controls/folderchooser.h"

namespace vel {

const QString TBrowseForFolder::kDefaultCaption = QStringLiteral("Select Folder");
const QString TBrowseForFolder::kDefaultStatusText = QStringLiteral("Plase select folder");

TBrowseForFolder::TBrowseForFolder(QWidget* owner) : QObject(owner), m_owner(owner) {}

// Several locations share one standard folder. Locations without a case here fall to the home
// folder. An empty result means no root, which the real chooser replaces with the home folder.
QString TBrowseForFolder::rootFolder(TBrowseLocation location) {
  auto standard = [](QStandardPaths::StandardLocation l) {
    return QStandardPaths::writableLocation(l);
  };
  switch (location) {
    case bl_STANDART:
      return QString();
    case bl_CUSTOM:
      return QString();  // no property sets the custom root
    case bl_DESKTOP:
    case bl_DESKTOPDIRECTORY:
    case bl_COMMON_DESKTOPDIRECTORY:
      return standard(QStandardPaths::DesktopLocation);
    case bl_PERSONAL:
      return standard(QStandardPaths::DocumentsLocation);
    case bl_FONTS:
      return standard(QStandardPaths::FontsLocation);
    case bl_APPDATA:
      return standard(QStandardPaths::GenericDataLocation);
    case bl_TEMPLATES:
      // No standard location covers templates, so the folder under home is used whether or not it
      // exists.
      return QDir::homePath() + "/Templates";
    case bl_PROGRAMS:
    case bl_STARTMENU:
    case bl_COMMON_STARTMENU:
    case bl_COMMON_PROGRAMS:
      return standard(QStandardPaths::ApplicationsLocation);
    case bl_DRIVES:
      return QDir::rootPath();
    default:
      return QDir::homePath();
  }
}

bool TBrowseForFolder::Execute() {
  FolderRequest request;
  request.caption = m_caption;
  request.statusText = m_statusText;
  request.showStatusText = (m_flags & bf_statustext) != 0;
  request.startFolder = m_folderName;
  request.rootFolder = rootFolder(m_root);
  // Modal; an empty optional means the user cancelled.
  const auto choice = folderChooser().chooseFolder(m_owner, request);
  // A cancel returns before either name is touched, so FolderName keeps its value and is
  // preselected again by the next Execute.
  if (!choice) return false;
  m_folderName = choice->path;
  m_displayName = choice->displayName;
  return true;
}

}  // namespace vel
