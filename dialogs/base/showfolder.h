// Shows a folder in the desktop's file manager through the shell service (shellservice.h).
// A folder that cannot be shown (missing, not a folder, or no program of the desktop opens
// it) is named in a warning over the owner window. GUI thread only.
#pragma once

#include <string>

class QWidget;

namespace vel {

// The warning's text before the folder's path.
constexpr const char* kFolderNotShownText = "This folder could not be shown:";

// True when the shell showed the folder; otherwise the warning was shown.
bool ShowFolder(QWidget* Owner, const std::string& Folder);

}  // namespace vel
