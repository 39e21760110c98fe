// Test helpers of the add-in's windows part: a dialogs factory that records what the
// commands ask of their windows and answers as the test says, and a fixture that runs the
// add-in with the real tool bar in a headless mail host. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "addin/addintestutil.h"
#include "addin/addintoolbar.h"
#include "addin/velmorantplugin.h"
#include "controls/modalresult.h"
#include "core/engines/blastprocessor.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/addindialogs.h"
#include "dialogs/base/commandbuttons.h"
#include "dialogs/base/yesnodialog.h"
#include "mailhost/api/mapi.h"
#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/app/objectmodel.h"

namespace vel::test {

struct FakeDialogsState {
  std::vector<std::string> calls;  // window functions in call order
  std::vector<std::string> notAvailable;
  std::vector<int> asked;  // questions without a remembered answer
  int unrememberedAnswer = mrNo;
  std::vector<std::uintptr_t> owners;
  std::shared_ptr<mailhost::MailItem> lastMail;
  // The mail each window function was given, with the function's name.
  std::vector<std::pair<std::string, std::shared_ptr<mailhost::MailItem>>> mails;

  int commandsResult = kNotAvailable;
  std::string commandsChosen;
  int dnsblResult = kNotAvailable;
  int testerResult = kNotAvailable;
  std::string testerMask;
  int builderResult = kNotAvailable;
  std::string builderExpiration;
  int builderRuleCount = -1;
  std::unique_ptr<TFilter> builderRule;
  int attachmentsResult = kNotAvailable;
  std::string attachmentsFolderIn;
  std::string attachmentsFolderOut;
  int settingsResult = kNotAvailable;
  bool settingsDnsblChanged = false;
  std::shared_ptr<mailhost::Application> settingsApp;
  int aboutResult = kNotAvailable;
  int externalResult = kNotAvailable;
  std::shared_ptr<mailhost::Application> externalApp;
  std::shared_ptr<mailhost::Application> folderAppDuringExternal;
  std::string externalInbox;
  std::vector<std::string> messages;  // caption | text

  // Spam information: one result per showing (kNotAvailable: no window at all).
  bool spamInfoAvailable = false;
  std::deque<int> spamInfoResults;
  std::vector<std::string> whitePicks, blackPicks;
  std::string filterId;
  int spamInfoCreated = 0;
  std::vector<const void*> spamInfoShown;            // the window object of each showing
  std::shared_ptr<mailhost::MailItem> spamInfoItem;  // the mail it shows; null: the one given

  // Busy animation: started count; Clicked answers this.
  int animations = 0;
  bool animationClicked = false;
};

class FakeDialogs final : public TAddinDialogs {
 public:
  explicit FakeDialogs(FakeDialogsState& s) : m_s(s) {}

