// The page " Blacklist ": the blacklist and the additional blacklist files. GUI thread only.
#pragma once

#include "dialogs/settings/settingspagelists.h"

namespace vel {

class TBlacklistPage : public TListsPage {
  Q_OBJECT

 public:
  explicit TBlacklistPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }

  static constexpr int kDeleteQuestion = 1012;

 private:
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
