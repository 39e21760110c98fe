/*
 * Builds the Jobs page: a row of reset buttons, a Locations group whose buttons open the data, log
 * and program folders and report it in a label, and a Debugging group with a three-column check
 * list of log categories plus All and None buttons. LoadPage shows the data's debug categories in
 * their stored order, and SavePage writes the ticks back by position. The two reset handlers only
 * erase sections in the pending ini edits held by the context's data.
 */
#include "dialogs/settings/settingspagejobs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/modalresult.h"
#include "controls/uitext.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "dialogs/base/showfolder.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/columnlistbox.h"
#include "dialogs/settings/settingspagekit.h"

namespace vel {

using namespace pagekit;

namespace {

constexpr const char* kButtonsSection = "buttons";

}  // namespace

TJobsPage::TJobsPage(TSettingsPageContext& context) : TSettingsPage(context) {
  auto* layout = new QVBoxLayout(this);
  auto* yesno = button(this, "bresetyesno", "Reset all 'Dont ask again' to ask again.");
  auto* zapLogs = button(this, "bzaplogfiles", "Zap all log files");
  auto* menu = button(this, "bresetbuttonvis", "Reset Menu");
  row(layout, {yesno, zapLogs, menu, nullptr});

  auto* locations = groupBox(this, "gblocations", " Locations ");
  // The static_cast relies on groupBox having installed a QVBoxLayout on the box.
  auto* locLayout = static_cast<QVBoxLayout*>(locations->layout());
  auto* settings = button(locations, "bopensettingsfolder", "Explore Settings Folder");
  auto* logs = button(locations, "bopenlogsfolder", "Explore Logs Folder");
  auto* program = button(locations, "bopenprogramfolder", "Explore Program Folder");
  row(locLayout, {settings, logs, program, nullptr});
  m_openPath = label(locations, "lbopenpath", "");
  m_openPath->setWordWrap(true);
  locLayout->addWidget(m_openPath);
  layout->addWidget(locations);

  auto* debug = groupBox(this, "gbdebugging", " Logfile entries for Debugging ");
  auto* debugLayout = new QHBoxLayout;
  // The horizontal layout gets the whole stretch of the group's vertical layout, so the list grows
  // with the box.
  static_cast<QVBoxLayout*>(debug->layout())->addLayout(debugLayout, 1);
  m_categories = new TColumnListBox(3, debug);
  m_categories->setObjectName("clbdebugprefs");
  auto* all = button(debug, "bdebugall", "All");
  auto* none = button(debug, "bdebugnone", "None");
  auto* side = new QVBoxLayout;
  side->addWidget(all);
  side->addWidget(none);
  side->addStretch(1);
  debugLayout->addWidget(m_categories, 1);
  debugLayout->addLayout(side);
  layout->addWidget(debug, 1);

  // Only these four controls get text ids; the other buttons and the group titles keep the texts
  // given here.
  m_texts = {{yesno, 13030}, {zapLogs, 13040}, {menu, 13050}, {settings, 13060}};

  onClick(yesno, "bresetyesnoClick", [this] { ResetYesNoClick(); });
  onClick(menu, "bresetbuttonvisClick", [this] { ResetMenuClick(); });
  onClick(settings, "bopensettingsfolderClick", [this] { ExploreClick(GetDataFolder()); });
  onClick(logs, "bopenlogsfolderClick", [this] { ExploreClick(LogsFolder()); });
  onClick(program, "bopenprogramfolderClick", [this] { ExploreClick(GetProgramFolder()); });
  onClick(all, "bdebugallClick", [this] { SetAllCategories(true); });
  onClick(none, "bdebugnoneClick", [this] { SetAllCategories(false); });
}

void TJobsPage::LoadPage(const TSettingsData& Data) {
  TCheckList entries;
  // Entries follow the order of DebugCategories, which SavePage relies on when it writes the ticks
  // back.
  for (const auto& [name, on] : Data.DebugCategories) entries.push_back({name, on});
  fillCheckList(*m_categories, entries);
}

void TJobsPage::SavePage(TSettingsData& Data) {
  const TCheckList shown = readCheckList(*m_categories);
  // Matched by position and stopped at the shorter of the two, so extra rows or categories are
  // left alone; for example 5 rows and 4 categories update 4.
  for (size_t i = 0; i < shown.size() && i < Data.DebugCategories.size(); ++i)
    Data.DebugCategories[i].second = shown[i].Checked;
}

void TJobsPage::ResetYesNoClick() {
  // Erases the whole yes/no section of the pending edits without asking, unlike the menu reset.
  Context().Data().IniEdits.EraseSection(kYesNoSection);
}

void TJobsPage::ResetMenuClick() {
  // Only an answer of mrYes erases the buttons section; any other result leaves it as it is.
  if (AskYesNo(kResetMenuQuestion, "Reset menu", "Do you really want to reset the menu?", true) ==
      mrYes) {
    Context().Data().IniEdits.EraseSection(kButtonsSection);
  }
}

std::string TJobsPage::LogsFolder() {
  const std::string folder = LoggerFolder();
  // An empty logger folder falls back to the program folder plus kLogsFolder.
  return folder.empty() ? GetProgramFolder() + kLogsFolder : folder;
}

void TJobsPage::ExploreClick(const std::string& Folder) {
  // The label names the folder before ShowFolder is called with the page's top-level window.
  m_openPath->setText(
      ansiToQString("Opening \"" + Folder + "\", please wait until Explorer responds."));
  ShowFolder(window(), Folder);
}

void TJobsPage::SetAllCategories(bool On) {
  // Only the check states change here; the data follows when SavePage reads them back.
  for (int i = 0; i < m_categories->count(); ++i)
    m_categories->item(i)->setCheckState(On ? Qt::Checked : Qt::Unchecked);
}

}  // namespace vel
