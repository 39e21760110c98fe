/*
 * Tests the settings dialog against a scratch data folder. A key table is first checked against
 * the user.ini format's own key list. The other tests open the test edition with CreateForm, drive
 * its controls through the key binder's bindings, press OK by calling bokClick or close the window
 * with a real click, and then read user.ini back from disk. Tests that need focus, placement or a
 * real close show the form first. The screenshot entries at the end build TFormOLSettings instead
 * of the test edition.
 */
#include "dialogs/settings/fbasesettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <set>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"
#include "dialogs/settings/settingstestutil.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Every key of user.ini the settings dialog carries, as the key table of the user.ini
// format gives it, with a value to load and another to save.
struct KeyRow {
  // section and ident are matched case-insensitively against the format's key list by tableKey, so
  // their spelling need not match that list's case.
  const char* section;
  const char* ident;
  TIniType type;
  const char* def;  // "<data>" stands for the data folder
  int min, max;     // equal: any value
  // In every row, load and save differ from each other, so a save that just kept the loaded value
  // fails. Many save values sit at the top of their range (autodeletevalue 1..100 saves 100), so
  // saving at the limit must not be clamped.
  const char* load;
  const char* save;
};
// One-letter aliases that keep each table row to one line.
constexpr auto B = TIniType::Bool;
constexpr auto I = TIniType::Int;
constexpr auto T = TIniType::Text;
constexpr auto F = TIniType::Float;
// clang-format off
const KeyRow kDialogKeys[] = {
    {"usermain", "enabled", B, "0", 0, 0, "1", "0"},
    {"usermain", "marksubject", B, "1", 0, 0, "0", "1"},
    {"usermain", "spamid", T, "**SPAM**", 0, 0, "**$spamreason**", "[S]"},
    {"usermain", "markread", B, "0", 0, 0, "1", "0"},
    {"usermain", "movetofolder", B, "0", 0, 0, "1", "0"},
    {"usermain", "instantdelete", B, "0", 0, 0, "1", "0"},
    {"usermain", "targetfolder", T, "", 0, 0, "/Personal Folders/Spam", "/Personal Folders/Junk"},
    {"usermain", "targetfolderid", T, "", 0, 0, "E1\tS1", "E2\tS2"},
    {"usermain", "fullrestoreavail", B, "1", 0, 0, "0", "1"},
    {"usermain", "showfoldernumber", I, "1", 0, 1, "0", "1"},
    {"usermain", "autodelete", B, "0", 0, 0, "1", "0"},
    {"usermain", "autodeletevalue", I, "10", 1, 100, "50", "100"},
    {"usermain", "lognotes", B, "0", 0, 0, "1", "0"},
    {"dnsbl", "enabled", B, "0", 0, 0, "1", "0"},
    {"dnsbl", "hitminimum", I, "1", 1, 100, "3", "100"},
    {"dnsbl", "scoreperhit", I, "0", 0, 0, "-5", "7"},
    {"dnsbl", "hitagem", I, "1440", 0, 0, "60", "120"},
    {"dnsbl", "missagem", I, "360", 0, 0, "30", "45"},
    {"dnsbl", "progressivcache", B, "1", 0, 0, "0", "1"},
    {"dnsbl", "dropslowdnsbl", I, "20", 0, 200, "0", "200"},
    {"dnsbl", "testall", B, "0", 0, 0, "1", "0"},
    {"scoring", "enabled", B, "0", 0, 0, "1", "0"},
    {"scoring", "negativscore", I, "-9999", 0, 0, "-50", "-10"},
    {"scoring", "positivescore", I, "9999", 0, 0, "50", "10"},
    {"whitelist", "enabled", B, "1", 0, 0, "0", "1"},
    {"whitelist", "doautowhite", B, "1", 0, 0, "0", "1"},
    {"whitelist", "autowhite", I, "5", 0, 0, "3", "9"},
    {"whitelist", "cleanauto", I, "180", 0, 0, "90", "30"},
    {"whitelist", "doautowhitesend", B, "1", 0, 0, "0", "1"},
    {"blacklist", "enabled", B, "1", 0, 0, "0", "1"},
    {"searchexpre", "enabled", B, "0", 0, 0, "1", "0"},
    {"searchexpre", "searchanyway", B, "0", 0, 0, "1", "0"},
    {"searchexpre", "searchcankill", B, "0", 0, 0, "1", "0"},
    {"searchexpre", "logfilterusage", B, "0", 0, 0, "1", "0"},
    {"usescripting", "enabled", B, "0", 0, 0, "1", "0"},
    {"usescripting", "scriptfolder", T, "<data>scripts/", 0, 0, "/srv/scripts/", "/srv/other/"},
    {"geoip", "enabled", B, "0", 0, 0, "1", "0"},
    {"tsalb", "enabled", B, "0", 0, 0, "1", "0"},
    {"tsalb", "minneeded", B, "1", 0, 0, "0", "1"},
    {"tsalb", "minamount", I, "100", 0, 99999, "500", "99999"},
    {"tsalb", "nospamscoreonly", B, "0", 0, 0, "1", "0"},
    {"tsalb", "blastscorepoints", I, "0", 0, 0, "5", "-3"},
    {"tsalb", "combinefiles", B, "1", 0, 0, "0", "1"},
    {"tsalb", "combinedelay", I, "5", 0, 0, "10", "7"},
    {"tsalb", "combinedperfile", I, "1000", 0, 0, "500", "300"},
    {"tsalb", "grahamspam", F, "0.9", 0, 1, "0.8", "0.75"},
    {"tsalb", "doexpire", B, "1", 0, 0, "0", "1"},
    {"tsalb", "expiredays", I, "180", 180, 3000, "365", "3000"},
    {"tsalb", "inspecttoken", I, "15", 0, 30, "20", "0"},
    {"tsalb", "limitmaxmessages", B, "0", 0, 0, "1", "0"},
    {"tsalb", "maxmessagelimit", I, "2000", 1000, 10000, "5000", "10000"},
    {"tsalb", "blastingfrequency", I, "6", 1, 24, "12", "24"},
    {"tsalb", "stoplearning", B, "0", 0, 0, "1", "0"},
    {"tsalb", "learnonlytextpart", B, "1", 0, 0, "0", "1"},
    {"languagecheck", "enabled", B, "0", 0, 0, "1", "0"},
    {"languagecheck", "scoreperhit", I, "0", 0, 0, "4", "-2"},
    {"dupechecker", "enabled", B, "0", 0, 0, "1", "0"},
    {"dupechecker", "age", I, "30", 0, 0, "60", "90"},
    {"dupechecker", "granularity", I, "7", 1, 31, "14", "31"},
    {"dupechecker", "instantdeldupes", B, "0", 0, 0, "1", "0"},
    {"special", "checkflags", I, "0", 0, 0, "5", "130"},
    {"special", "processingorder", T, "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages", 0, 0, "Filters#BLAST", "BLAST#Filters#Languages"},
    {"feedbackloop", "enabled", B, "0", 0, 0, "1", "0"},
    {"msgsecure", "enabled", B, "0", 0, 0, "1", "0"},
    {"msgsecure", "htmlconvert", I, "1", 0, 4, "3", "4"},
    {"msgsecure", "dontsecwhite", B, "0", 0, 0, "1", "0"},
    {"msgsecure", "dontsecautowhite", B, "0", 0, 0, "1", "0"},
    {"msgsecure", "secureonlyspam", B, "1", 0, 0, "0", "1"},
    {"msgsecure", "phishingprotection", B, "1", 0, 0, "0", "1"},
    {"msgsecure", "securetype", B, "1", 0, 0, "0", "1"},
    {"extraoption", "language", T, "", 0, 0, "English", "XX | Test"},
    {"extraoption", "disolcaption", B, "0", 0, 0, "1", "0"},
    {"extraoption", "disablepulldown", B, "0", 0, 0, "1", "0"},
    {"extraoption", "disabletoolbar", B, "0", 0, 0, "1", "0"},
    {"extraoption", "disclpmani", B, "0", 0, 0, "1", "0"},
    {"extraoption", "useOL2kiconsinOLXP", B, "0", 0, 0, "1", "0"},
    {"extraoption", "rudeprocesskill", B, "0", 0, 0, "1", "0"},
    {"extraoption", "checkdelay", I, "0", 0, 100, "30", "100"},
    {"extraoption", "memorydiscard", I, "5", 5, 120, "60", "120"},
    {"extraoption", "startupdelay", I, "0", 0, 100, "10", "100"},
    {"threadprios", "worker", I, "2", 1, 5, "4", "5"},
    {"threadprios", "blaster", I, "2", 1, 5, "1", "3"},
    {"threadprios", "resolver", I, "2", 1, 5, "5", "1"},
    {"extraoptionsmorespam", "distribution", I, "0", 0, 3, "2", "3"},
    {"extraoptionsmorespam", "distritype", I, "0", 0, 1, "1", "0"},
    {"extraoptionsmorespam", "includeprofilename", B, "0", 0, 0, "1", "0"},
    {"extraoptionsmorespam", "playmailsound", B, "0", 0, 0, "1", "0"},
    {"extraoptionsmorespam", "mailsound", T, "", 0, 0, "a.wav", "b.wav"},
    {"statistics", "autocreatedaily", B, "1", 0, 0, "0", "1"},
    {"statistics", "maxage", I, "36", 0, 0, "12", "24"},
};
// clang-format on