  bool CanShowWindows() override { return false; }
  std::uintptr_t ForegroundWindow() override { return 0; }
  void LoadFormIcon(const char*) override { m_s.calls.push_back("icon"); }
  void SetHelpCallback() override { m_s.calls.push_back("help"); }
  void RunFirstStart(const std::shared_ptr<mailhost::Application>&) override {
    m_s.calls.push_back("firststart");
  }
  int32_t AskYesNo(int32_t id, std::string_view, std::string_view) override {
    const int32_t remembered = RememberedAnswer(id);
    if (remembered >= 0) return remembered;
    m_s.asked.push_back(id);
    return m_s.unrememberedAnswer;
  }
  int ShowCommands(std::uintptr_t owner, std::string& chosen) override {
    note("commands", owner, nullptr);
    if (m_s.commandsResult == mrOk) chosen = m_s.commandsChosen;
    return m_s.commandsResult;
  }
  int ShowDnsblCheck(std::uintptr_t owner,
                     const std::shared_ptr<mailhost::MailItem>& mail) override {
    note("dnsbl", owner, mail);
    return m_s.dnsblResult;
  }
  int ShowFilterTester(std::uintptr_t owner, const std::shared_ptr<mailhost::MailItem>& mail,
                       const std::string& mask) override {
    note("tester", owner, mail);
    m_s.testerMask = mask;
    return m_s.testerResult;
  }
  int ShowFilterBuilder(std::uintptr_t owner, const std::shared_ptr<mailhost::MailItem>& mail,
                        const TFilterlist& rules, const std::string& expiration,
                        std::unique_ptr<TFilter>& rule) override {
    note("builder", owner, mail);
    m_s.builderExpiration = expiration;
    m_s.builderRuleCount = rules.Count();
    if (m_s.builderResult == mrOk) rule = std::move(m_s.builderRule);
    return m_s.builderResult;
  }
  int ShowAttachments(std::uintptr_t owner, const std::shared_ptr<mailhost::MailItem>& mail,
                      std::string& folder) override {
    note("attachments", owner, mail);
    m_s.attachmentsFolderIn = folder;
    if (m_s.attachmentsResult == mrOk) folder = m_s.attachmentsFolderOut;
    return m_s.attachmentsResult;
  }
  std::unique_ptr<TSpamInfoWindow> CreateSpamInfo(
      std::uintptr_t owner, const std::shared_ptr<mailhost::MailItem>& mail) override {
    note("spaminfo-create", owner, mail);
    if (!m_s.spamInfoAvailable) return nullptr;
    ++m_s.spamInfoCreated;
    return std::make_unique<Info>(m_s, mail);
  }
  int ShowSettings(std::uintptr_t owner, const std::shared_ptr<mailhost::Application>& app,
                   const std::shared_ptr<mailhost::MailItem>& mail, bool& dnsblChanged) override {
    note("settings", owner, mail);
    m_s.settingsApp = app;
    if (m_s.settingsResult == mrOk) dnsblChanged = m_s.settingsDnsblChanged;
    return m_s.settingsResult;
  }
  int ShowAbout(std::uintptr_t owner) override {
    note("about", owner, nullptr);
    return m_s.aboutResult;
  }
  int ShowExternalSettings(const std::shared_ptr<mailhost::Application>& app) override {
    note("external", 0, nullptr);
    m_s.externalApp = app;
    m_s.folderAppDuringExternal = cachedolapplication();
    m_s.externalInbox =
        app->GetNamespace("MAPI")->GetDefaultFolder(mailhost::olFolderInbox)->Name();
    return m_s.externalResult;
  }
  std::unique_ptr<TBusyAnimation> StartWaitAnimation() override {
    ++m_s.animations;
    return std::make_unique<Animation>(m_s);
  }
  void ShowNotAvailable(std::uintptr_t, const std::string& caption) override {
    m_s.notAvailable.push_back(caption);
  }
  void ShowMessage(std::uintptr_t, const std::string& caption, const std::string& text,
                   bool) override {
    m_s.messages.push_back(caption + " | " + text);
  }

 private:
  class Info final : public TSpamInfoWindow {
   public:
    Info(FakeDialogsState& s, std::shared_ptr<mailhost::MailItem> mail)
        : m_s(s), m_mail(std::move(mail)) {}
    int ShowModal() override {
      m_s.calls.push_back("spaminfo");
      m_s.spamInfoShown.push_back(this);
      if (m_s.spamInfoResults.empty()) return mrCancel;
      const int r = m_s.spamInfoResults.front();
      m_s.spamInfoResults.pop_front();
      return r;
    }
    std::vector<std::string> WhitelistPicks() override { return m_s.whitePicks; }
    std::vector<std::string> BlacklistPicks() override { return m_s.blackPicks; }
    std::string FilterID() override { return m_s.filterId; }
    std::shared_ptr<mailhost::MailItem> Item() override {
      return m_s.spamInfoItem ? m_s.spamInfoItem : m_mail;
    }

   private:
    FakeDialogsState& m_s;
    const std::shared_ptr<mailhost::MailItem> m_mail;
  };
  class Animation final : public TBusyAnimation {
   public:
    explicit Animation(FakeDialogsState& s) : m_s(s) {}
    bool Clicked() override { return m_s.animationClicked; }

   private:
    FakeDialogsState& m_s;
  };

  void note(const char* what, std::uintptr_t owner,
            const std::shared_ptr<mailhost::MailItem>& mail) {
    m_s.calls.push_back(what);
    m_s.owners.push_back(owner);
    m_s.lastMail = mail;
    m_s.mails.emplace_back(what, mail);
  }

  FakeDialogsState& m_s;
};

// The add-in with the real tool bar and fake dialogs in a headless host (also what the
// screenshots of the bars show).
class AddinUiScene {
 public:
  // The host's 8-bit code page is codePage.
  explicit AddinUiScene(unsigned int codePage = 1252) : f(codePage) {}
  void setUp() {
    mailhost::MAPIInitialize();
    CommandButtons() = TCommandTable();  // untranslated, as at load
  }
  void tearDown() {
    if (plugin && connected) {
      mailhost::CustomArray custom;
      plugin->OnDisconnection(mailhost::ext_dm_UserClosed, custom);
    }
    if (plugin) plugin->JoinWatchdogs();
    plugin.reset();
    StopBlastThread(5000);
    SetOutlookAPP4folders(nullptr);
    mailhost::MAPIUninitialize();
  }

