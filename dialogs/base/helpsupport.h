// The help routine the add-in installs (SetHelpCallback): maps a form's and a control's help
// ids to a page through htmlhelp/htmlhelp.ini of the program folder and opens the page with
// the shell, or in the program's own help window where the desktop has no program for it
// (helpwindow.h). Requests that find no page are recorded in that file's section
// [notfoundalias-formindex-itemindex]. GUI thread only.
#pragma once

#include <cstdint>

namespace vel {

constexpr const char* kHtmlHelpIni = "htmlhelp.ini";
constexpr const char* kHelpAliasSection = "alias";
constexpr const char* kHelpNotFoundSection = "notfoundalias-formindex-itemindex";

// Opens the page of the item id (when 1 or more), else of the form id, else the default
// page "0" (recording form id = item id). The page of the loaded language's sub-folder wins.
// A page the shell cannot open is shown in the help window.
void ShowHelp(int32_t formId, int32_t itemId);

}  // namespace vel