std::string rowName(const KeyRow& r) {
  // Label for SCOPED_TRACE, so a failing row reads as, for example, "tsalb/grahamspam".
  return std::string(r.section) + "/" + r.ident;
}

// Linear search of the format's full key list with a case-insensitive compare; returns nullptr
// when no key matches. The first test asserts each row is found, and the other tests dereference
// the result directly, relying on that.
const TUserIniKey* tableKey(const KeyRow& r) {
  for (const TUserIniKey* k : AllUserIniKeys())
    if (AnsiSameText(k->Section, r.section) && AnsiSameText(k->Ident, r.ident)) return k;
  return nullptr;
}

// Each test gets fresh folders through the fixture, so files written by one test do not reach the
// next.
class SettingsDialog : public ::testing::Test {
 protected:
  // user.ini in the scratch data folder; the dialog reads and writes this path.
  std::string userIni() const { return folders.dataFolder() + kUserIni; }
  void writeUserIni(const std::string& text) { test::writeFile(userIni(), text); }
  // Parent window 0. Loading happens during creation, so the returned form already shows whatever
  // user.ini held at this call.
  TFormPtr<test::TTestSettings> open() {
    auto form = CreateForm<test::TTestSettings>(0);
    return form;
  }
  // The control(s) of a key on the all-controls page.
  std::vector<std::pair<QWidget*, TKeyBinding>> controls(test::TTestSettings* form,
                                                         const TUserIniKey& key) {
    // A key can be bound to several controls, so every binding of the key is returned, in the
    // binder's order.
    std::vector<std::pair<QWidget*, TKeyBinding>> out;
    for (const TKeyBinder::TBoundControl& b : form->Binder().Bindings())
      if (b.Binding.Key == &key) out.emplace_back(b.Control, b.Binding);
    return out;
  }
  std::string shown(test::TTestSettings* form, const TUserIniKey& key) {
    // Folds shownValue over the key's controls, each one given the previous result, so the answer
    // is the last control's. A key with no controls yields "0".
    std::string value = "0";
    for (auto& [w, b] : controls(form, key)) value = test::shownValue(w, b, value);
    return value;
  }
  void setShown(test::TTestSettings* form, const TUserIniKey& key, const std::string& value) {
    // Writes the value into every control bound to the key, the reverse of shown().
    for (auto& [w, b] : controls(form, key)) test::setShown(w, b, value);
  }
  // A fixture member, so it is destroyed after the forms local to the test body and outlives every
  // dialog opened in a test.
  test::ScopedFolders folders;
};

