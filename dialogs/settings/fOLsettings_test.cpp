/*
 * Exercises the host-dependent settings dialog against a simulated mail host. It covers the first
 * start with and without the defaults, the welcome window's countdown and texts, making and
 * choosing the spam folder, watched folders, list-file names and export, rule editing, F1 help per
 * page, the command's outcome and the dialog's placement on small screens. The fixture writes a
 * blocklist catalogue into the program folder and points the folder helpers at the fixture's
 * application. Each test builds its own form with open() and answers modal dialogs with handlers
 * registered through test::whenModal before the call that opens them.
 */
#include "dialogs/settings/fOLsettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/engines/filter.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/formselectfolder.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/settings/firsttimeuser.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/firststart.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using namespace mailhost;

// A catalogue with two IPv4 lists whose defaults section names listA, the list the first start is
// expected to activate.
constexpr const char* kCatalogue =
    "[control:defaults]\r\na=listA\r\n"
    "[listA]\r\ntype=IP4\r\nzone=a.example.org\r\n[listB]\r\ntype=IP4\r\nzone=b.example.org\r\n";

class OLSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before any form exists, so loading the settings finds the catalogue.
    test::writeFile(folders.programFolder() + kDnsblIni, kCatalogue);
    SetOutlookAPP4folders(host.app());
  }
  // Clears the folder helpers' application so it does not outlive this fixture's host.
  void TearDown() override { SetOutlookAPP4folders(nullptr); }
  std::string userIni() const { return folders.dataFolder() + kUserIni; }
  // A form that is created but not shown, with the host application set as a creator would set it.
  TFormPtr<TFormOLSettings> open() {
    auto form = CreateForm<TFormOLSettings>(0);
    form->OutlookApp = host.app();
    return form;
  }
  // The top of the default store, i.e. the Inbox's parent, under which the default spam folder is
  // made.
  std::shared_ptr<MAPIFolder> topFolder() {
    return std::dynamic_pointer_cast<MAPIFolder>(host.folder(olFolderInbox)->Parent());
  }
  // Clicks a button of the next modal dialog.
  static void answer(const char* button, QWidget* under = nullptr) {
    // Registered before the call that opens the dialog, since that call blocks until the dialog
    // closes.
    test::whenModal(
        [button](QWidget* w) {
          QTest::mouseClick(test::child<QPushButton>(w, button), Qt::LeftButton);
        },
        under);
  }

  test::ScopedFolders folders;
  HostFixture host;
};

TEST_F(OLSettings, FirstStartOnAnEmptyProfile) {
  // Takes the defaults on the welcome window, so the hidden settings form writes the first-start
  // values.
  answer("bdefaultstart");
  RunFirstStart(host.app(), 0);
  ASSERT_TRUE(fs::exists(userIni()));
  TMemIniFile ini(userIni());
  // The detectors, the subject tag, the spam folder and the thresholds of the first-start
  // table.
  for (const TIniSetting& s : FirstStartSettings())
    EXPECT_EQ(ini.ReadString(s.Key->Section, s.Key->Ident, ""), s.Value)
        << s.Key->Section << "/" << s.Key->Ident;
  EXPECT_EQ(ini.ReadString("usermain", "enabled", ""), "1");
  EXPECT_EQ(ini.ReadString("searchexpre", "enabled", ""), "1");
  EXPECT_EQ(ini.ReadString("usermain", "instantdelete", ""), "0");
  // Only listA, the catalogue's default, is active.
  EXPECT_EQ(ini.ReadSection("activednsbls"), std::vector<std::string>{"listA"});
  // The spam folder: a new folder right below the top of the default store.
  EXPECT_EQ(ini.ReadString("usermain", "targetfolder", ""), "/Personal Folders/deleted Spam");
  // The folder exists under the top, is the one the stored id names, and is not the deleted-items
  // folder.
  std::shared_ptr<MAPIFolder> spam = topFolder()->Folders()->Item("deleted Spam");
  ASSERT_NE(spam, nullptr);
  EXPECT_EQ(ini.ReadString("usermain", "targetfolderid", ""),
            JoinFolderEntry(spam->EntryID(), spam->StoreID()));
  EXPECT_NE(spam->EntryID(), host.folder(olFolderDeletedItems)->EntryID());
}

