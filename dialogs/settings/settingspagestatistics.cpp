/*
 * Builds the Statistics page, which shows one section of a statistics file as a two-column grid
 * and as a bar chart. TStatisticsModel reads the files under the data folder's statistics folder.
 * Choosing a file, a section or a month count leads to ShowStatisticSections, which fills m_lines;
 * showLines writes those lines to the grid, and ShowStatisticGraph draws them on the chart when
 * its tab is current. The m_changing flag mutes the combo-box handlers while the code refills the
 * boxes itself, and only the first LoadPage scans the folder.
 */
#include "dialogs/settings/settingspagestatistics.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "controls/StringAlignGrid.h"
#include "controls/betterspin.h"
#include "controls/columnfitter.h"
#include "controls/uitext.h"
#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/base/statisticsmerge.h"
#include "dialogs/base/waitaniform.h"
#include "dialogs/settings/settingspagekit.h"
#include "dialogs/settings/statisticschart.h"

namespace vel {

using namespace pagekit;

namespace {

// The file and section drop-downs list up to this many entries before scrolling.
constexpr int kVisibleRows = 24;
// The starting width of both grid columns, and the least width the object column keeps after
// autosizing.
constexpr int kObjectColumnWidth = 150;

// The wait animation for the length of a scope.
class WaitScope {
 public:
  // Creates the animation on entering the scope; the destructor stops it, also when an exception
  // leaves the scope.
  WaitScope() : m_animation(std::make_unique<TWaitAnimation>()) {}
  ~WaitScope() { m_animation->Stop(); }
  // Copying is deleted so that only one scope stops a given animation.
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  std::unique_ptr<TWaitAnimation> m_animation;
};

// Builds a tab-separated title line plus one line per entry, each ended by CRLF. Titles "Object"
// and "Items" with the line {BLAST,120} give "Object\tItems\r\nBLAST\t120\r\n".
QString rowsText(const std::vector<TStatLine>& lines, const QString& title1,
                 const QString& title2) {
  QString text = title1 + "\t" + title2 + "\r\n";
  for (const auto& [key, value] : lines)
    text += ansiToQString(key) + "\t" + ansiToQString(value) + "\r\n";
  return text;
}

}  // namespace

TStatisticsPage::TStatisticsPage(TSettingsPageContext& context)
    : TSettingsPage(context), m_model(GetDataFolder() + kStatisticsFolder) {
  const TBoundMakers bound(context.Binder());
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  layout->addLayout(left, 1);

  auto* available = label(this, "Label18", "Available statistics:");
  m_files = new QComboBox(this);
  m_files->setObjectName("cbstatistics");
  m_files->setMaxVisibleItems(kVisibleRows);
  m_files->setMinimumWidth(90);
  auto* items = label(this, "Label22", "Items:");
  m_sections = new QComboBox(this);
  m_sections->setObjectName("cbstatisticsections");
  m_sections->setMaxVisibleItems(kVisibleRows);
  m_sections->setMinimumWidth(140);
  auto* include = label(this, "Label19", "include");
  m_months = new TBetterSpinEdit(this);
  m_months->setObjectName("bsmonthinclode");
  m_months->setFixedWidth(50);
  m_months->setValue(0);
  auto* before = label(this, "Label21", "month before");
  row(left, {available, m_files, items, m_sections, include, m_months, before, nullptr});

  m_pages = new QTabWidget(this);
  m_pages->setObjectName("pgstatistics");
  m_values = new QWidget;
  m_values->setObjectName("tsvalues");
  auto* valuesLayout = new QVBoxLayout(m_values);
  m_grid = new TStringAlignGrid(m_values);
  m_grid->setObjectName("vlestat");
  m_grid->setColCount(2);
  // Only the fixed title row exists at first; data rows start at row 1.
  m_grid->setRowcount(1);
  m_grid->setFixedRows(1);
  m_grid->setFixedCols(0);
  // setCells takes the column, then the row; row 0 is the title row.
  m_grid->setCells(0, 0, TranslateText("Object", kSettingsFormId, 14030));
  m_grid->setCells(1, 0, TranslateText("Items", kSettingsFormId, 14040));
  m_grid->setColWidths(0, kObjectColumnWidth);
  m_grid->setColWidths(1, kObjectColumnWidth);
  m_grid->setOptions(goRowSelect | goColSizing);
  // The values take the room the names leave.
  TColumnFitter::Install(*m_grid, *m_grid->horizontalHeader(), 1);
  valuesLayout->addWidget(m_grid);
  auto* copy = new QAction(text("Copy"), m_grid);
  copy->setObjectName("Copy1");
  auto* copyAll = new QAction(text("Copy all items"), m_grid);
  copyAll->setObjectName("Copyallitems1");
  m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  m_grid->addActions({copy, copyAll});
  m_pages->addTab(m_values, text(" Values "));

  m_graphics = new QWidget;
  m_graphics->setObjectName("tsgraphics");
  auto* graphicsLayout = new QVBoxLayout(m_graphics);
  // ShowStatisticGraph finds this note by the object name "lbnotavailable", so renaming it would
  // break that lookup.
  graphicsLayout->addWidget(label(m_graphics, "lbnotavailable", "Currently not available."));
  m_chart = new TStatisticsChart(m_graphics);
  m_chart->setObjectName("ucstatistics");
  // The chart stays hidden until there are bars to draw.
  m_chart->hide();
  graphicsLayout->addWidget(m_chart, 1);
  m_pages->addTab(m_graphics, text(" Graphics "));
  left->addWidget(m_pages, 1);

  auto* all = groupBox(this, "gballstatistics", " \"all\" statistics ");
  all->setFixedWidth(180);
  auto* allLayout = static_cast<QVBoxLayout*>(all->layout());
  auto* daily =
      bound.checkBox(all, "cbcreatedaily", userini::StatisticsAutoDaily, "create daily statistics");
  auto* update = button(all, "bupdatestatistics", "update now and show");
  auto* maxAge = label(all, "Label53", "maximum age of files:");
  allLayout->addWidget(daily);
  allLayout->addWidget(update);
  allLayout->addWidget(maxAge);
  row(allLayout, {bound.spinEdit(all, "fsmaxstatsiticsage", userini::StatisticsMaxAge, 60),
                  label(all, "Label54", "month"), nullptr});
  allLayout->addStretch(1);
  layout->addWidget(all);

  m_texts = {{available, 14010}, {items, 14020},  {daily, 14050}, {update, 14060},
             {include, 14070},   {before, 14080}, {all, 14090},   {update, 14110}};

  // While m_changing is set, the code itself is refilling the boxes, so these handlers skip their
  // work.
  connect(m_files, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_changing) guarded("cbstatisticsChange", [this] { fileChosen(); });
  });
  connect(m_sections, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_changing) guarded("cbstatisticsectionsChange", [this] { ShowStatisticSections(); });
  });
  connect(m_months, &TBetterSpinEdit::OnChange, this, [this] {
    if (m_changing) return;
    // A negative month count is set back to 0 before the section is shown.
    if (m_months->Value() < 0) m_months->setValue(0);
    guarded("bsmonthinclodeChange", [this] { ShowStatisticSections(); });
  });
  // A tab switch only redraws the chart when the graphics tab becomes current, because
  // ShowStatisticGraph checks for it.
  connect(m_pages, &QTabWidget::currentChanged, this, [this] { ShowStatisticGraph(); });
  connect(m_grid, &TStringAlignGrid::OnTopRowClick, this, [this](int col, bool) {
    // The grid reports the clicked column counting the fixed columns; subtracting FixedCols (0
    // here) gives the data column.
    guarded("vlestatTopRowClick", [this, col] { SortStatisticValues(col - m_grid->FixedCols()); });
  });
  connect(copy, &QAction::triggered, this, [this] {
    guarded("Copy1Click", [this] { QApplication::clipboard()->setText(CopyText()); });
  });
  connect(copyAll, &QAction::triggered, this, [this] {
    guarded("Copyallitems1Click", [this] { QApplication::clipboard()->setText(CopyAllText()); });
  });
  onClick(update, "bupdatestatisticsClick", [this] { UpdateNowClick(); });
}