// Cross-checks the table against the format in both directions, and checks type, default, range
// and that some page binds each key.
TEST_F(SettingsDialog, KeyTableHoldsEveryDialogKeyOfTheFormat) {
  std::set<const TUserIniKey*> listed;
  for (const KeyRow& r : kDialogKeys) {
    SCOPED_TRACE(rowName(r));
    const TUserIniKey* key = tableKey(r);
    ASSERT_NE(key, nullptr);
    listed.insert(key);
    // The key must be flagged as read by the dialog, or the dialog would not carry it.
    EXPECT_TRUE(key->Readers & irDialog);
    EXPECT_EQ(key->Type, r.type);
    ASSERT_NE(key->DialogDefault, nullptr);
    EXPECT_EQ(std::string(key->DialogDefault), r.def);
    EXPECT_EQ(key->Min, r.min);
    EXPECT_EQ(key->Max, r.max);
    // pageBindings lists the controls of all pages; a key without one could never be shown or
    // edited.
    EXPECT_TRUE(std::any_of(test::pageBindings().begin(), test::pageBindings().end(),
                            [key](const test::TNamedBinding& b) { return b.Binding.Key == key; }))
        << "no control shows it";
  }
  // Reverse direction: any dialog key of the format missing from the table fails here, so the two
  // lists match exactly.
  for (const TUserIniKey* key : DialogIniKeys())
    EXPECT_TRUE(listed.count(key)) << key->Section << "/" << key->Ident << " is not a dialog key";
  // Keys the dialog only carries are read by no one else.
  for (const char* ident : {"minneeded", "nospamscoreonly", "blastscorepoints", "lognotes",
                            "testall", "phishingprotection", "startupdelay", "maxage"}) {
    // Looks up by ident alone across all sections and takes the first match.
    auto it = std::find_if(AllUserIniKeys().begin(), AllUserIniKeys().end(),
                           [ident](const TUserIniKey* k) { return AnsiSameText(k->Ident, ident); });
    ASSERT_NE(it, AllUserIniKeys().end()) << ident;
    // Such keys must be flagged dialog-only and absent from the worker's key list.
    EXPECT_TRUE((*it)->DialogOnly()) << ident;
    EXPECT_EQ(std::count(WorkerIniKeys().begin(), WorkerIniKeys().end(), *it), 0) << ident;
  }
}

