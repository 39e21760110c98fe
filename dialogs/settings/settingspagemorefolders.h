// The page " more Spam folders options ": the sub-folders spam is distributed into, the
// sound for mail that is not spam, and the folders watched besides the Inbox ("Add
// folder..." opens the edition's folder picker). GUI thread only.
#pragma once

#include "dialogs/settings/settingspage.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vel {

class TSoundPlayer;

class TMoreFoldersPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TMoreFoldersPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }
  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;
  void UpdateControls() override;

  void SelectSoundClick();
  void RemoveFolderClick();
  TSoundPlayer* Player() const { return m_player; }

 private:
  QGroupBox* m_style;
  QGroupBox* m_treeType;
  QCheckBox* m_playSound;
  QLineEdit* m_soundFile;
  QPushButton* m_selectSound;
  TSoundPlayer* m_player;
  QListWidget* m_folders;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
