// The pages with actions of their own: GeoIP, Scripting and BLAST, and the buttons that show
// a folder.
#include <gtest/gtest.h>

#include <GeoIP.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <set>

#include "controls/shellservice.h"
#include "controls/uiservice.h"
#include "dialogs/settings/blastdata.h"
#include "dialogs/settings/settingspageblast.h"
#include "dialogs/settings/settingspagescripting.h"
#include "dialogs/settings/settingspagetestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

using DetectorPages = test::PageTest;

// Closes the next message box and keeps its text in said.
void closeMessage(QString& said) {
  // The box is modal, so the check runs from inside its own event loop. A non-message-box widget
  // fails the assertion and is left open. Accepting closes it, so the call under test can return.
  test::whenModal([&said](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    said = box->text();
    box->accept();
  });
}

TEST_F(DetectorPages, GeoipListsEveryCountryOfTheLibraryAndKeepsCodesItDoesNotShow) {
  // The stored value lists codes between dots. ZZ is a code the library does not know, so no item
  // can show it.
  writeUserIni("[geoip]\r\nenabled=1\r\nblocked=.CN.ZZ.EU.\r\n");
  auto form = open();
  auto* list = control<QListWidget>(form.get(), "clbgeoipnames");
  std::set<std::string> codes;
  for (int i = 0; i < list->count(); ++i) {
    const std::string item = list->item(i)->text().toStdString();
    // An item's text starts with its code followed by a space, so the code is everything before
    // the first space.
    const std::string code = item.substr(0, item.find(' '));
    codes.insert(code);
    EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, code == "CN" || code == "EU") << item;
  }
  // Every code the library knows but "--" (no country), each once (the table has "O1" twice).
  std::set<std::string> known;
  // Building a set drops the repeated entries of the library's table and skips null codes, so
  // known holds each shown code exactly once.
  for (unsigned i = 0; i < GeoIP_num_countries(); ++i)
    if (GeoIP_code_by_id(i) && std::string(GeoIP_code_by_id(i)) != "--")
      known.insert(GeoIP_code_by_id(i));
  EXPECT_EQ(codes, known);
  // Equal sizes, together with equal sets, mean no code appears as two items.
  EXPECT_EQ(static_cast<size_t>(list->count()), known.size());
  EXPECT_EQ(codes.count("ZZ"), 0u);

  // CN unticked, DE ticked: ZZ, which the list does not show, stays blocked.
  for (int i = 0; i < list->count(); ++i) {
    const QString text = list->item(i)->text();
    if (text.startsWith("CN ")) list->item(i)->setCheckState(Qt::Unchecked);
    if (text.startsWith("DE ")) list->item(i)->setCheckState(Qt::Checked);
  }
  // OK saves the page. CN was unticked, DE ticked, and ZZ had no item to change.
  ASSERT_TRUE(form->bokClick());
  std::string blocked = ini().ReadString("geoip", "blocked", "");
  for (const char* code : {"ZZ", "EU", "DE"})
    EXPECT_NE(blocked.find(std::string(".") + code + "."), std::string::npos) << blocked;
  EXPECT_EQ(blocked.find(".CN."), std::string::npos) << blocked;
  // ".ZZ.EU.DE." is 10 characters. With the three finds above, an equal length means no other code
  // was written, in whatever order the three appear.
  EXPECT_EQ(blocked.size(), std::string(".ZZ.EU.DE.").size()) << blocked;
}

// Each case opens a fresh form with its own recording shell, so openedFolders counts only that
// case's call.
TEST_F(DetectorPages, ExploreScriptFolderOpensOnlyAFolder) {
  const std::string dir = folders.dir().path();
  test::writeFile(dir + "afile", "x");
  fs::create_directories(dir + "afolder");
  fs::create_symlink(dir + "afile", dir + "linktofile");
  const struct {
    std::string folder;
    bool opened;
  } cases[] = {
      {dir + "afolder", true}, {dir + "new/scripts", true},  // made first
      {dir + "afile", false},  {dir + "linktofile", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    RecordingShellService shell;
    ScopedUiService<ShellService> use(shell);
    auto form = open();
    control<QLineEdit>(form.get(), "edscriptfolder")->setText(QString::fromStdString(c.folder));
    auto* scripting = page<TScriptingPage>(*form, "tsscripting");
    ASSERT_NE(scripting, nullptr);
    // What is not opened is named in a message (an empty field names nothing).
    QString said;
    // The message handler must be armed before the click because the message box blocks the call
    // until it is closed.
    if (!c.opened && !c.folder.empty()) closeMessage(said);
    EXPECT_EQ(scripting->ExploreScriptFolderClick(), c.opened);
    EXPECT_EQ(shell.openedFolders.size(), c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_TRUE(fs::is_directory(c.folder));
    }
    if (c.opened || c.folder.empty())
      EXPECT_TRUE(said.isEmpty());
    else
      EXPECT_TRUE(said.endsWith("\n" + QString::fromStdString(c.folder))) << said.toStdString();
  }
  // Refusing the file must not replace it with a folder.
  EXPECT_TRUE(fs::is_regular_file(dir + "afile"));
}

// Every button that shows a folder names the folder in a message when the desktop cannot show
// it (the shell's open fails), and says nothing when it can.
TEST_F(DetectorPages, FolderButtonsNameAFolderTheDesktopCannotShow) {
  // Every case sets the script folder field to scripts, so the Scripting button targets that
  // folder for every case.
  const std::string scripts = data("scripts");
  const struct {
    const char* sheet;
    const char* button;
    std::string folder;
  } cases[] = {
      {"tsscripting", "bexplorescriptfolder", scripts},
      {"tsextrasjobs", "bopensettingsfolder", GetDataFolder()},
      {"tsextrasjobs", "bopenprogramfolder", GetProgramFolder()},
      {"tsmessagesecurity", "bopenexportfolder", GetDataFolder() + kExportsFolder},
  };
  for (const bool desktopOpens : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.button) + (desktopOpens ? "" : ", no program for folders"));
      RecordingShellService shell;
      // shell.result decides whether the shell's open reports success, which decides whether a
      // message follows.
      shell.result = desktopOpens;
      ScopedUiService<ShellService> use(shell);
      auto form = open();
      control<QLineEdit>(form.get(), "edscriptfolder")->setText(QString::fromStdString(scripts));
      form->ShowSheet(c.sheet);
      QString said;
      if (!desktopOpens) closeMessage(said);
      control<QPushButton>(form.get(), c.button)->click();
      // The open is attempted once in both runs; only the message differs.
      EXPECT_EQ(shell.openedFolders.size(), 1);
      if (desktopOpens)
        EXPECT_TRUE(said.isEmpty());
      else
        EXPECT_TRUE(said.endsWith("\n" + QString::fromStdString(c.folder))) << said.toStdString();
    }
  }
}