// Three phases share one data folder: defaults on an empty folder, then stored values, then values
// typed into controls.
TEST_F(SettingsDialog, EveryKeyDefaultsLoadsAndSaves) {
  const std::string data = folders.dataFolder();
  // Prefix "<data>" is six characters, so "<data>scripts/" becomes the data folder followed by
  // "scripts/".
  auto expand = [&data](std::string v) { return v.starts_with("<data>") ? data + v.substr(6) : v; };
  // Default: an empty data folder shows and, after OK, stores the dialog's defaults.
  {
    // The folder is still empty here, so every value comes from the dialog's defaults.
    auto form = open();
    // bokClick saves without the dialog being shown; a false result would mean the save failed.
    ASSERT_TRUE(form->bokClick());
    TMemIniFile ini(userIni());
    for (const KeyRow& r : kDialogKeys) {
      SCOPED_TRACE(rowName(r));
      const TUserIniKey& key = *tableKey(r);
      EXPECT_EQ(form->Data().Value(key), expand(r.def));
      ASSERT_FALSE(controls(form.get(), key).empty());
      // ComboText controls are not compared with the default on screen; their data and file values
      // are still checked below.
      if (controls(form.get(), key)[0].second.Kind != TBindKind::ComboText) {
        EXPECT_EQ(shown(form.get(), key), expand(r.def));
      }
      // Every key is written even when it equals its default, so the file alone fixes each value.
      EXPECT_TRUE(ini.ValueExists(r.section, r.ident));
      EXPECT_EQ(ini.ReadString(r.section, r.ident, "?"), expand(r.def));
    }
  }
  // Load: a stored value is shown.
  {
    // Overwrites the file saved by the first phase with each row's load value.
    TMemIniFile stored(userIni());
    for (const KeyRow& r : kDialogKeys) stored.WriteString(r.section, r.ident, r.load);
    stored.UpdateFile();
  }
  // A new form is needed because values are read only at creation.
  auto form = open();
  for (const KeyRow& r : kDialogKeys) {
    SCOPED_TRACE(rowName(r));
    EXPECT_EQ(shown(form.get(), *tableKey(r)), r.load);
  }
  // Save: a value set in the control is stored.
  for (const KeyRow& r : kDialogKeys) setShown(form.get(), *tableKey(r), r.save);
  // OK must take the controls' state into the data before writing, or the load values would be
  // stored again.
  ASSERT_TRUE(form->bokClick());
  TMemIniFile ini(userIni());
  for (const KeyRow& r : kDialogKeys) {
    SCOPED_TRACE(rowName(r));
    EXPECT_EQ(ini.ReadString(r.section, r.ident, "?"), r.save);
  }
}

