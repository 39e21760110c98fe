// The page " BLAST ": the word statistic's switches and limits, the counts of the database,
// and the actions on its data ("Batch Now!", "Info about BLAST", "delete all BLAST data").
// The actions act at once (also when the dialog is later cancelled) and wait for the BLAST
// thread to leave the data (blastdata.h). GUI thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "dialogs/settings/settingspage.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vel {

class TBlastPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TBlastPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override;
  void LoadPage(const TSettingsData& Data) override;

  void ShowBlastCounts();
  void BatchNowClick();
  void DeleteAllClick();

  static constexpr int kDeleteAllQuestion = 1022;

 private:
  bool runLocked(const std::function<bool(const std::function<bool()>&)>& Action);

  QCheckBox* m_stopLearning;
  QCheckBox* m_doExpire;
  QLabel* m_messages;
  QPushButton* m_batch;
  QPushButton* m_info;
  QPushButton* m_deleteAll;
  std::vector<std::pair<QWidget*, int>> m_texts;
  bool m_shown = false;
};

}  // namespace vel
