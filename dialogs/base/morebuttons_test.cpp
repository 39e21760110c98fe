/*
 * Tests the commands dialog Tfmorebuttons over a TCommandTable: the list and its cells, choosing a
 * command by click and double click, OK and Cancel, translated texts, edit mode with its toggles
 * and moves, the buttons saved to user.ini, and a window that fits its columns. The fixture seeds
 * user.ini in temporary folders, creates and shows the dialog and finds its tree view. Helpers
 * click cells at their on-screen rectangle, press buttons by object name and answer the edit-mode
 * question through a handler for the next modal window. Tests free the dialog before reading
 * user.ini back.
 */
#include "dialogs/base/morebuttons.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/inifiles.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"

namespace vel {
namespace {

// Each test gets fresh data folders, a user.ini holding one unrelated entry, and a shown dialog
// over a default command table that the fixture shares with it.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The [usermain] entry is checked at the end of EditModeTogglesAndCancelStillSaves: saving the
    // buttons must leave other sections of the file in place.
    test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
    // Handle 0 gives the dialog no owner window; table is the fixture's own, so table.Button sees
    // what the dialog changed.
    dialog = CreateForm<Tfmorebuttons>(0, table);
    dialog->show();
    // Clicks are aimed at visual rectangles, which only mean something once the window is exposed
    // and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    list = test::child<QTreeView>(dialog.get(), "vtbuttons");
  }
  std::string userIni() const { return folders.dataFolder() + "user.ini"; }
  QString cell(int row, int column) const {
    return list->model()->index(row, column).data().toString();
  }
  void click(int row, int column, bool twice = false) {
    // The centre of the cell's rectangle in viewport coordinates, where the tree view takes its
    // mouse events.
    const QPoint at = list->visualRect(list->model()->index(row, column)).center();
    if (twice)
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  void clickButton(const char* name) {
    QTest::mouseClick(test::child<QPushButton>(dialog.get(), name), Qt::LeftButton);
  }
  // "Edit", answering the question with Yes (and remembering it when tick).
  void enterEditMode(bool tick = false) {
    // The handler is registered before the click, because the question opens modally and the click
    // returns only after it closes.
    test::whenModal(
        [tick](QWidget* w) {
          if (tick) test::child<QCheckBox>(w, "cbdontaskagain")->setChecked(true);
          QTest::mouseClick(test::child<QPushButton>(w, "byes"), Qt::LeftButton);
        },
        dialog.get());
    clickButton("bsettoeditmode");
    // An ASSERT in a helper only returns from the helper; the calling test goes on.
    ASSERT_TRUE(dialog->EditMode());
  }
  // The saved .mpos value of every command in the table's current order; -1 where a command has no
  // key.
  std::vector<int32_t> savedPositionsInOrder() const {
    TMemIniFile ini(userIni());
    std::vector<int32_t> out;
    for (int c : table.CommandOrder())
      out.push_back(ini.ReadInteger("buttons", table.Button(c).Key + ".mpos", -1));
    return out;
  }

  test::ScopedFolders folders;
  TCommandTable table;
  TFormPtr<Tfmorebuttons> dialog;
  QTreeView* list = nullptr;
};

// Rows follow the default command order: row 10 is optional and out of the menu, row 13 has no
// choice about the menu.
TEST_F(Commands, ListShowsTheCommandsInOrder) {
  EXPECT_EQ(list->model()->rowCount(), kCommandCount);
  EXPECT_EQ(cell(0, 0), "Whitelist this FROM");
  EXPECT_EQ(cell(10, 0), "Remove Velmorant Fields");
  EXPECT_EQ(cell(10, 1), "No");
  EXPECT_EQ(cell(13, 0), "Setup...");
  EXPECT_EQ(cell(13, 1), "Always") << "not optional";
  EXPECT_EQ(cell(4, 3), "No") << "Check this Message is not on the tool bar";
  EXPECT_EQ(cell(2, 2), "Yes") << "separator before Consider as Spam";
  EXPECT_FALSE(list->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());
  EXPECT_FALSE(test::child<QWidget>(dialog.get(), "pupdown")->isVisible());
}

TEST_F(Commands, CommandModeClicksPickACommand) {
  click(3, 0);
  EXPECT_EQ(dialog->Chosen(), "This is not Spam");
  click(5, 3);  // other columns do nothing
  EXPECT_EQ(dialog->Chosen(), "This is not Spam");
  EXPECT_EQ(cell(5, 3), "No");
  // The taller window leaves empty viewport below the last row; the ASSERT makes sure the click
  // below hits no row.
  dialog->resize(dialog->width(), 900);  // room below the last row
  QApplication::processEvents();
  const QPoint below(10, list->viewport()->height() - 2);
  ASSERT_FALSE(list->indexAt(below).isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
  EXPECT_EQ(dialog->Chosen(), "") << "a click where there is no row clears the choice";
  // A double click both chooses the command and closes the dialog with mrOk.
  click(7, 0, true);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(dialog->Chosen(), "Check Filters");
}

TEST_F(Commands, OkAndCancel) {
  click(1, 0);
  clickButton("bok");
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(dialog->Chosen(), "Blacklist this FROM");
  // The same dialog is shown again; neither button in command mode writes a buttons section.
  dialog->show();
  clickButton("bcancel");
  EXPECT_EQ(dialog->result(), mrCancel);
  dialog.reset();
  EXPECT_FALSE(TMemIniFile(userIni()).SectionExists("buttons")) << "nothing changed";
}

TEST_F(Commands, AllFourHeadersAndTheWordsTranslated) {
  // The dialog is freed and built again under the language file, because its texts are translated
  // when it is created.
  dialog.reset();
  test::ScopedLanguage lang(folders,
                            "[1600-10]\r\n0=Befehle\r\n[1600-20]\r\n0=Gut\r\n"
                            "[1600-30]\r\n0=Abbruch\r\n[1600-60]\r\n0=Befehl\r\n"
                            "[1600-70]\r\n0=Men\xFC\r\n[1600-80]\r\n0=Trenner\r\n"
                            "[1600-90]\r\n0=Leiste\r\n"
                            "[1600-100]\r\n0=Ja\r\n2=Nein\r\n4=Immer\r\n");
  dialog = CreateForm<Tfmorebuttons>(0, table);
  list = test::child<QTreeView>(dialog.get(), "vtbuttons");
  QStringList headers;
  for (int c = 0; c < 4; ++c) headers << list->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, (QStringList{"Befehl", QString::fromUtf8("Men\u00fc"), "Trenner", "Leiste"}));
  EXPECT_EQ(dialog->windowTitle(), "Befehle");
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(dialog.get(), "bok")->text()), "Gut");
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(dialog.get(), "bcancel")->text()), "Abbruch");
  EXPECT_EQ(cell(0, 1), "Ja");
  EXPECT_EQ(cell(10, 1), "Nein");
  EXPECT_EQ(cell(13, 1), "Immer");
}