TEST_F(OLSettings, FirstStartDeclinedWritesNothing) {
  // Declining leaves no user.ini, and the top still holds the fixture's six folders.
  answer("bconfig");
  RunFirstStart(host.app(), 0);
  EXPECT_FALSE(fs::exists(userIni()));
  EXPECT_EQ(topFolder()->Folders()->Count(), 6) << "no folder was made";
}

TEST_F(OLSettings, WelcomeClosesItselfAfterSixtySeconds) {
  auto welcome = CreateForm<Tffirsttimeuser>(0);
  // The timer starts only once the window is shown.
  EXPECT_FALSE(welcome->TimerActive());
  welcome->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(welcome.get()));
  EXPECT_TRUE(welcome->TimerActive());
  EXPECT_TRUE(test::child<QLabel>(welcome.get(), "Image1")->isVisible());
  // 59 ticks leave 60 - 59 = 1 second and the window still visible; the sixtieth tick closes it
  // with mrCancel and stops the timer.
  for (int i = 0; i < 59; ++i) welcome->tcloseticker();
  EXPECT_TRUE(welcome->isVisible());
  EXPECT_EQ(test::child<QLabel>(welcome.get(), "lbinfoclose")->text(),
            "This window will close in 1 seconds.");
  welcome->tcloseticker();
  EXPECT_FALSE(welcome->isVisible());
  EXPECT_EQ(welcome->result(), mrCancel);
  EXPECT_FALSE(welcome->TimerActive());
}

TEST_F(OLSettings, WelcomeTextsTranslated) {
  // A language file with two entries is enough to check that the button (mnemonic removed) and the
  // label take their text from it.
  test::ScopedLanguage lang(folders, "[2800-110]\r\n0=Los geht's\r\n[2800-140]\r\n0=Aus.\r\n");
  auto welcome = CreateForm<Tffirsttimeuser>(0);
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(welcome.get(), "bdefaultstart")->text()),
            "Los geht's");
  EXPECT_EQ(test::child<QLabel>(welcome.get(), "lbbutton2")->text(), "Aus.");
  EXPECT_TRUE(welcome->windowTitle().startsWith("Velmorant OL "));
}

// Two calls make one folder: the fixture's six plus one gives seven, and the stored id stays the
// same.
TEST_F(OLSettings, DefaultSpamFolderIsMadeOnce) {
  auto form = open();
  ASSERT_TRUE(form->CreateDefaultSpamFolder());
  const std::string entry = form->Data().Value(userini::UsermainTargetFolderId);
  ASSERT_TRUE(form->CreateDefaultSpamFolder());
  EXPECT_EQ(form->Data().Value(userini::UsermainTargetFolderId), entry);
  EXPECT_EQ(topFolder()->Folders()->Count(), 7);
}

TEST_F(OLSettings, SpamFolderChosenInThePicker) {
  auto form = open();
  // The picker opens at this path. OK keeps the path and also stores the Inbox's joined entry and
  // store ids.
  form->SetValue(userini::UsermainTargetFolder, "/Personal Folders/Inbox/");
  answer("bok");
  form->bselectfolderClick();
  auto inbox = host.folder(olFolderInbox);
  EXPECT_EQ(form->Data().Value(userini::UsermainTargetFolder), "/Personal Folders/Inbox/");
  EXPECT_EQ(form->Data().Value(userini::UsermainTargetFolderId),
            JoinFolderEntry(inbox->EntryID(), inbox->StoreID()));
}

TEST_F(OLSettings, WatchedFoldersNeverShownInThePickerStay) {
  auto form = open();
  // A watcher the picker never shows survives OK unchanged, because it comes back through
  // PresetPaths.
  form->EditData([](TSettingsData& d) { d.ExtraWatchers = {"/Personal Folders/Inbox/Lists/"}; });
  answer("bok");
  form->AddWatchFolderClick();
  EXPECT_EQ(form->Data().ExtraWatchers, std::vector<std::string>{"/Personal Folders/Inbox/Lists/"});
}

