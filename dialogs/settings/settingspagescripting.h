// The page " Scripting ": the switch, the script folder and "Explore Script Folder", which
// makes the folder when it is missing and opens it only when it is a folder.
// GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QLabel;

namespace vel {

class TScriptingPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TScriptingPage(TSettingsPageContext& Context);

  // True when the folder was opened.
  bool ExploreScriptFolderClick();
};

}  // namespace vel