// Column 1 toggles only in edit mode; Setup stays Always there too and Changed stays false. The
// three toggles are saved although the dialog ends with Cancel.
TEST_F(Commands, EditModeTogglesAndCancelStillSaves) {
  click(13, 1);  // command mode: no toggle
  EXPECT_EQ(cell(13, 1), "Always");
  enterEditMode();
  EXPECT_TRUE(test::child<QWidget>(dialog.get(), "pupdown")->isVisible());
  EXPECT_FALSE(test::child<QWidget>(dialog.get(), "peditbutton")->isVisible());
  click(13, 1);  // Setup... is always in the menu
  EXPECT_EQ(cell(13, 1), "Always");
  EXPECT_TRUE(table.Button(cmdSetup).Visible);
  EXPECT_FALSE(dialog->Changed());
  click(10, 1);  // Remove Velmorant Fields into the menu
  click(0, 2);   // a separator before Whitelist this FROM
  click(1, 3);   // Blacklist this FROM off the tool bar
  EXPECT_EQ(cell(10, 1), "Yes");
  EXPECT_EQ(cell(0, 2), "Yes");
  EXPECT_EQ(cell(1, 3), "No");
  clickButton("bcancel");
  dialog.reset();
  TMemIniFile saved(userIni());
  // Each key is the command's Key plus .visible, .sep or .bar, written as 1 or 0.
  EXPECT_EQ(saved.ReadString("buttons", "revlmfi.visible", ""), "1");
  EXPECT_EQ(saved.ReadString("buttons", "whitefrom.sep", ""), "1");
  EXPECT_EQ(saved.ReadString("buttons", "blackfrom.bar", ""), "0");
  EXPECT_EQ(saved.ReadString("usermain", "enabled", ""), "1");
}

