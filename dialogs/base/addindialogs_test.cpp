/*
 * Checks TAddinDialogs with a real QApplication and a scoped data folder. In each test a whenModal
 * handler plays the user in the next modal window, either clicking named controls or recording the
 * window's class name and rejecting it. The tests cover a remembered yes/no answer, the commands
 * dialog's chosen caption and the not-available box. They also check that each command window
 * opens its own dialog class and returns the dialog's result. The last test checks that
 * SettingsServices fills every callback and that each callback opens its own dialog.
 */
#include "dialogs/base/addindialogs.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "controls/modalresult.h"
#include "core/base/inifiles.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "dialogs/base/commandbuttons.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/yesnodialog.h"
#include "dialogs/settings/fOLsettings.h"

namespace vel {
namespace {

class AddinDialogs : public ::testing::Test {
 protected:
  // The user.ini in the scoped data folder, which each test writes fresh.
  std::string userIni() const { return folders.dataFolder() + "user.ini"; }
  test::ScopedFolders folders;
  TAddinDialogs dialogs;
};

TEST_F(AddinDialogs, QuestionsAreAskedOnceAndThenAnsweredFromTheirMemory) {
  test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
  ASSERT_TRUE(dialogs.CanShowWindows());
  // The handler ticks "cbdontaskagain" before clicking "byes", so the answer gets stored.
  test::whenModal([](QWidget* w) {
    test::child<QCheckBox>(w, "cbdontaskagain")->setChecked(true);
    QTest::mouseClick(test::child<QPushButton>(w, "byes"), Qt::LeftButton);
  });
  EXPECT_EQ(dialogs.AskYesNo(104, "Consider as Spam", "Shall this message be marked?"), mrYes);
  // The answer is stored under the question's Id as its key; the expected stored text is "6".
  EXPECT_EQ(TMemIniFile(userIni()).ReadString(kYesNoSection, "104", ""), "6");
  // No handler is set for this call, so the mrYes it expects has to come from the stored answer.
  EXPECT_EQ(dialogs.AskYesNo(104, "Consider as Spam", "Shall this message be marked?"), mrYes);
}

TEST_F(AddinDialogs, TheCommandsDialogHandsBackTheChosenCommand) {
  test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
  test::whenModal([](QWidget* w) {
    auto* list = test::child<QTreeView>(w, "vtbuttons");
    // Clicks the centre of the first row before OK, so the expected caption is that of
    // CommandAt(0).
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
    ASSERT_TRUE(box);
    // The box is the one ShowMessage builds, found by its object name.
    EXPECT_EQ(box->objectName(), "velmorantmessage");
    shown = box->text().toStdString();
    box->accept();
  });
  dialogs.ShowNotAvailable(0, "Setup...");
  // The text quotes the caption given to ShowNotAvailable.
  EXPECT_NE(shown.find("\"Setup...\""), std::string::npos) << shown;
}

// Each command window opens as its own dialog and hands back the dialog's modal result.
TEST_F(AddinDialogs, CommandWindowsOpenTheirDialog) {
  test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
  const TFilterlist rules;
  std::unique_ptr<TFilter> rule;
  // A value chosen to be seen unchanged after a cancelled export.
  std::string folder = "/tmp/";
  const struct {
    const char* command;
    const char* window;
    // Each row opens its window through the public factory function, so a row fails if that
    // function still answers kNotAvailable.
    std::function<int()> open;
  } cases[] = {
      {"About...", "vel::TOLformabout", [&] { return dialogs.ShowAbout(0); }},
      {"Attachments", "vel::Tfexportattachments",
       [&] { return dialogs.ShowAttachments(0, nullptr, folder); }},
      {"Check Filters", "vel::TFOLExpressionTester",
       [&] { return dialogs.ShowFilterTester(0, nullptr, "ABC"); }},
      {"Add Quickfilter", "vel::TOLExpressiondesigner",
       [&] { return dialogs.ShowFilterBuilder(0, nullptr, rules, "", rule); }},
      {"Check DNSBLs", "vel::TfOLcheckdnsblresults",
       [&] { return dialogs.ShowDnsblCheck(0, nullptr); }},
      {"Info about Message", "vel::Tfspaminfo2",
       [&] {
         auto window = dialogs.CreateSpamInfo(0, nullptr);
         // CreateSpamInfo gives null when windows can't be shown. The lambda then answers
         // kNotAvailable, which fails the mrCancel check below.
         return window ? window->ShowModal() : kNotAvailable;
       }},
  };
  for (const auto& c : cases) {
    std::string shown;
    // A fresh handler for each row records the class of the modal window and rejects it, so every
    // window should close with mrCancel.
    test::whenModal([&shown](QWidget* w) {
      shown = w->metaObject()->className();
      qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(c.open(), mrCancel) << c.command;
    // Comparing class names shows that the row's own window opened, not some other dialog.
    EXPECT_EQ(shown, c.window) << c.command;
  }
  // A cancelled builder leaves Rule empty, and a cancelled export leaves the target folder as it
  // was.
  EXPECT_FALSE(rule);
  EXPECT_EQ(folder, "/tmp/");
}

// The settings dialog's buttons open the real windows; its about box and rule editing are the
// same ones the commands open.
TEST_F(AddinDialogs, TheSettingsDialogReachesItsWindows) {
  // The using-declaration makes the protected SettingsServices callable from the test.
  struct Exposed : TAddinDialogs {
    using TAddinDialogs::SettingsServices;
  } exposed;
  const TOLSettingsServices services = exposed.SettingsServices();
  // All seven callbacks must be set before any of them is called, since an empty std::function
  // would throw on the call.
  ASSERT_TRUE(services.About && services.EditRule && services.NewRule && services.EditNeutrals &&
              services.BlastInfo && services.GeoipDownload && services.ExportAddresses);

  std::string shown;
  const auto cancel = [&shown](QWidget* w) {
    shown = w->metaObject()->className();
    qobject_cast<QDialog*>(w)->reject();
  };
  test::whenModal(cancel);
  // About goes through ShowAbout. Because the about window exists, the not-available box does not
  // appear.
  services.About(0);
  EXPECT_EQ(shown, "vel::TOLformabout");

  TFilter rule;
  test::whenModal(cancel);
  // Rejecting the builder makes EditRule report false, meaning no change.
  EXPECT_FALSE(services.EditRule(rule, {"Spam"}, nullptr));
  EXPECT_EQ(shown, "vel::TOLExpressiondesigner");

  test::whenModal(cancel);
  EXPECT_FALSE(services.NewRule("Spam", {"Spam"}, nullptr));
  // A new rule opens TBaseExpressionDesigner, a different class from the one EditRule opens.
  EXPECT_EQ(shown, "vel::TBaseExpressionDesigner");
  test::whenModal(cancel);
  // A rejected neutral-IP editor reports false as well.
  EXPECT_FALSE(services.EditNeutrals(0, {"192.0.2.1"}));
  EXPECT_EQ(shown, "vel::Tfneutralipseditor");
  test::whenModal(cancel);
  services.BlastInfo(0);
  EXPECT_EQ(shown, "vel::Tfblastinfo");
  test::whenModal(cancel);
  // The GeoIP downloader takes only an owner, and here it opens its own dialog as well.
  services.GeoipDownload(0);
  EXPECT_EQ(shown, "vel::Tfgeoipdownloader");
}

}  // namespace
}  // namespace vel
