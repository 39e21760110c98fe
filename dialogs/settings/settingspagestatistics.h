// The page " Statistics ": a statistics file (a month or the sums of all) and one of its
// sections, optionally added up with the months before, as values (a sortable grid) and as a
// bar chart; copying them to the clipboard; and the merge of the monthly files into the sums
// ("update now and show"). It only reads the files (TStatisticsModel). GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/settings/settingspage.h"
#include "dialogs/settings/statisticsmodel.h"

class QComboBox;
class QLabel;
class QTabWidget;

namespace vel {

class TBetterSpinEdit;
class TStatisticsChart;
class TStringAlignGrid;

class TStatisticsPage : public TSettingsPage {
  Q_OBJECT

 public:
  explicit TStatisticsPage(TSettingsPageContext& Context);

  std::vector<TLocalizeItem> LocalizeItems() override { return m_texts; }
  void LoadPage(const TSettingsData& Data) override;

  void ScanStatistics();
  void ScanStatisticSections();
  void ShowStatisticSections();
  void ShowStatisticGraph();
  // A click on the title row of a column.
  void SortStatisticValues(int Column);
  // The clipboard texts of "Copy" and "Copy all items".
  QString CopyText() const;
  QString CopyAllText();
  void UpdateNowClick();

  // The lines shown in the grid (without the title row).
  const std::vector<TStatLine>& Shown() const { return m_lines; }
  int StatSortColumn() const { return m_sortColumn; }

 private:
  void fileChosen();
  void showLines();

  TStatisticsModel m_model;
  QComboBox* m_files;
  QComboBox* m_sections;
  TBetterSpinEdit* m_months;
  QTabWidget* m_pages;
  QWidget* m_values;
  QWidget* m_graphics;
  TStringAlignGrid* m_grid;
  TStatisticsChart* m_chart;
  std::vector<TStatLine> m_lines;
  int m_sortColumn = -1;
  bool m_scanned = false;
  bool m_changing = false;
  std::vector<TLocalizeItem> m_texts;
};

}  // namespace vel
