// The page " Jobs ": resetting the remembered answers and the menu (both with OK), opening
// the data, log and program folders, and the debug categories of the log. GUI thread only.
#pragma once

#include <string>

#include "dialogs/settings/settingspage.h"

class QLabel;
class QListWidget;

namespace vel {

class TJobsPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TJobsPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }
  void LoadPage(const TSettingsData& Data) override;
  void SavePage(TSettingsData& Data) override;

  void ResetYesNoClick();
  void ResetMenuClick();
  // Opens a folder and tells so in lbopenpath.
  void ExploreClick(const std::string& Folder);
  void SetAllCategories(bool On);

  static constexpr int kResetMenuQuestion = 1016;
  // The log writer's folder (logs/ of the program folder when none runs).
  static std::string LogsFolder();

 private:
  QListWidget* m_categories;
  QLabel* m_openPath;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