TEST_F(Commands, MovesRenumberAndAreSavedOnCancel) {
  enterEditMode();
  list->setCurrentIndex(list->model()->index(0, 0));
  // Moving past either end changes nothing, so Changed stays false.
  clickButton("bmoveup");  // the first row can't go up
  EXPECT_FALSE(dialog->Changed());
  list->setCurrentIndex(list->model()->index(14, 0));
  clickButton("bmovedown");  // nor the last row down
  EXPECT_FALSE(dialog->Changed());
  // Setup goes from row 13 up to 11, pushing the commands at 11 and 12 down to 12 and 13; moving
  // down swaps it with the one now at 12, leaving Info, Setup and More at 11, 12 and 13.
  list->setCurrentIndex(list->model()->index(13, 0));  // Setup...
  clickButton("bmoveup");
  clickButton("bmoveup");
  EXPECT_EQ(cell(11, 0), "Setup...");
  EXPECT_EQ(list->currentIndex().row(), 11) << "the moved command stays focused";
  clickButton("bmovedown");
  EXPECT_EQ(cell(12, 0), "Setup...");
  clickButton("bcancel");
  dialog.reset();
  std::vector<int32_t> expected;
  // Every position is rewritten in steps of 15 from 40: row 0 gets 40, row 1 gets 55, row 14 gets
  // 250.
  for (int row = 0; row < kCommandCount; ++row) expected.push_back(40 + 15 * row);
  EXPECT_EQ(savedPositionsInOrder(), expected);
  // A fresh table loading the saved settings finds the same order.
  TCommandTable reloaded;
  reloaded.LoadButtonSettings();
  EXPECT_EQ(reloaded.CommandAt(12), cmdSetup);
  EXPECT_EQ(reloaded.CommandAt(11), cmdInfo);
  EXPECT_EQ(reloaded.CommandAt(13), cmdMore);
}

// In edit mode a single click selects without choosing, so OK ends with mrOk and an empty choice;
// a double click still chooses.
TEST_F(Commands, OkInEditModeRunsNothingButDoubleClickDoes) {
  enterEditMode();
  click(4, 0);
  clickButton("bok");
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(dialog->Chosen(), "");
  dialog->show();
  click(4, 0, true);
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(dialog->Chosen(), "Check this Message");
}

// Answering No keeps command mode; ticking the box stores mrYes under key 7000 of [yesno].
TEST_F(Commands, EditQuestionAnsweredNoOrRemembered) {
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(test::child<QPushButton>(w, "bno"), Qt::LeftButton); },
      dialog.get());
  clickButton("bsettoeditmode");
  EXPECT_FALSE(dialog->EditMode());
  enterEditMode(true);
  EXPECT_EQ(TMemIniFile(userIni()).ReadInteger("yesno", "7000", -1), mrYes);
  // Next time the remembered answer switches at once, without a question.
  dialog = CreateForm<Tfmorebuttons>(0, table);
  QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bsettoeditmode"), Qt::LeftButton);
  EXPECT_TRUE(dialog->EditMode());
}

// The list is as wide as its columns' content and the window as the list: no empty room beside
// it until edit mode shows the move buttons.
TEST_F(Commands, WindowFitsTheColumns) {
  // The x of a widget's right edge in dialog coordinates.
  const auto rightEdge = [this](QWidget* w) { return w->mapTo(dialog.get(), QPoint(w->width(), 0)).x(); };
  const int margin = dialog->layout()->contentsMargins().right();
  for (bool editMode : {false, true}) {
    SCOPED_TRACE(editMode ? "edit mode" : "choosing");
    if (editMode) enterEditMode();
    QApplication::processEvents();
    for (int c = 0; c < list->model()->columnCount(); ++c) {
      // Through the base class sizeHintForColumn is public; the virtual call still ends in the
      // tree view's own version.
      EXPECT_GE(list->columnWidth(c), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c)) << c;
      EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << c;
    }
    auto* panel = test::child<QWidget>(dialog.get(), "pupdown");
    EXPECT_EQ(panel->isVisible(), editMode);
    // In edit mode the move buttons' panel is the rightmost child, otherwise the list; the window
    // ends one layout margin past it.
    EXPECT_EQ(rightEdge(editMode ? panel : list) + margin, dialog->width());
  }
}

VEL_SCREENSHOT(dialogs_commands) {
  // Static, so the table stays alive after the dialog is returned from here.
  static TCommandTable table;
  return std::unique_ptr<QWidget>(CreateForm<Tfmorebuttons>(0, table).release());
}

VEL_SCREENSHOT(dialogs_commands_editmode) {
  test::ScopedFolders folders;
  // The answer remembered under the key that EditQuestionAnsweredNoOrRemembered checks, so the
  // click below switches without a question.
  test::writeFile(folders.dataFolder() + "user.ini", "[yesno]\r\n7000=6\r\n");
  static TCommandTable table;
  auto dialog = CreateForm<Tfmorebuttons>(0, table);
  dialog->findChild<QPushButton*>("bsettoeditmode")->click();
  return std::unique_ptr<QWidget>(dialog.release());
}

}  // namespace
}  // namespace vel
