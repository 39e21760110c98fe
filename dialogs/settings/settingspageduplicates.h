// The page " Duplicates ": the duplicate check's switch, the age and granularity of its
// database, and the instant deletion of duplicates (asked when ticked by hand).
// GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QCheckBox;

namespace vel {

class TDuplicatesPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TDuplicatesPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }

  static constexpr int kInstantDeleteQuestion = 1280;

 private:
  QCheckBox* m_instantDelete;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
