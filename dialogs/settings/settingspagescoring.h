// The page " Scoring ": the switch and the two score limits. GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

namespace vel {

class TScoringPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TScoringPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }

 private:
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