// Each case writes a user.ini holding one key only, so every other key takes its default.
TEST_F(SettingsDialog, StoredValuesAreClampedOrReplacedWhenLoaded) {
  const struct {
    const char* section;
    const char* ident;
    const char* stored;
    const char* saved;
  } cases[] = {
      {"threadprios", "worker", "0", "1"},
      {"threadprios", "resolver", "9", "5"},
      {"tsalb", "expiredays", "100", "180"},
      {"dnsbl", "hitminimum", "0", "1"},
      {"tsalb", "grahamspam", "abc", "0.9"},
      {"tsalb", "grahamspam", "1.5", "0.9"},
      {"tsalb", "grahamspam", "0,8", "0,8"},
      {"usermain", "enabled", "yes", "0"},
      {"extraoption", "language", "de | Deutsch", "de | Deutsch"},
  };
  // Worked cases: threadprios/worker=0 is below its range 1..5 and saves as 1, while
  // tsalb/grahamspam=1.5 is outside 0..1 and is replaced by the default 0.9 rather than clamped.
  // "0,8" is kept as written, and usermain/enabled=yes becomes 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ident) + "=" + c.stored);
    writeUserIni("[" + std::string(c.section) + "]\r\n" + c.ident + "=" + c.stored + "\r\n");
    auto form = open();
    ASSERT_TRUE(form->bokClick());
    EXPECT_EQ(TMemIniFile(userIni()).ReadString(c.section, c.ident, "?"), c.saved);
  }
}

