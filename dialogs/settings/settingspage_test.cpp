/*
 * Checks the settings dialog that CreateForm builds for the Outlook edition. Every leaf tab must
 * hold its page, and every key binding must have exactly one named control that can show its kind.
 * Each edition button must reach its window. The fixture installs the shipped data into its
 * folders before each test. Screenshot makers put a page, or a page's inner tab, in front with the
 * demo data. TRecordingSettings overrides the window-opening handlers, so a click records a call
 * name instead of opening a window.
 */
#include "dialogs/settings/settingspage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <set>
#include <string>
#include <vector>

#include "controls/testsupport/guitestmain.h"
#include "dialogs/settings/fOLsettings.h"
#include "dialogs/settings/fbasesettings.h"
#include "dialogs/settings/settingspagetestutil.h"

namespace vel {
namespace {

class SettingsPages : public ::testing::Test {
 protected:
  // Runs before each test body, so every form created in the test finds the shipped data in the
  // fixture's folders.
  void SetUp() override { test::installShippedData(folders); }
  test::ScopedFolders folders;
};

TEST_F(SettingsPages, EveryLeafTabHoldsItsPage) {
  auto form = CreateForm<TFormOLSettings>(0);
  std::set<std::string> outer;
  // A slot whose Parent is a non-empty string names an outer tab. Collecting those first lets the
  // next loop tell outer tabs, which hold inner tabs and no page, from leaf tabs.
  for (const TSettingsPageSlot& slot : SettingsPageSlots())
    if (*slot.Parent) outer.insert(slot.Parent);
  for (const TSettingsPageSlot& slot : SettingsPageSlots()) {
    SCOPED_TRACE(slot.Name);
    if (outer.count(slot.Name)) {
      EXPECT_EQ(form->Page(slot.Name), nullptr) << "an outer tab holds inner tabs";
    } else {
      // ASSERT leaves the test when the page is missing, so the next line runs only with a real
      // page.
      ASSERT_NE(form->Page(slot.Name), nullptr);
      // The page must sit under its own sheet, not merely somewhere on the form.
      EXPECT_TRUE(form->Sheet(slot.Name)->isAncestorOf(form->Page(slot.Name)));
    }
  }
}

// Whether a control is a widget that a binding of kind can show and read.
bool showsKind(QWidget* control, TBindKind kind) {
  // The cast is done once. combo is null for any other widget, and the Text, ComboIndex and
  // ComboText cases test it before calling isEditable.
  auto* combo = qobject_cast<QComboBox*>(control);
  switch (kind) {
    case TBindKind::Check:
      // Check accepts any button, so check boxes and radio buttons both qualify, while Bit needs a
      // check box.
      return qobject_cast<QAbstractButton*>(control) != nullptr;
    case TBindKind::Bit:
      return qobject_cast<QCheckBox*>(control) != nullptr;
    case TBindKind::Number:
      return qobject_cast<QSpinBox*>(control) || qobject_cast<QLineEdit*>(control);
    case TBindKind::Text:
      return qobject_cast<QLineEdit*>(control) || qobject_cast<QLabel*>(control) ||
             (combo && combo->isEditable());
    case TBindKind::Float:
      return qobject_cast<QLineEdit*>(control) != nullptr;
    case TBindKind::ComboIndex:
    case TBindKind::ComboText:
      return combo && !combo->isEditable();
    case TBindKind::RadioIndex:
      // A radio index control is a container, and findChildren searches all its descendants. It
      // needs at least two radio buttons, since a single button offers no choice.
      return control->findChildren<QRadioButton*>().size() > 1;
    case TBindKind::Lines:
      return qobject_cast<QListWidget*>(control) != nullptr;
  }
  // Reached only for a kind value that none of the cases names.
  return false;
}

TEST_F(SettingsPages, EveryBindingHasItsControlOnce) {
  auto form = CreateForm<TFormOLSettings>(0);
  // Taken once, so both loops below check the same list of bindings.
  const std::vector<TKeyBinder::TBoundControl> bindings = form->Binder().Bindings();
  // Each bound control: on the dialog, found by its name, able to show its kind.
  for (const auto& [control, binding] : bindings) {
    const std::string name = control->objectName().toStdString();
    SCOPED_TRACE(name + " " + binding.Key->Section + "/" + binding.Key->Ident);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(form->isAncestorOf(control));
    // A second widget with the same object name anywhere on the form fails this check.
    EXPECT_EQ(form->findChildren<QWidget*>(control->objectName()).size(), 1);
    EXPECT_TRUE(showsKind(control, binding.Kind)) << "kind " << static_cast<int>(binding.Kind);
    // irDialog is a bit of the key's Readers mask. Binding a key the dialog does not read fails
    // here.
    EXPECT_TRUE(binding.Key->Readers & irDialog) << "the dialog does not load the key";
  }
  // Each key the dialog loads: one control, or one check box per bit of its number.
  for (const TUserIniKey* key : DialogIniKeys()) {
    SCOPED_TRACE(std::string(key->Section) + "/" + key->Ident);
    // Gathers every binding of this key. A single binding passes. Several must be Bit bindings of
    // distinct single bits: Args 1, 2 and 8 pass, while 3 or a repeated 2 fail.
    std::vector<TKeyBinding> of;
    for (const auto& [control, binding] : bindings)
      if (binding.Key == key) of.push_back(binding);
    ASSERT_FALSE(of.empty()) << "no control shows it";
    if (of.size() == 1) continue;
    std::set<int> bits;
    for (const TKeyBinding& b : of) {
      EXPECT_EQ(b.Kind, TBindKind::Bit);
      // Arg & (Arg - 1) clears the lowest set bit, so it is zero only for a power of two: 8 & 7 is
      // 0, but 6 & 5 is 4.
      EXPECT_TRUE(b.Arg > 0 && (b.Arg & (b.Arg - 1)) == 0) << b.Arg << " is no single bit";
      bits.insert(b.Arg);
    }
    // The set drops repeated bits, so a set smaller than the binding count means two check boxes
    // share a bit.
    EXPECT_EQ(bits.size(), of.size()) << "two check boxes for one bit";
  }
}

// One screenshot per page, with the demo data.
std::unique_ptr<QWidget> settingsShot(const char* sheet) {
  // The holder is parented to the form below, so Qt destroys it together with the returned widget.
  auto* holder = new test::FolderHolder;
  auto form = CreateForm<TFormOLSettings>(0);
  holder->setParent(form.get());
  form->ShowSheet(sheet);
  // release hands the form to the returned pointer without destroying it here.
  return std::unique_ptr<QWidget>(form.release());
}

// Defines one screenshot by name, whose body shows the given sheet through settingsShot.
#define VEL_SETTINGS_SHOT(name, sheet) \
  VEL_SCREENSHOT(name) {               \
    return settingsShot(sheet);        \
  }

// A page's own inner tab in front.
std::unique_ptr<QWidget> innerShot(const char* sheet, const char* inner) {
  auto form = settingsShot(sheet);
  // When no child has the inner name, the form comes back with the sheet's default inner tab in
  // front.
  if (auto* page = form->findChild<QWidget*>(inner)) {
    // A QTabWidget keeps its pages in an internal stacked widget, so the tab widget is the page's
    // grandparent. For any other nesting the cast gives null and nothing changes.
    auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
    if (tabs) tabs->setCurrentWidget(page);
  }
  return form;
}

VEL_SETTINGS_SHOT(dialogs_settings_general, "tsgeneral")
VEL_SETTINGS_SHOT(dialogs_settings_dnsbl, "tsdnsbl")
VEL_SETTINGS_SHOT(dialogs_settings_searchfilter, "tssearchfilter")
VEL_SETTINGS_SHOT(dialogs_settings_languages, "tslanguages")
VEL_SETTINGS_SHOT(dialogs_settings_blast, "tsblast")
VEL_SETTINGS_SHOT(dialogs_settings_geoip, "tsgeoip")
VEL_SETTINGS_SHOT(dialogs_settings_scoring, "tsscoring")
VEL_SETTINGS_SHOT(dialogs_settings_scripting, "tsscripting")
VEL_SETTINGS_SHOT(dialogs_settings_duplicates, "tsduplicates")
VEL_SETTINGS_SHOT(dialogs_settings_special, "tsspecial")
VEL_SETTINGS_SHOT(dialogs_settings_whitelist, "tswhitelist")
VEL_SETTINGS_SHOT(dialogs_settings_blacklist, "tsblacklist")
VEL_SETTINGS_SHOT(dialogs_settings_msgsecurity, "tsmessagesecurity")
VEL_SETTINGS_SHOT(dialogs_settings_morefolders, "tsextrasmorefolderoptions")
VEL_SETTINGS_SHOT(dialogs_settings_interface, "tsextrasinterface")
VEL_SETTINGS_SHOT(dialogs_settings_compatibility, "tsextrascompatibility")
VEL_SETTINGS_SHOT(dialogs_settings_jobs, "tsextrasjobs")
VEL_SETTINGS_SHOT(dialogs_settings_statistics, "tsstatistics")

VEL_SCREENSHOT(dialogs_settings_autowhitelist) {
  return innerShot("tswhitelist", "tsautowhitelisted");
}
VEL_SCREENSHOT(dialogs_settings_statistics_chart) {
  return innerShot("tsstatistics", "tsgraphics");
}
VEL_SCREENSHOT(dialogs_settings_filterorder) {
  return innerShot("tssearchfilter", "tsbyexecution");
}

// The Outlook edition with its windows recorded instead of opened.
class TRecordingSettings : public TFormOLSettings {
 public:
  using TFormOLSettings::TFormOLSettings;
  // Each overridden handler appends its name here instead of opening a window. The test clears it
  // before every click.
  std::vector<std::string> Calls;
  void bselectfolderClick() override { Calls.push_back("pick target folder"); }
  // Returns true as though the folder had been created.
  bool CreateDefaultSpamFolder() override {
    Calls.push_back("create spam folder");
    return true;
  }
  void DeleteOldSpamNowClick() override { Calls.push_back("delete old spam"); }
  void AddWatchFolderClick() override { Calls.push_back("add watch"); }
  // One handler serves both list pages; Black tells the blacklist's create button from the
  // whitelist's.
  void badditionalwhitelistscreateClick(bool Black) override {
    Calls.push_back(Black ? "blacklist file" : "whitelist file");
  }
  void AboutClick() override { Calls.push_back("about"); }
};

TEST_F(SettingsPages, EveryButtonOfTheEditionOpensItsWindow) {
  // Each case pairs a button's object name with the single call its click must record.
  const struct {
    const char* button;
    const char* call;
  } cases[] = {
      {"bselectfolder", "pick target folder"},
      {"bcreatedefaultspamfolder", "create spam folder"},
      {"bdeletespamnow", "delete old spam"},
      {"baddfolder", "add watch"},
      {"badditionalwhitelistscreate", "whitelist file"},
      {"badditionalblacklistscreate", "blacklist file"},
      {"babout", "about"},
  };
  auto form = CreateForm<TRecordingSettings>(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto* button = form->findChild<QAbstractButton*>(c.button);
    ASSERT_NE(button, nullptr);
    // Cleared per case, so the comparison sees only the calls of this button.
    form->Calls.clear();
    // Emitting clicked runs the connected handlers directly, without showing the form or
    // simulating a mouse press.
    emit button->clicked();
    // Exactly one call is expected, so a button that also triggers a second recorded handler
    // fails.
    EXPECT_EQ(form->Calls, std::vector<std::string>{c.call});
  }
}

}  // namespace
}  // namespace vel
