// The page " Message Security ": how HTML, RTF and links of messages are secured, and the
// attachment types with their actions. An action is written into the dialog's view of
// user.ini the moment it changes ([ext.exe] extaction, securetype); OK replays those edits,
// Cancel drops them. GUI thread only.
#pragma once

#include <string>

#include "dialogs/settings/settingspage.h"

class QCheckBox;
class QGroupBox;
class QListWidget;

namespace vel {

class TMsgSecurityPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TMsgSecurityPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }
  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;
  void UpdateControls() override;

  void AddTypeClick();
  void RemoveTypeClick();
  void ApplyToAllClick();
  void OpenExportFolderClick();

  // "ext" + the extension of an item (".exe Program" -> "ext.exe").
  static std::string SectionOf(const std::string& Item);

  static constexpr int kApplyToAllQuestion = 1000;
  static constexpr int kRemoveTypeQuestion = 1014;

 private:
  void typeSelected();
  void actionChanged();
  void secureTypeChanged();
  int action() const;
  std::string selectedSection() const;

  QListWidget* m_types;
  QGroupBox* m_actions;
  QCheckBox* m_secureType;
  std::vector<TLocalizeItem> m_texts;
  bool m_showing = false;
};

}  // namespace vel