// Checks the order of the outer tabs, where each inner page sits, its caption and help id, the
// pages selected first, and how help ids resolve.
TEST_F(SettingsDialog, PageTreeHoldsEveryPageUnderItsTab) {
  auto form = open();
  QTabWidget* main = form->PageControl();
  ASSERT_EQ(main->objectName(), "pcmain");
  std::vector<std::string> top;
  // Collects object names in tab order, so both the set and the order of outer tabs are checked.
  for (int i = 0; i < main->count(); ++i)
    top.push_back(main->widget(i)->objectName().toStdString());
  EXPECT_EQ(top,
            (std::vector<std::string>{"tsgeneral", "tsspamdetectors", "tswhitelist", "tsblacklist",
                                      "tsmessagesecurity", "tsextras", "tsstatistics"}));
  const struct {
    const char* sheet;
    const char* tabs;
    const char* caption;
    int help;
  } inner[] = {
      {"tsdnsbl", "pcspamdetectors", " DNSBL ", 1510},
      {"tssearchfilter", "pcspamdetectors", " Searchfilter ", 1512},
      {"tsgeoip", "pcspamdetectors", " GeoIP ", 1524},
      {"tsspecial", "pcspamdetectors", " Special settings ", 1522},
      {"tsextrasjobs", "pcextras", " Jobs ", 1566},
      {"tsgeneral", "pcmain", " General ", 1502},
      {"tsstatistics", "pcmain", " Statistics ", 1570},
  };
  // The sheet's tab widget is its grandparent, because QTabWidget keeps its pages in an internal
  // stacked widget.
  for (const auto& c : inner) {
    SCOPED_TRACE(c.sheet);
    QWidget* sheet = form->Sheet(c.sheet);
    ASSERT_NE(sheet, nullptr);
    auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->objectName(), c.tabs);
    // Captions carry a space at each end, and the comparison includes them.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(sheet)), c.caption);
    EXPECT_EQ(HelpContext(sheet), c.help);
  }
  EXPECT_EQ(HelpContext(form.get()), 1500);
  EXPECT_TRUE(form->windowTitle().startsWith("Velmorant OL Settings "));
  // The pages shown first.
  EXPECT_EQ(main->currentWidget(), form->Sheet("tsgeneral"));
  // Inner tab controls open on a set page, not simply their first tab.
  EXPECT_EQ(form->findChild<QTabWidget*>("pcspamdetectors")->currentWidget(),
            form->Sheet("tsdnsbl"));
  EXPECT_EQ(form->findChild<QTabWidget*>("pcextras")->currentWidget(),
            form->Sheet("tsextrasmorefolderoptions"));
  // Pages are loaded once, at creation; a second load would overwrite edits made in between.
  EXPECT_EQ(form->AllControls()->LoadCount, 1);
  // Help: the page's id, or the next enclosing one.
  test::ScopedHelpRecorder help;
  // Each request is recorded as a pair of the form's help id and the page's help id.
  form->ShowHelpFor(form->Sheet("tsdnsbl"));
  form->ShowHelpFor(form->findChild<QTabWidget*>("pcspamdetectors"));
  // A tab widget stands for the page it shows.
  EXPECT_EQ(help.asked, (std::vector<std::pair<int, int>>{{1500, 1510}, {1500, 1510}}));
}

// F1 right after a click on a tab asks help for the page the click showed, wherever the focus
// was before (OK here); a page that holds tabs of its own stands for its shown inner page.
TEST_F(SettingsDialog, F1AfterAClickOnATabAsksForThePageShown) {
  // Real mouse and key events need an active window, so the form is shown and waited on.
  auto form = open();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  test::ScopedHelpRecorder help;
  const struct {
    const char* sheet;
    int help;
  } cases[] = {
      {"tsblast", 1516},
      {"tsstatistics", 1570},
      {"tsextrascompatibility", 1564},
      {"tsspamdetectors", 1516},  // shows its BLAST page, chosen by the first click
  };
  // The last case relies on the first: the spam-detectors tab still shows the BLAST page chosen
  // there, so its help id is 1516.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    QWidget* sheet = form->Sheet(c.sheet);
    ASSERT_NE(sheet, nullptr);
    auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr);
    const int index = tabs->indexOf(sheet);
    // Makes the sheet's enclosing tabs current, so its tab bar is visible and can be clicked.
    form->ShowSheet(c.sheet);
    // Switches away first, so the click really changes the page; index 0 is left for 1, any other
    // index for 0.
    tabs->setCurrentIndex(index == 0 ? 1 : 0);
    // Focus sits on OK, so the help must follow the click, not the focused widget.
    form->findChild<QPushButton*>("bok")->setFocus();
    QTabBar* bar = tabs->tabBar();
    // Clicks the middle of the sheet's tab on the bar.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    ASSERT_EQ(tabs->currentWidget(), sheet);
    // Drops anything recorded during setup, so only the F1 request is checked.
    help.asked.clear();
    // F1 goes to whatever widget holds focus after the click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(help.asked, (std::vector<std::pair<int, int>>{{1500, c.help}}));
  }
  // The form was shown, so it is closed before it is destroyed.
  form->reject();
}