TEST_F(OLSettings, ListFileNamesWithAFolderAreRefused) {
  // Valid means non-blank with no slash, no backslash and no two dots anywhere; "x..txt" fails
  // only on the dots.
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"2024-01-01 10-00-00.txt", true},
               {"friends.txt", true},
               {"../user.ini", false},
               {"sub/x.txt", false},
               {"..", false},
               {"a\\b.txt", false},
               {"/etc/passwd", false},
               {"  ", false},
               {"x..txt", false}};
  for (const auto& c : cases)
    EXPECT_EQ(TFormOLSettings::ValidListFileName(c.name), c.valid) << c.name;
}

TEST_F(OLSettings, ListFileFromFoldersGoesIntoTheListFolder) {
  auto form = open();
  std::vector<std::string> targets;
  // Records each target and writes one address into it; the single tick on the Inbox must arrive
  // as exactly one id.
  form->Services.ExportAddresses = [&targets](Application&, const std::string& target,
                                              const std::vector<std::string>& ids,
                                              const std::vector<std::string>&) {
    targets.push_back(target);
    EXPECT_EQ(ids.size(), 1u);
    test::writeFile(target, "a@x.org\r\n");
  };
  // Picker: tick the Inbox, OK; then the file name; then, for a refused name, the message.
  auto run = [&](const std::string& name, bool refused) {
    // The handlers nest. The picker's handler registers the file-name query's handler, which for a
    // refused name registers the warning box's handler, each before the click that opens the next
    // dialog.
    test::whenModal([&](QWidget* picker) {
      auto* tree = test::child<QTreeWidget>(picker, "vtnewfolderbrowser");
      for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setExpanded(true);
      for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        auto* node = static_cast<TFolderNode*>(*it);
        if (node->Name == "Inbox") node->setCheckState(0, Qt::Checked);
      }
      test::whenModal(
          [&](QWidget* ask) {
            if (refused) {
              test::whenModal([](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); }, ask);
            }
            test::child<QLineEdit>(ask, "Edit")->setText(QString::fromStdString(name));
            QTest::mouseClick(test::child<QPushButton>(ask, "OKButton"), Qt::LeftButton);
          },
          picker);
      QTest::mouseClick(test::child<QPushButton>(picker, "bok"), Qt::LeftButton);
    });
    form->badditionalwhitelistscreateClick(false);
  };
  // A name with ".." is refused: nothing is exported and nothing lands in the data folder.
  run("../evil.txt", true);
  EXPECT_TRUE(targets.empty());
  EXPECT_FALSE(fs::exists(folders.dataFolder() + "evil.txt"));
  // A valid name goes to the whitelist files folder (Black is false), and the final reread adds it
  // to the additional whitelists.
  run("friends.txt", false);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], folders.dataFolder() + kWhitelistFilesFolder + "friends.txt");
  EXPECT_EQ(form->Data().AdditionalWhitelists, std::vector<std::string>{"friends.txt"});
}

