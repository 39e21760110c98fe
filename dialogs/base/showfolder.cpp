/*
 * Asks the shell service to open the folder; when it refuses, logs the failure and shows the
 * "msgfolder" warning with the path on its own line.
 */
#include "dialogs/base/showfolder.h"

#include "controls/shellservice.h"
#include "controls/uitext.h"
#include "core/base/loggingTS.h"
#include "dialogs/base/messagebox.h"

namespace vel {

bool ShowFolder(QWidget* Owner, const std::string& Folder) {
  const QString path = ansiToQString(Folder);
  if (shellService().openFolder(path)) return true;
  Log(std::string(kFolderNotShownText) + " " + Folder);
  ShowWarning(Owner, QString::fromLatin1(kMessageCaption),
              QString::fromLatin1(kFolderNotShownText) + QLatin1Char('\n') + path, "msgfolder");
  return false;
}

}  // namespace vel
