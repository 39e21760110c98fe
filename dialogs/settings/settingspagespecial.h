// The page " Special settings ": the kinds of messages not to check, the order of the
// detectors, the special switches of the rule filters, the drop time of slow blocklists and
// the feedback loop. GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QListWidget;

namespace vel {

class TSpecialPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TSpecialPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }

  void MoveClick(bool Up);
  void ResetOrderClick();

 private:
  QListWidget* m_order;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
