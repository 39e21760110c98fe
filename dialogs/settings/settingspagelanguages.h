// The page " Languages ": the language check's switch, the languages of languages.def whose
// messages are spam (a five-column check list), and its score per hit. GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

namespace vel {

class TColumnListBox;

class TLanguagesPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TLanguagesPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override;
  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;

 private:
  TColumnListBox* m_languages;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
