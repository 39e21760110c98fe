// The page " General ": the main switch, how spam is tagged, moved or deleted, and the age
// after which moved spam is deleted. The buttons that need the mail host ("Folders...",
// "Create default folder", "Delete old items now!") open the edition's windows.
// GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vel {

class TGeneralPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TGeneralPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override;
  void LoadPage(const TSettingsData& Data) override;
  void UpdateControls() override;

  // The question asked when "instantly and finally delete Spam" is chosen by hand.
  static constexpr int kInstantDeleteQuestion = 1210;

 private:
  void deleteSpamChosen();

  QCheckBox* m_enabled;
  QCheckBox* m_markSubject;
  QComboBox* m_spamSubject;
  QCheckBox* m_markRead;
  QRadioButton* m_move;
  QRadioButton* m_delete;
  QLineEdit* m_folder;
  QPushButton* m_selectFolder;
  QPushButton* m_createFolder;
  QCheckBox* m_finallyDelete;
  QPushButton* m_deleteNow;
  QPushButton* m_moreOptions;
  QLabel* m_days;
  QLabel* m_oldAfter;
  bool m_moveCommitted = false;  // the choice before the user picked "delete"
};

}  // namespace vel
