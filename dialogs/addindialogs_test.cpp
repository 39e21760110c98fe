/*
 * Runs TAddinDialogs against a scoped data folder and a user.ini written by the test. whenModal is
 * given a handler for the next modal window, and the handler plays the user. These tests check
 * that a yes/no answer is stored under its question id and that the commands dialog hands back the
 * caption of the picked row. The last test checks the box ShowNotAvailable shows; it also checks
 * that ShowAbout answers kNotAvailable and CreateSpamInfo gives nothing.
 */
#include "dialogs/addindialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "controls/modalresult.h"
#include "core/base/inifiles.h"
#include "dialogs/commandbuttons.h"
#include "dialogs/dialogtestutil.h"
#include "dialogs/yesnodialog.h"

namespace vel {
namespace {

class AddinDialogs : public ::testing::Test {
 protected:
  // user.ini sits in the scoped data folder, so every test starts from its own file.
  std::string userIni() const { return folders.dataFolder() + "user.ini"; }
  test::ScopedFolders folders;
  TAddinDialogs dialogs;
};

TEST_F(AddinDialogs, QuestionsAreAskedOnceAndThenAnsweredFromTheirMemory) {
  test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
  // The dialog has to appear for real, so the test needs the GUI thread of a QApplication.
  ASSERT_TRUE(dialogs.CanShowWindows());
  test::whenModal([](QWidget* w) {
    // Ticking "cbdontaskagain" before "byes" is what makes the answer get stored.
    test::child<QCheckBox>(w, "cbdontaskagain")->setChecked(true);
    QTest::mouseClick(test::child<QPushButton>(w, "byes"), Qt::LeftButton);
  });
  EXPECT_EQ(dialogs.AskYesNo(104, "Consider as Spam", "Shall this message be marked?"), mrYes);
  // The answer is written under the key "104", the question's Id, in the yes/no section.
  EXPECT_EQ(TMemIniFile(userIni()).ReadString(kYesNoSection, "104", ""), "6");
  // The test's name ties this second mrYes to the entry stored by the first call.
  EXPECT_EQ(dialogs.AskYesNo(104, "Consider as Spam", "Shall this message be marked?"), mrYes);
}

TEST_F(AddinDialogs, TheCommandsDialogHandsBackTheChosenCommand) {
  test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
  test::whenModal([](QWidget* w) {
    auto* list = test::child<QTreeView>(w, "vtbuttons");
    // Clicks the centre of the first row, so the pick is the command at index 0.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QTest::mouseClick(test::child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  std::string chosen;
  EXPECT_EQ(dialogs.ShowCommands(0, chosen), mrOk);
  EXPECT_EQ(chosen, CommandButtons().Button(CommandButtons().CommandAt(0)).Caption);
}

TEST_F(AddinDialogs, AMissingWindowSaysSoInABox) {
  std::string shown;
  test::whenModal([&shown](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // The handler would fail here if the modal window were not a QMessageBox.
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), "velmorantmessage");
    shown = box->text().toStdString();
    box->accept();
  });
  dialogs.ShowNotAvailable(0, "Setup...");
  // The box text puts the caption in double quotes.
  EXPECT_NE(shown.find("\"Setup...\""), std::string::npos) << shown;
  // Windows that are not built yet answer at once.
  EXPECT_EQ(dialogs.ShowAbout(0), kNotAvailable);
  EXPECT_FALSE(dialogs.CreateSpamInfo(0, nullptr));
}

}  // namespace
}  // namespace vel