  // The add-in with the fake dialogs, or with the windows given.
  void start(std::unique_ptr<TAddinDialogs> windows = nullptr) {
    if (!windows) windows = std::make_unique<FakeDialogs>(dialogs);
    plugin =
        std::make_shared<TVelmorantPlugin>(std::make_unique<FakeWorkerLink>(worker),
                                           std::make_unique<TAddinToolbar>(std::move(windows)));
    plugin->SetTerminator([](int) {});
    mailhost::CustomArray custom;
    ASSERT_EQ(plugin->OnConnection(f.app(), mailhost::ext_cm_Startup, nullptr, custom),
              mailhost::S_OK);
    connected = true;
    ASSERT_EQ(plugin->OnStartupComplete(custom), mailhost::S_OK);
    f.pump();
  }

  std::shared_ptr<mailhost::ExplorerImpl> openExplorer(std::int64_t folder = 0) {
    auto e =
        f.host().openExplorer(folder ? folder : f.host().defaultFolderId(mailhost::olFolderInbox));
    f.pump();
    return e;
  }

  // Selects the items (by EntryID) in the explorer's folder.
  void select(mailhost::ExplorerImpl& e,
              const std::vector<std::shared_ptr<mailhost::OutlookItem>>& items) {
    std::vector<std::int64_t> ids;
    for (const auto& item : items)
      for (const auto& rec : f.host().store().items(e.folderId()))
        if (rec.entryId == item->EntryID()) ids.push_back(rec.id);
    e.select(ids);
    f.pump();
  }

  AddinEnvironment env;
  mailhost::HostFixture f;
  FakeWorkerState worker;
  FakeDialogsState dialogs;
  std::shared_ptr<TVelmorantPlugin> plugin;
  bool connected = false;
};

class AddinUiTest : public ::testing::Test, public AddinUiScene {
 protected:
  explicit AddinUiTest(unsigned int codePage = 1252) : AddinUiScene(codePage) {}
  void SetUp() override { setUp(); }
  void TearDown() override { tearDown(); }

  // The control of the bars named by caption, tooltip or tag; fails the test when missing.
  static std::shared_ptr<mailhost::CommandBarControl> control(mailhost::CommandBarsImpl& bars,
                                                              const std::string& name) {
    auto c = mailhost::findControl(bars, name);
    EXPECT_TRUE(c) << name;
    return c;
  }
  // The tool-bar button of a command.
  static std::shared_ptr<mailhost::CommandBarControl> toolbarButton(mailhost::CommandBarsImpl& bars,
                                                                    int command) {
    auto controls = bars.Item(kToolbarName)->Controls();
    for (int i = 1; i <= controls->Count(); ++i)
      if (controls->Item(i)->TooltipText() == CommandButtons().Button(command).Caption)
        return controls->Item(i);
    ADD_FAILURE() << "no tool-bar button for command " << command;
    return nullptr;
  }
  // The pop-up item of a command.
  static std::shared_ptr<mailhost::CommandBarControl> menuItem(mailhost::CommandBarsImpl& bars,
                                                               int command) {
    auto popup = mailhost::QueryInterface<mailhost::CommandBarPopup>(
        bars.Item(kStandardBar)->Controls()->Item(kPopupCaption));
    auto controls = popup->Controls();
    for (int i = 1; i <= controls->Count(); ++i)
      if (controls->Item(i)->Caption() == CommandButtons().Button(command).Caption)
        return controls->Item(i);
    ADD_FAILURE() << "no menu item for command " << command;
    return nullptr;
  }
  void click(const std::shared_ptr<mailhost::CommandBarControl>& c) {
    ASSERT_TRUE(c);
    c->Execute();
    f.pump();
  }

  std::shared_ptr<mailhost::MAPIFolder> addFolder(const std::string& name) {
    return f.ns()->Folders()->Item(1)->Folders()->Add(name);
  }
  std::int64_t folderIdOf(const std::shared_ptr<mailhost::MAPIFolder>& folder) {
    return std::dynamic_pointer_cast<mailhost::FolderImpl>(folder)->id();
  }
};

}  // namespace vel::test