TEST_F(OLSettings, EditFilterPutsTheBuildersRuleInPlace) {
  auto form = open();
  // Groups B, empty, a, b: the builder should see only B and a, the empty group dropped and b
  // taken as a repeat of B.
  for (const char* group : {"B", "", "a", "b"}) {
    auto r = std::make_unique<TFilter>();
    r->GroupName = group;
    r->FilterName = std::string("rule ") + group;
    form->Data().RuleList->Add(std::move(r));
  }
  std::vector<std::string> groups;
  form->Services.EditRule = [&groups](const TFilter& rule, const std::vector<std::string>& g,
                                      const std::shared_ptr<MailItem>&) {
    groups = g;
    auto edited = rule.Clone();
    edited->FilterName = "edited";
    return edited;
  };
  // Index 2 is the rule of group a, so the selection becomes {a, edited}.
  form->EditFilter(2);
  EXPECT_EQ(groups, (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(form->Data().RuleList->Items(2)->FilterName, "edited");
  EXPECT_EQ(form->Data().RuleToSelect, (std::pair<std::string, std::string>{"a", "edited"}));
}

// F1 asks for the page shown however it was reached: a click on its tab, the arrow keys on
// the row of tabs, Ctrl+Tab from a control of the page before, or the dialog's own code while
// OK has the focus; and on the controls of a page that stand around its inner tabs. Pages with
// inner tabs of their own (the lists) speak through the inner page they show.
TEST_F(OLSettings, F1AsksForThePageShownHoweverItWasReached) {
  auto form = open();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  test::ScopedHelpRecorder help;
  // A page by its name (a sheet of the dialog or an inner page), its tabs, and the way there.
  const auto pageNamed = [&form](const char* name) {
    QWidget* page = form->Sheet(name);
    return page ? page : form->findChild<QWidget*>(name);
  };
  const auto tabsOf = [](QWidget* page) {
    // A tab widget keeps its pages in an inner stack, so a page's grandparent is its tab widget.
    return qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
  };
  const auto showPage = [&tabsOf](QWidget* page) {
    // Selects the page in every row of tabs up to the window, so an inner page is reachable from
    // any starting state.
    for (QWidget* w = page; w && !w->isWindow(); w = w->parentWidget())
      if (w->parentWidget() && tabsOf(w)) tabsOf(w)->setCurrentWidget(w);
  };
  const auto focus = [&form](const char* name) {
    auto* w = form->findChild<QWidget*>(name);
    if (w) w->setFocus();
    return w != nullptr;
  };
  using Route = std::function<bool(QWidget * page)>;
  // Switches away from the page first (to index 1 when it is the first tab, else to 0), puts the
  // focus on OK, then clicks the middle of the page's tab.
  const Route click = [&](QWidget* page) {
    showPage(page);
    QTabWidget* tabs = tabsOf(page);
    const int index = tabs->indexOf(page);
    tabs->setCurrentIndex(index == 0 ? 1 : 0);
    if (!focus("bok")) return false;
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    return true;
  };
  // Starts on the tab to the left and presses Right on the focused tab bar, so the page must not
  // be the first of its row.
  const Route keys = [&](QWidget* page) {
    showPage(page);
    QTabWidget* tabs = tabsOf(page);
    tabs->setCurrentIndex(tabs->indexOf(page) - 1);
    tabs->tabBar()->setFocus();
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    return true;
  };
  const Route ctrlTab = [&](QWidget* page) {
    // From the check box "enabled" of the page before, outside that page's inner tabs.
    QTabWidget* tabs = tabsOf(page);
    tabs->setCurrentIndex(tabs->indexOf(page) - 1);
    // Focuses the enabled box of the whitelist page when that is the previous page, else the
    // blacklist's box.
    if (!focus(tabs->currentWidget() == form->Sheet("tswhitelist") ? "cbwlenabled" : "cbblenabled"))
      return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    return true;
  };
  // Shows the general sheet and focuses OK, then switches to the page in code, so the focus stays
  // on OK.
  const Route byCode = [&](QWidget* page) {
    form->ShowSheet("tsgeneral");
    if (!focus("bok")) return false;
    showPage(page);
    return true;
  };
  const struct {
    const char* how;
    Route route;
    const char* page;
    const char* control;  // focused on the page afterwards; null: the route's own focus
    int help;
  } cases[] = {
      {"click", click, "tswhitelist", nullptr, 1530},
      {"click", click, "tsblacklist", nullptr, 1540},
      {"click", click, "tsadditionalwhitelists", nullptr, 1532},
      {"click", click, "tsduplicates", nullptr, 1520},
      {"keys", keys, "tswhitelist", nullptr, 1530},
      {"keys", keys, "tsblacklist", nullptr, 1540},
      {"keys", keys, "tsblacklistsadditional", nullptr, 1542},
      {"keys", keys, "tsscoring", nullptr, 1518},
      {"Ctrl+Tab", ctrlTab, "tsblacklist", nullptr, 1540},
      {"Ctrl+Tab", ctrlTab, "tsmessagesecurity", nullptr, 1550},
      {"code", byCode, "tswhitelist", nullptr, 1530},
      {"code", byCode, "tsblacklist", nullptr, 1540},
      {"code", byCode, "tsextrasjobs", nullptr, 1566},
      {"control", byCode, "tswhitelist", "cbwlenabled", 1530},
      {"control", byCode, "tswhitelist", "bwladd", 1530},
      {"control", byCode, "tsadditionalwhitelists", "bwladd", 1532},
      {"control", byCode, "tsblacklist", "cbblenabled", 1540},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.page +
                 (c.control ? std::string(" ") + c.control : ""));
    QWidget* page = pageNamed(c.page);
    ASSERT_NE(page, nullptr);
    // Every row of tabs on its first page.
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) tabs->setCurrentIndex(0);
    ASSERT_TRUE(c.route(page));
    if (c.control) {
      ASSERT_TRUE(focus(c.control));
    }
    ASSERT_TRUE(page->isVisible());
    // Only the help request of this F1 press is compared; the first number is the same in every
    // case.
    help.asked.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(help.asked, (std::vector<std::pair<int, int>>{{1500, c.help}}));
  }
  form->reject();
}

