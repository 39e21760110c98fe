// The page " Scripting ": the switch, the script folder and "Explore Script Folder", which
// makes the folder when it is missing and opens it only when it is a folder (else a message
// names it).
// GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QLabel;

namespace vel {

class TScriptingPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TScriptingPage(TSettingsPageContext& Context);

  // True when the folder was opened; otherwise a message named it (none for an empty field).
  bool ExploreScriptFolderClick();
};

}  // namespace vel
