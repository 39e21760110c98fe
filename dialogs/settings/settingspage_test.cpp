#include "dialogs/settings/settingspage.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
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
  void SetUp() override { test::installShippedData(folders); }
  test::ScopedFolders folders;
};

TEST_F(SettingsPages, EveryLeafTabHoldsItsPage) {
  auto form = CreateForm<TFormOLSettings>(0);
  std::set<std::string> outer;
  for (const TSettingsPageSlot& slot : SettingsPageSlots())
    if (*slot.Parent) outer.insert(slot.Parent);
  for (const TSettingsPageSlot& slot : SettingsPageSlots()) {
    SCOPED_TRACE(slot.Name);
    if (outer.count(slot.Name)) {
      EXPECT_EQ(form->Page(slot.Name), nullptr) << "an outer tab holds inner tabs";
    } else {
      ASSERT_NE(form->Page(slot.Name), nullptr);
      EXPECT_TRUE(form->Sheet(slot.Name)->isAncestorOf(form->Page(slot.Name)));
    }
  }
}

TEST_F(SettingsPages, EveryBindingHasItsControlOnce) {
  auto form = CreateForm<TFormOLSettings>(0);
  for (const TKeyBinding& b : SettingsBindings()) {
    SCOPED_TRACE(b.Control);
    EXPECT_EQ(form->findChildren<QWidget*>(b.Control).size(), 1);
  }
}

// One screenshot per page, with the demo data.
std::unique_ptr<QWidget> settingsShot(const char* sheet) {
  auto* holder = new test::FolderHolder;
  auto form = CreateForm<TFormOLSettings>(0);
  holder->setParent(form.get());
  form->ShowSheet(sheet);
  return std::unique_ptr<QWidget>(form.release());
}

#define VEL_SETTINGS_SHOT(name, sheet) \
  VEL_SCREENSHOT(name) {               \
    return settingsShot(sheet);        \
  }

// A page's own inner tab in front.
std::unique_ptr<QWidget> innerShot(const char* sheet, const char* inner) {
  auto form = settingsShot(sheet);
  if (auto* page = form->findChild<QWidget*>(inner)) {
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
  std::vector<std::string> Calls;
  void bselectfolderClick() override { Calls.push_back("pick target folder"); }
  bool CreateDefaultSpamFolder() override {
    Calls.push_back("create spam folder");
    return true;
  }
  void DeleteOldSpamNowClick() override { Calls.push_back("delete old spam"); }
  void AddWatchFolderClick() override { Calls.push_back("add watch"); }
  void badditionalwhitelistscreateClick(bool Black) override {
    Calls.push_back(Black ? "blacklist file" : "whitelist file");
  }
  void AboutClick() override { Calls.push_back("about"); }
};

TEST_F(SettingsPages, EveryButtonOfTheEditionOpensItsWindow) {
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
    form->Calls.clear();
    emit button->clicked();
    EXPECT_EQ(form->Calls, std::vector<std::string>{c.call});
  }
}

}  // namespace
}  // namespace vel