TEST_F(OLSettings, SettingsCommandReportsTheOutcome) {
  // A hit cache file exists; OK with no blocklist change must not report DnsblChanged.
  test::writeFile(folders.dataFolder() + kDnsblHit, "x\r\n");
  answer("bok");
  TSettingsOutcome outcome = ShowOLSettings(host.app(), 0, nullptr);
  EXPECT_EQ(outcome.ModalResult, mrOk);
  EXPECT_FALSE(outcome.DnsblChanged);
  // OK saved the settings, which creates user.ini.
  EXPECT_TRUE(fs::exists(userIni()));
  answer("bcancel");
  // The launcher entry returns the modal result itself, here the one from Cancel.
  EXPECT_EQ(ShowExternalSettings(host.app()), mrCancel);
}

// The settings dialog, opened by the Setup command and by the launcher, lies inside the
// screen's available area with OK and Cancel on it, even from a placement stored on a larger
// screen. Runs on the screens its ctest entries set up (VEL_TEST_SCREEN names the screen
// they ask for: 1024x768 at scale 1, 1280x900 at scale 2, which is 640x450 logical pixels).
TEST_F(OLSettings, OpensInsideTheAvailableArea) {
  const char* screen = std::getenv("VEL_TEST_SCREEN");
  if (!screen) GTEST_SKIP() << "runs on the screens of its ctest entries";
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The run's screen must match the named one, written as width x height @ scale of the available
  // area.
  ASSERT_EQ(QString("%1x%2@%3")
                .arg(primary->availableGeometry().width())
                .arg(primary->availableGeometry().height())
                .arg(primary->devicePixelRatio()),
            QString(screen))
      << "the screen of the run";
  // Each entry point is opened once with no stored placement and once with a placement taken from
  // a larger screen.
  const struct {
    const char* name;
    const char* stored;  // the user.ini's placement
    std::function<void()> open;
  } cases[] = {
      {"command, default placement", "", [this] { ShowOLSettings(host.app(), 0, nullptr); }},
      {"command, placed on a larger screen",
       "[setupdlg]\r\nleft=-300\r\ntop=2000\r\nwidth=1680\r\nheight=1108\r\n",
       [this] { ShowOLSettings(host.app(), 0, nullptr); }},
      {"launcher, default placement", "", [this] { ShowExternalSettings(host.app()); }},
      {"launcher, placed on a larger screen",
       "[setupdlg]\r\nleft=0\r\ntop=0\r\nwidth=3000\r\nheight=2000\r\n",
       [this] { ShowExternalSettings(host.app()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty file gives the default placement; the other files hold negative or oversized
    // values.
    test::writeFile(userIni(), c.stored);
    QRect area, frame, ok, cancel;
    // Measures the shown dialog and its OK and Cancel buttons in global coordinates, then cancels
    // so the call returns.
    test::whenModal([&](QWidget* w) {
      area = w->screen()->availableGeometry();
      frame = w->frameGeometry();
      for (auto [name, rect] : {std::pair{"bok", &ok}, std::pair{"bcancel", &cancel}}) {
        auto* b = test::child<QPushButton>(w, name);
        if (b) *rect = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
      }
      QTest::mouseClick(test::child<QPushButton>(w, "bcancel"), Qt::LeftButton);
    });
    c.open();
    // The whole frame, title bar included, must fit inside the available area.
    EXPECT_TRUE(area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
        << area.width() << "x" << area.height();
    EXPECT_TRUE(area.contains(ok) && area.contains(cancel));
  }
}

VEL_SCREENSHOT(dialogs_firsttimeuser) {
  auto welcome = CreateForm<Tffirsttimeuser>(0);
  // Hands the welcome form over as a plain widget for the screenshot run.
  return std::unique_ptr<QWidget>(welcome.release());
}

}  // namespace
}  // namespace vel
