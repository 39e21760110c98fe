// The page " Interface ": the UI language (taken into use on OK), the locale's language, the
// translators' buttons (shown while lang/translate.txt exists) and the host switches of the
// caption, the pop-up menu and the tool bar. GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vel {

class TInterfacePage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TInterfacePage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }
  void FillItems(const TSettingsData& Data) override;

  // The translators' buttons: write the collected texts (flush), or start them anew (zap);
  // the language in use stays.
  void FlushTranslationsClick();
  void ZapTranslateTxtClick();

 private:
  QComboBox* m_languages;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