// Scans only on the first load; later loads keep the chosen file, section and sort. The update
// button rescans.
void TStatisticsPage::LoadPage(const TSettingsData&) {
  if (m_scanned) return;
  m_scanned = true;
  ScanStatistics();
}

// Scan returns the index of the latest file, which becomes current when the list isn't empty.
// m_changing keeps fileChosen from firing during the refill, and the sections are then rebuilt
// explicitly.
void TStatisticsPage::ScanStatistics() {
  try {
    const int latest = m_model.Scan();
    m_changing = true;
    m_files->clear();
    for (const std::string& f : m_model.Files()) m_files->addItem(ansiToQString(f));
    m_files->setCurrentIndex(m_files->count() > 0 ? latest : -1);
    m_changing = false;
    ScanStatisticSections();
  } catch (const std::exception&) {
    // Resetting the flag here keeps the handlers from staying muted after a failure, which is only
    // logged.
    m_changing = false;
    Log("TFormSettings.ScanStatistics Exception");
  }
}

// Lists the sections of the current file, selects the first one and shows it.
void TStatisticsPage::ScanStatisticSections() {
  try {
    m_changing = true;
    m_sections->clear();
    for (const std::string& s : m_model.Sections(m_files->currentIndex()))
      m_sections->addItem(ansiToQString(s));
    if (m_sections->count() > 0) m_sections->setCurrentIndex(0);
    m_changing = false;
    ShowStatisticSections();
  } catch (const std::exception&) {
    m_changing = false;
    Log("TFormSettings.ScanStatisticSections Exception");
  }
}