TEST_F(DetectorPages, StopLearningUnticksExpiryOnlyWhenTheUserTicksIt) {
  // Both switches start ticked in the stored file.
  writeUserIni("[tsalb]\r\nstoplearning=1\r\ndoexpire=1\r\n");
  {
    auto form = open();
    auto* stop = control<QCheckBox>(form.get(), "cbblaststoplearning");
    auto* expire = control<QCheckBox>(form.get(), "cbdoexpire");
    // Loading shows both as stored.
    EXPECT_TRUE(stop->isChecked());
    EXPECT_TRUE(expire->isChecked());
    // Loading must not untick expiry, so doexpire is still 1 after saving.
    ASSERT_TRUE(form->bokClick());
  }
  EXPECT_EQ(ini().ReadString("tsalb", "doexpire", ""), "1");
  auto form = open();
  auto* stop = control<QCheckBox>(form.get(), "cbblaststoplearning");
  auto* expire = control<QCheckBox>(form.get(), "cbdoexpire");
  // The first click unticks Stop Learning, which leaves expiry alone. The second click ticks it
  // again, and only this tick by the user clears expiry.
  stop->click();
  EXPECT_TRUE(expire->isChecked());
  stop->click();
  EXPECT_FALSE(expire->isChecked());
}

// The blocklists' long names show whole and take the room that the other columns leave.
TEST_F(DetectorPages, DnsblLongNamesTakeTheRoomLeft) {
  auto form = open();
  form->ShowSheet("tsdnsbl");
  form->show();
  auto* tree = control<QTreeWidget>(form.get(), "cldnsblstree");
  // At 900 pixels the columns need more room than the viewport has, so their sum may exceed it and
  // scroll. At 1400 the spare width must be used up exactly.
  for (int width : {900, 1400}) {
    SCOPED_TRACE(width);
    tree->setFixedWidth(width);
    // Lets the resize and the fitter's column change run before the widths are read.
    QApplication::processEvents();
    int total = 0;
    for (int c = 0; c < tree->columnCount(); ++c) {
      EXPECT_GE(tree->columnWidth(c), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c))
          << c;
      EXPECT_GE(tree->columnWidth(c), tree->header()->sectionSizeHint(c)) << c;
      total += tree->columnWidth(c);
    }
    if (width == 1400) {
      EXPECT_EQ(total, tree->viewport()->width());
    } else {
      EXPECT_GE(total, tree->viewport()->width());
    }
  }
}

TEST_F(DetectorPages, DeleteAllBlastDataAsksAndShowsTheEmptyDatabase) {
  // One file in the rotten folder stands for stored BLAST data.
  CreateDataFolders();
  test::writeFile(data(kRottenFolder) + "spam1", "x");
  // The first pass answers No and the second Yes. Each asks exactly once, and the label shows zero
  // counts after either answer.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    auto form = open();
    auto* blast = page<TBlastPage>(*form, "tsblast");
    ASSERT_NE(blast, nullptr);
    int asked = 0;
    test::answerYesNo(yes, &asked);
    blast->DeleteAllClick();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fs::exists(data(kRottenFolder) + "spam1"), !yes);
    // The folder itself stays; only its contents go.
    EXPECT_TRUE(fs::is_directory(data(kRottenFolder)));
    EXPECT_EQ(control<QLabel>(form.get(), "lbblastmessages")->text(),
              "Messages in BLAST: 0 (0 considered as Spam).");
  }
}

}  // namespace
}  // namespace vel
