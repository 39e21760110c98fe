// The page " Whitelist ": the whitelist, the never-add list, the automatically whitelisted
// addresses and their candidates, and the additional whitelist files, with the settings of
// the automatic whitelisting (a panel shown on the page of the automatic list, or of the
// candidates while that one is active). GUI thread only.
#pragma once

#include "dialogs/settings/settingspagelists.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace vel {

class TWhitelistPage : public TListsPage {
  Q_OBJECT

 public:
  explicit TWhitelistPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }
  void UpdateControls() override;

  // The list the Add, Edit and Delete buttons act on: the whitelist on its page, the
  // automatic list on its page, the never-add list otherwise.
  TAddressList TargetList() const;
  // The pop-up menu of the automatic lists.
  void MoveAutoClick(bool ToWhitelist);
  void DeleteAllAutoClick();

  static constexpr int kDeleteQuestion = 1010;
  static constexpr int kDeleteAutoQuestion = 1018;
  static constexpr int kDeleteCandidatesQuestion = 1020;

 private:
  void pageChanged();

  QTabWidget* m_pages;
  QWidget* m_white;
  QWidget* m_never;
  QWidget* m_auto;
  QWidget* m_candidates;
  QWidget* m_additional;
  QWidget* m_autoPanel;
  QWidget* m_buttons;
  QPushButton* m_add;
  QPushButton* m_edit;
  QPushButton* m_delete;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