// When another file is chosen, keeps the section shown before if the new file has one with the
// same name, compared case-insensitively. For example, with "Detector" shown and a new file
// listing "day" and "detector", index 1 is selected; otherwise the first section is selected, or
// none when the list is empty.
void TStatisticsPage::fileChosen() {
  const QString shown = m_sections->currentText().toLower();
  m_changing = true;
  m_sections->clear();
  for (const std::string& s : m_model.Sections(m_files->currentIndex()))
    m_sections->addItem(ansiToQString(s));
  int select = m_sections->count() > 0 ? 0 : -1;
  for (int i = 0; i < m_sections->count(); ++i)
    if (m_sections->itemText(i).toLower() == shown) {
      select = i;
      break;
    }
  m_sections->setCurrentIndex(select);
  m_changing = false;
  ShowStatisticSections();
}

void TStatisticsPage::ShowStatisticSections() {
  try {
    WaitScope wait;
    // Clearing first empties the grid when no file or section is selected.
    m_lines.clear();
    if (m_files->currentIndex() >= 0 && m_sections->currentIndex() >= 0) {
      m_lines = m_model.Lines(m_files->currentIndex(), qStringToAnsi(m_sections->currentText()),
                              static_cast<int>(std::max<int64_t>(m_months->Value(), 0)));
    }
    showLines();
  } catch (const std::exception&) {
    Log("TFormSettings.ShowStatisticSections Exception");
  }
}

void TStatisticsPage::showLines() {
  // The row count is the number of lines plus one for the title row; line i goes to grid row i+1.
  m_grid->setRowcount(static_cast<int>(m_lines.size()) + 1);
  for (size_t i = 0; i < m_lines.size(); ++i) {
    m_grid->setCells(0, static_cast<int>(i) + 1, ansiToQString(m_lines[i].first));
    m_grid->setCells(1, static_cast<int>(i) + 1, ansiToQString(m_lines[i].second));
  }
  m_grid->AutoSizeCells(true, false, -1);
  // After autosizing, the object column is widened back to at least kObjectColumnWidth, and then
  // the installed column fitter's Adopt is called.
  m_grid->setColWidths(0, std::max(m_grid->ColWidths(0), kObjectColumnWidth));
  if (TColumnFitter* fitter = TColumnFitter::Find(*m_grid->horizontalHeader())) fitter->Adopt();
  ShowStatisticGraph();
}

void TStatisticsPage::ShowStatisticGraph() {
  // Does nothing unless the graphics tab is current. When m_lines yields no bars, the chart is
  // cleared and hidden and the note is shown instead.
  if (m_pages->currentWidget() != m_graphics) return;
  try {
    std::vector<TStatBar> bars = TStatisticsModel::Bars(m_lines);
    QWidget* note = m_graphics->findChild<QWidget*>("lbnotavailable");
    if (bars.empty()) {
      m_chart->Clear();
      m_chart->hide();
      note->show();
      return;
    }
    m_chart->SetBars(std::move(bars), TStatisticsModel::ShowMarks(m_lines));
    note->hide();
    m_chart->show();
  } catch (const std::exception&) {
    Log("TFormSettings.ShowStatisticGraph Exception");
  }
}

// Only columns 0 and 1 are sorted. A first click on a column passes true and remembers the column;
// a second click on the same column passes false and forgets it, so a third click counts as a
// first one again. For example, on column 1: the first click passes true and sets m_sortColumn to
// 1, and the second passes false and sets it to -1.
void TStatisticsPage::SortStatisticValues(int Column) {
  if (Column < 0 || Column > 1) return;
  WaitScope wait;
  const bool again = Column == m_sortColumn;
  TStatisticsModel::SortLines(m_lines, Column, !again);
  m_sortColumn = again ? -1 : Column;
  showLines();
}

QString TStatisticsPage::CopyText() const {
  // Starts the text with the file and section names, then adds the grid's titles and lines.
  return m_files->currentText() + "\t" + m_sections->currentText() + "\r\n" +
         rowsText(m_lines, m_grid->Cells(0, 0), m_grid->Cells(1, 0));
}

// Walks every section, selecting it with the signals blocked so that no handler fires. For each,
// it clears the sort memory and reloads, so SortStatisticValues(1) counts as a first click on
// column 1, then appends the text and a blank line. Afterwards it restores the chosen section and
// reloads it unsorted.
QString TStatisticsPage::CopyAllText() {
  const int chosen = m_sections->currentIndex();
  QString text;
  for (int i = 0; i < m_sections->count(); ++i) {
    {
      QSignalBlocker block(m_sections);
      m_sections->setCurrentIndex(i);
    }
    m_sortColumn = -1;
    ShowStatisticSections();
    SortStatisticValues(1);
    text += CopyText() + "\r\n";
  }
  {
    QSignalBlocker block(m_sections);
    m_sections->setCurrentIndex(chosen);
  }
  m_sortColumn = -1;
  ShowStatisticSections();
  return text;
}

// Merges the monthly files first, then rescans so that new or changed files appear in the list.
void TStatisticsPage::UpdateNowClick() {
  MergeStatistics();
  ScanStatistics();
}

}  // namespace vel