// The language file is keyed by the dialog's id 1500 and item ids. Per the expected captions, "\s"
// keeps a space at a caption's end, giving " Allgemein ".
TEST_F(SettingsDialog, CaptionsTranslatedWithTheDialogsIds) {
  test::ScopedLanguage lang(
      folders,
      "[1500-10]\r\n0=Einstellungen\r\n[1500-20]\r\n0=Gut\r\n"
      "[1500-1000]\r\n0=\\sAllgemein\\s\r\n[1500-3000]\r\n0=\\sSperrlisten\\s\r\n");
  auto form = open();
  EXPECT_TRUE(form->windowTitle().startsWith("Velmorant OL Einstellungen "));
  // WithoutMnemonic strips the accelerator marker that a button's text may carry.
  EXPECT_EQ(WithoutMnemonic(form->findChild<QPushButton*>("bok")->text()), "Gut");
  EXPECT_EQ(form->PageControl()->tabText(0), " Allgemein ");
  auto* detectors = form->findChild<QTabWidget*>("pcspamdetectors");
  EXPECT_EQ(detectors->tabText(0), " Sperrlisten ");
}

// Cancel must drop edits but still store the window placement in [setupdlg].
TEST_F(SettingsDialog, CancelWritesNothingButThePlacement) {
  writeUserIni("[usermain]\r\nenabled=0\r\n");
  auto form = open();
  // The control is changed before Cancel; the file must still hold 0 afterwards.
  setShown(form.get(), userini::UsermainEnabled, "1");
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->move(40, 30);
  form->resize(700, 500);
  // A real click goes through done(), which stores the placement on every close of a shown dialog.
  QTest::mouseClick(form->findChild<QPushButton*>("bcancel"), Qt::LeftButton);
  EXPECT_EQ(form->result(), mrCancel);
  TMemIniFile ini(userIni());
  EXPECT_EQ(ini.ReadString("usermain", "enabled", "?"), "0");
  EXPECT_EQ(ini.ReadInteger("setupdlg", "width", 0), 700);
  EXPECT_EQ(ini.ReadInteger("setupdlg", "height", 0), 500);
  EXPECT_TRUE(ini.ValueExists("setupdlg", "top"));
  // The next opening takes the stored size.
  auto again = open();
  again->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
  // A size that fits the screen is reused as stored.
  EXPECT_EQ(again->size(), QSize(700, 500)) << "a stored placement that fits the screen is kept";
  again->reject();
  // One that does not fit (stored on a larger screen) opens inside the available area.
  writeUserIni("[setupdlg]\r\nleft=-300\r\ntop=2000\r\nwidth=5000\r\nheight=4000\r\n");
  auto large = open();
  large->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(large.get()));
  const QRect area = large->screen()->availableGeometry();
  // The frame, not just the client area, must lie within the screen's available geometry.
  EXPECT_TRUE(area.contains(large->frameGeometry()))
      << large->frameGeometry().x() << "," << large->frameGeometry().y() << " "
      << large->frameGeometry().width() << "x" << large->frameGeometry().height();
  large->reject();
}

TEST_F(SettingsDialog, LanguageChangesOnOkOnly) {
  // Starts from no loaded language, so the name checks below start from a known state.
  FreeLanguage();
  // The new language file lives under the program folder, not the data folder.
  test::writeFile(folders.programFolder() + "lang/XX.ini", "[1500-20]\r\n0=Gut\r\n");
  writeUserIni("[extraoption]\r\nlanguage=English\r\n");
  InitLanguage("English");
  {
    auto form = open();
    setShown(form.get(), userini::ExtraoptionLanguage, "XX | Test");
    form->reject();
    // Choosing a language and cancelling leaves the current one in place.
    EXPECT_EQ(GetLanguageName(), "") << "Cancel keeps the language";
  }
  auto form = open();
  setShown(form.get(), userini::ExtraoptionLanguage, "XX | Test");
  EXPECT_EQ(GetLanguageName(), "") << "nothing changes while the dialog is open";
  ASSERT_TRUE(form->bokClick());
  // Only OK applies the chosen language, loading XX from its file.
  EXPECT_EQ(GetLanguageName(), "XX");
  FreeLanguage();
}

