// The page " Compatibility ": host switches of the clipboard, the icons and the process end,
// the start delays, the idle time after which the worker frees its engines, and the thread
// priorities (Lowest to Highest, stored as 1 to 5). GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

namespace vel {

class TCompatibilityPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TCompatibilityPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }

 private:
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
