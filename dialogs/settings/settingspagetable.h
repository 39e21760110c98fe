// The table of the settings dialog's pages: one row per tab sheet, with the factory of the
// page it holds. The dialog builds its page tree from it; only this table knows every page.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/uicolors.h"
#include "dialogs/settings/settingspage.h"

namespace vel {

using TSettingsPageFactory = std::function<std::unique_ptr<TSettingsPage>(TSettingsPageContext&)>;

// One tab of the page tree.
struct TSettingsPageSlot {
  const char* Name;     // object name of the tab sheet
  const char* Parent;   // the outer sheet's Name; "" for a top-level tab
  const char* Caption;  // design text of the tab
  int TextId;           // its translation id (form id 1500)
  int HelpId;           // 0: the enclosing sheet's
  TColor StripStart;    // the 10-pixel strip at the page's top
  TColor StripEnd;
  TSettingsPageFactory Factory;  // null: the sheet stays empty (or holds the inner tabs)
};

// The dialog's tabs, outer sheets before their inner ones, in tab order.
const std::vector<TSettingsPageSlot>& SettingsPageSlots();

}  // namespace vel