// The DNSBL hit and miss caches are deleted only when the blocklist choice changed.
TEST_F(SettingsDialog, OkDeletesTheBlocklistCacheWhenTheChoiceChanged) {
  for (const char* f : {kDnsblHit, kDnsblMiss, kDnsblPro})
    test::writeFile(folders.dataFolder() + f, "x\r\n");
  {
    auto form = open();
    ASSERT_TRUE(form->bokClick());
    // A plain OK with nothing changed keeps the caches.
    EXPECT_TRUE(fs::exists(folders.dataFolder() + kDnsblHit)) << "unchanged choice keeps the cache";
  }
  auto form = open();
  // Setting the flag in the data has the same effect on OK as changing the blocklist choice.
  form->Data().DnsblChanged = true;
  ASSERT_TRUE(form->bokClick());
  EXPECT_TRUE(form->DnsblChanged());
  EXPECT_FALSE(fs::exists(folders.dataFolder() + kDnsblHit));
  EXPECT_FALSE(fs::exists(folders.dataFolder() + kDnsblMiss));
  // The third file is kept even when the choice changed.
  EXPECT_TRUE(fs::exists(folders.dataFolder() + kDnsblPro));
}

// OK applies the chosen debug categories to the global flags at once and stores them in their
// section.
TEST_F(SettingsDialog, OkSetsTheDebugCategoriesAtOnce) {
  const uint32_t before = DebugFlags;
  auto form = open();
  // Only the category at index 2 is switched on.
  for (auto& [name, on] : form->Data().DebugCategories) on = name == DebugCategoryNames[2];
  ASSERT_TRUE(form->bokClick());
  // Each category is a bit at its index, so index 2 alone gives 1 << 2 = 4.
  EXPECT_EQ(DebugFlags.load(), 4u);
  EXPECT_EQ(TMemIniFile(userIni()).ReadSectionPairs(kDebuggingSection),
            (std::vector<std::pair<std::string, std::string>>{
                {DebugCategoryNames[2], DebugCategoryNames[2]}}));
  // Restores the global flags so that later tests are not affected.
  DebugFlags = before;
}

// A failing save must show its message, return false and leave the dialog open.
TEST_F(SettingsDialog, FailedSaveKeepsTheDialogOpenWithTheError) {
  auto form = open();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // filter.dat can't be replaced: a folder stands in its place.
  fs::create_directories(folders.dataFolder() + kFilterDat + "/x");
  auto rule = std::make_unique<TFilter>();
  rule->FilterName = "new";
  // Adds a rule, so the save has rules to write to filter.dat.
  form->Data().RuleList->Add(std::move(rule));
  QString shown;
  // Handles the message box modal to the form: records its text and closes it, so bokClick can
  // return.
  test::whenModal(
      [&shown](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
      },
      form.get());
  EXPECT_FALSE(form->bokClick());
  EXPECT_EQ(shown, "The rules could not be saved to filter.dat.");
  EXPECT_TRUE(form->isVisible());
  // The rules are written before user.ini, so the failure stops the save before user.ini is
  // created.
  EXPECT_FALSE(fs::exists(userIni())) << "nothing is written after the failure";
  form->reject();
}

// The screenshot's dialog reads a data folder of its own, kept as long as the dialog.
class FolderHolder : public QObject {
 public:
  // Parented to the form, this object is deleted along with it, so the scratch folders live
  // exactly as long as the dialog.
  test::ScopedFolders folders;
};

// The caller owns the dialog through the returned pointer; the holder travels with it as its
// child.
VEL_SCREENSHOT(dialogs_settings) {
  auto* holder = new FolderHolder;
  auto form = CreateForm<TFormOLSettings>(0);
  holder->setParent(form.get());
  return std::unique_ptr<QWidget>(form.release());
}

VEL_SCREENSHOT(dialogs_settings_detectors) {
  auto* holder = new FolderHolder;
  auto form = CreateForm<TFormOLSettings>(0);
  holder->setParent(form.get());
  // Opens on the DNSBL page instead of the default pages.
  form->ShowSheet("tsdnsbl");
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace
}  // namespace vel
