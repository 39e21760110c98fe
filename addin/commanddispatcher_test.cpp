#include "addin/commanddispatcher.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <thread>

#include "addin/addinuitestutil.h"
#include "core/base/translate.h"
#include "core/engines/filterlist.h"
#include "core/engines/localeformat.h"
#include "dialogs/settings/fOLsettings.h"
#include "dialogs/settings/settingspagetestutil.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/folderpaths.h"
#include "pipeline/checkmessage.h"
#include "pipeline/workerthread.h"

using namespace mailhost;
using namespace vel;
using vel::test::AddinUiTest;
using vel::test::readFile;
using vel::test::writeFile;

namespace {

constexpr const char* kSpamFolder = "/Personal Folders/Spam";

std::string userIni(const std::string& extra = {}) {
  return std::string("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\ntargetfolder=") + kSpamFolder +
         "\r\n" + extra;
}

// What the selection of a click holds.
enum class Sel { None, Mail, TwoMails, Contact, SpamMail };

// The mails of the fixture: m1 and m2 in the Inbox (the same sender, written differently),
// s1 tagged in the spam folder. m1 carries the program's fields and one of its own.
const char* const kM1 =
    "From: Alice <alice@a.example>\r\nTo: me@home.example\r\nSubject: m1\r\n\r\nbody one\r\n";
const char* const kM2 =
    "From: ALICE@a.example\r\nTo: me@home.example\r\nSubject: m2\r\n\r\nbody two\r\n";
const char* const kS1 =
    "From: spammer@s.example\r\nTo: me@home.example\r\nSubject: **SPAM**s1\r\n\r\ncheap pills\r\n";

class DispatcherTest : public AddinUiTest {
 protected:
  // Delivers the mails, opens the explorer on the selection's folder and selects.
  void prepare(Sel sel) {
    spam = addFolder("Spam");
    m1 = f.deliver(kM1);
    auto props = m1->UserProperties();
    props->Add(kPropID)->SetValue(Variant("q1"));
    props->Add("velmorant-spamreason")->SetValue(Variant("r"));
    props->Add("keep")->SetValue(Variant("k"));
    m1->Save();
    m2 = f.deliver(kM2);
    s1 = f.deliver(kS1, folderIdOf(spam));
    auto contact = f.folder(olFolderContacts)->Items()->Add(olContactItem);
    contact->SetSubject("c1");
    contact->Save();
    f.pump();
    const std::int64_t folder = sel == Sel::Contact    ? f.host().defaultFolderId(olFolderContacts)
                                : sel == Sel::SpamMail ? folderIdOf(spam)
                                                       : f.host().defaultFolderId(olFolderInbox);
    explorer = openExplorer(folder);
    start();
    switch (sel) {
      case Sel::None:
        select(*explorer, {});
        break;
      case Sel::Mail:
        select(*explorer, {m1});
        break;
      case Sel::TwoMails:
        select(*explorer, {m1, m2});
        break;
      case Sel::Contact:
        select(*explorer, {contact});
        break;
      case Sel::SpamMail:
        select(*explorer, {s1});
        break;
    }
  }

  // Runs a command as the user would: its menu item, else its tool-bar button, else
  // through "More...".
  void run(int command) {
    const TCommandButton& b = CommandButtons().Button(command);
    if (b.Visible) {
      click(menuItem(*explorer->bars(), command));
    } else if (b.Bar) {
      click(toolbarButton(*explorer->bars(), command));
    } else {
      dialogs.commandsResult = mrOk;
      dialogs.commandsChosen = b.Caption;
      click(menuItem(*explorer->bars(), cmdMore));
    }
  }

  // Label of a mail by its EntryID ("?" when gone).
  std::string label(const std::string& entryId) {
    try {
      return f.ns()->GetItemFromID(entryId)->Subject();
    } catch (const HostError&) {
      return "?";
    }
  }
  // The mail of a subject wherever it lies now.
  std::shared_ptr<OutlookItem> find(const std::string& subject) {
    for (auto folder : {f.folder(olFolderInbox), spam}) {
      auto items = folder->Items();
      for (int i = 1; i <= items->Count(); ++i)
        if (items->Item(i)->Subject() == subject) return items->Item(i);
    }
    return nullptr;
  }

  // Worker keys as prefix and mail ("!m1 +m2").
  std::string keys() {
    std::string out;
    for (const auto& [key, stamp] : worker.entries) {
      const size_t sep = key.find("//");
      const size_t start = key.size() > 1 && key[1] == '\xB0' ? 2 : 0;
      out += (out.empty() ? "" : " ") + key.substr(0, start == 2 ? 1 : 0) +
             label(key.substr(start, sep - start));
      EXPECT_EQ(stamp, start == 2 ? 1 : -1) << key;  // marked keys are due at once
    }
    return out;
  }
  std::string whiteBlack() {
    std::string out;
    for (const auto& [address, kind] : worker.whiteBlack)
      out += (out.empty() ? "" : " ") + address + ":" + std::to_string(kind);
    return out;
  }
  std::string listFile(const char* name) {
    std::string text = readFile(env.data(name));
    std::string out;
    for (char c : text)
      if (c != '\r') out += c == '\n' ? ' ' : c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  // Fields and folders: "m1@Inbox[velmorant-ID,keep] s1@Spam[...]".
  std::string mails() {
    std::string out;
    for (const char* subject : {"m1", "m2", "s1", "**SPAM**s1"}) {
      auto item = find(subject);
      if (!item) continue;
      std::string path = pathOfFolder(f.host().store(), folderIdOf(item->Parent()));
      path = path.substr(path.rfind('/') + 1);
      std::string fields;
      auto props = item->UserProperties();
      for (int i = 1; i <= props->Count(); ++i) {
        auto p = props->Item(i);
        fields += (fields.empty() ? "" : ",") + p->Name();
        if (p->Name() == kPropUser) fields += "=" + p->Value().toString();
      }
      out += (out.empty() ? "" : " ") + std::string(subject) + "@" + path + "[" + fields + "]";
    }
    return out;
  }
  // What BLAST learned ("spam:m1 ham:s1"), waiting for the thread when something is due.
  std::string learned(bool expectSome) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      out.clear();
      for (const char* subject : {"m1", "m2", "s1", "**SPAM**s1"}) {
        auto item = find(subject);
        if (!item) continue;
        auto prop = item->UserProperties()->Find(kPropID);
        const std::string id = prop ? prop->Value().toString() : "";
        if (id.empty()) continue;
        if (std::filesystem::exists(env.data(kRottenFolder + id)))
          out += (out.empty() ? "" : " ") + std::string("spam:") + subject;
        if (std::filesystem::exists(env.data(kFoodFolder + id)))
          out += (out.empty() ? "" : " ") + std::string("ham:") + subject;
      }
      if (!out.empty() || !expectSome) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return out;
  }
  std::string windows() {
    std::string out;
    for (const auto& c : dialogs.calls)
      if (c != "icon" && c != "help") out += (out.empty() ? "" : " ") + c;
    for (const auto& c : dialogs.notAvailable) out += " NA:" + c;
    return out;
  }

  std::shared_ptr<MAPIFolder> spam;
  std::shared_ptr<OutlookItem> m1, m2, s1;
  std::shared_ptr<ExplorerImpl> explorer;
};

struct CommandCase {
  const char* name;
  int command;
  Sel sel;
  const char* ini;  // [yesno] answers and other settings
  const char* keys;
  const char* whiteBlack;
  const char* whitelist;  // whitelist.on after the click (before: alice@a.example)
  const char* blacklist;  // blacklist.on after the click (before: empty)
  const char* mails;
  const char* learned;
  const char* windows;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

const char* const kUntouched =
    "m1@Inbox[velmorant-ID,velmorant-spamreason,keep] m2@Inbox[] **SPAM**s1@Spam[]";
const char* const kAlice = "alice@a.example";

class CommandTable : public DispatcherTest, public ::testing::WithParamInterface<CommandCase> {};

}  // namespace

TEST_P(CommandTable, ClickOnASelection) {
  const CommandCase& c = GetParam();
  env.writeUserIni(userIni(c.ini));
  writeFile(env.data("whitelist.on"), std::string(kAlice) + "\r\n");
  writeFile(env.data("blacklist.on"), "");
  prepare(c.sel);
  worker.entries.clear();
  run(c.command);
  EXPECT_EQ(keys(), c.keys);
  EXPECT_EQ(whiteBlack(), c.whiteBlack);
  EXPECT_EQ(listFile("whitelist.on"), c.whitelist);
  EXPECT_EQ(listFile("blacklist.on"), c.blacklist);
  EXPECT_EQ(mails(), c.mails);
  EXPECT_EQ(learned(*c.learned != 0), c.learned);
  EXPECT_EQ(windows(), c.windows);
  EXPECT_TRUE(dialogs.asked.empty()) << "every question is answered from [yesno]";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::Values(
    CommandCase{"WhitelistNothingSelected", cmdWhitelistFrom, Sel::None, "", "", "", kAlice, "", kUntouched, "", ""},
    CommandCase{"WhitelistTwoMailsOneSender", cmdWhitelistFrom, Sel::TwoMails, "",
                "", "alice@a.example:1 alice@a.example:3", kAlice, "", kUntouched, "", ""},
    CommandCase{"WhitelistAContact", cmdWhitelistFrom, Sel::Contact, "", "", "", kAlice, "", kUntouched, "", ""},
    CommandCase{"BlacklistThenRecheckTheMessage", cmdBlacklistFrom, Sel::Mail,
                "[yesno]\r\n100=6\r\n102=7\r\n", "!m1", "alice@a.example:2 alice@a.example:4", "",
                kAlice, kUntouched, "", ""},
    CommandCase{"BlacklistThenRecheckTheFolder", cmdBlacklistFrom, Sel::Mail,
                "[yesno]\r\n100=7\r\n102=6\r\n", "!m1 !m2", "alice@a.example:2 alice@a.example:4", "",
                kAlice, kUntouched, "", ""},
    CommandCase{"ConsiderAsSpamAndMark", cmdConsiderSpam, Sel::Mail, "[yesno]\r\n104=6\r\n",
                "+m1", "alice@a.example:4", "", "", kUntouched, "spam:m1", ""},
    CommandCase{"ConsiderAsSpamOnlyTeaches", cmdConsiderSpam, Sel::Mail, "[yesno]\r\n104=7\r\n",
                "", "", kAlice, "", kUntouched, "spam:m1", ""},
    CommandCase{"ConsiderAsSpamNothingSelected", cmdConsiderSpam, Sel::None, "[yesno]\r\n104=6\r\n",
                "", "", kAlice, "", kUntouched, "", ""},
    // Back in the Inbox the mail is new mail to the watcher; its velmorant-user field keeps
    // the worker from judging it again.
    CommandCase{"NotSpamMovesBackFromTheSpamFolder", cmdNotSpam, Sel::SpamMail, "[yesno]\r\n108=6\r\n",
                "s1", "", kAlice, "",
                "m1@Inbox[velmorant-ID,velmorant-spamreason,keep] m2@Inbox[] "
                "s1@Inbox[velmorant-user=This is no Spam.,velmorant-ID]", "ham:s1", ""},
    CommandCase{"NotSpamOutsideTheSpamFolderStays", cmdNotSpam, Sel::Mail, "[yesno]\r\n108=6\r\n",
                "", "", kAlice, "", kUntouched, "ham:m1", ""},
    CommandCase{"NotSpamAnsweredNoOnlyTeaches", cmdNotSpam, Sel::SpamMail, "[yesno]\r\n108=7\r\n",
                "", "", kAlice, "",
                "m1@Inbox[velmorant-ID,velmorant-spamreason,keep] m2@Inbox[] **SPAM**s1@Spam[velmorant-ID]",
                "ham:**SPAM**s1", ""},
    CommandCase{"CheckTheseMessages", cmdCheckMessage, Sel::TwoMails, "", "!m1 !m2", "", kAlice, "", kUntouched, "", ""},
    CommandCase{"CheckAContact", cmdCheckMessage, Sel::Contact, "", "", "", kAlice, "", kUntouched, "", ""},
    CommandCase{"CheckTheFolder", cmdCheckFolder, Sel::Mail, "", "!m1 !m2", "", kAlice, "", kUntouched, "", ""},
    CommandCase{"CheckDnsbls", cmdCheckDnsbls, Sel::Mail, "", "", "", kAlice, "", kUntouched, "",
                "dnsbl NA:Check DNSBLs"},
    CommandCase{"CheckFilters", cmdCheckFilters, Sel::Mail, "", "", "", kAlice, "", kUntouched, "",
                "tester NA:Check Filters"},
    CommandCase{"AddQuickfilter", cmdAddQuickfilter, Sel::Mail, "", "", "", kAlice, "", kUntouched, "",
                "builder NA:Add Quickfilter"},
    CommandCase{"Attachments", cmdAttachments, Sel::Mail, "", "", "", kAlice, "", kUntouched, "",
                "attachments NA:Attachments"},
    CommandCase{"InfoAboutMessage", cmdInfo, Sel::Mail, "", "", "", kAlice, "", kUntouched, "",
                "spaminfo-create NA:Info about Message"},
    CommandCase{"InfoNothingSelected", cmdInfo, Sel::None, "", "", "", kAlice, "", kUntouched, "", ""},
    CommandCase{"MoreNotAvailable", cmdMore, Sel::Mail, "", "", "", kAlice, "", kUntouched, "",
                "commands NA:More..."},
    CommandCase{"SetupWithoutSelection", cmdSetup, Sel::None, "", "", "", kAlice, "", kUntouched, "",
                "settings NA:Setup..."},
    CommandCase{"AboutWithoutSelection", cmdAbout, Sel::None, "", "", "", kAlice, "", kUntouched, "",
                "about NA:About..."},
    CommandCase{"RemoveFieldsThroughMore", cmdRemoveFields, Sel::TwoMails, "[yesno]\r\n106=6\r\n",
                "", "", kAlice, "", "m1@Inbox[keep] m2@Inbox[] **SPAM**s1@Spam[]", "", "commands"},
    CommandCase{"RemoveFieldsAnsweredNo", cmdRemoveFields, Sel::Mail, "[yesno]\r\n106=7\r\n",
                "", "", kAlice, "", kUntouched, "", "commands"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SpamFolderPath, ComparedWithoutCaseByWholeSegments) {
  struct Case {
    const char* path;
    const char* spam;
    bool inside;
  };
  const Case cases[] = {
      {"/Personal Folders/Spam", "/Personal Folders/Spam", true},
      {"/personal folders/SPAM", "/Personal Folders/Spam", true},
      {"/Personal Folders/Spam/2024/Jan", "/Personal Folders/Spam", true},
      {"/Personal Folders/Spam", "/Personal Folders/Spam/", true},
      {"/Personal Folders/Spam archive", "/Personal Folders/Spam", false},
      {"/Personal Folders/Spamx/y", "/Personal Folders/Spam", false},
      {"/Personal Folders/Inbox", "/Personal Folders/Spam", false},
      {"/Personal Folders", "/Personal Folders/Spam", false},
      {"/Personal Folders/Spam", "", false},
      {"", "/Personal Folders/Spam", false},
      {"/P/\xC4rger", "/p/\xE4rger", true},  // Windows-1252 letters compare without case too
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsInSpamFolder(c.path, c.spam), c.inside) << c.path << " in " << c.spam;
}

TEST_F(DispatcherTest, NotSpamLeavesAFolderWithALongerNameAlone) {
  env.writeUserIni(userIni("[yesno]\r\n108=6\r\n"));
  auto archive = addFolder("Spam archive");
  auto mail = f.deliver(kS1, folderIdOf(archive));
  explorer = openExplorer(folderIdOf(archive));
  start();
  select(*explorer, {mail});
  click(menuItem(*explorer->bars(), cmdNotSpam));
  EXPECT_EQ(mail->Subject(), "**SPAM**s1");
  EXPECT_EQ(pathOfFolder(f.host().store(), folderIdOf(mail->Parent())),
            "/Personal Folders/Spam archive");
}

// Mended: a tag with a placeholder in another form than "**...** " (the demo's) is found by
// its fixed text and removed.
TEST_F(DispatcherTest, NotSpamRemovesAPlaceholderTagOfAnyForm) {
  const struct {
    const char* spamid;
    const char* subject;
    const char* after;
  } cases[] = {
      {"[SPAM:$spamdetector]", "[SPAM:Language] hello", "hello"},
      {"[SPAM:$spamdetector] ", "[SPAM:Blacklist] hello", "hello"},
      {"<$spamreason>", "<Spamlanguage: Klingon> hello", "hello"},
      {"**$spamreason** ", "**Blacklist-Entry x@y** hello", "hello"},
      {"[SPAM:$spamdetector]", "Re: [SPAM:Language] hello", "Re: [SPAM:Language] hello"},
  };
  prepare(Sel::None);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spamid);
    env.writeUserIni(userIni(std::string("spamid=") + c.spamid + "\r\n[yesno]\r\n108=6\r\n"));
    auto mail = f.deliver(std::string("From: x@s.example\r\nTo: me@home.example\r\nSubject: ") +
                              c.subject + "\r\n\r\nbody\r\n",
                          folderIdOf(spam));
    f.pump();
    auto view = openExplorer(folderIdOf(spam));
    select(*view, {mail});
    click(menuItem(*view->bars(), cmdNotSpam));
    auto moved = find(c.after);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(pathOfFolder(f.host().store(), folderIdOf(moved->Parent())),
              "/Personal Folders/Inbox");
    moved->Delete();
  }
}

TEST_F(DispatcherTest, AClickFindsItsCommandAfterALanguageChangeWithLongCaptions) {
  // Language A makes the first caption longer than a control's 30 characters.
  writeFile(env.program("lang/AAA.ini"),
            "[language]\r\nlanguagename=A\r\n[2500-10]\r\n0=Den Absender dieser Nachricht auf die "
            "weisse Liste\r\n"
            "130=Ueber Velmorant\r\n");
  writeFile(
      env.program("lang/BBB.ini"),
      "[language]\r\nlanguagename=B\r\n[2500-10]\r\n0=Mettre l'expediteur sur la liste blanche\r\n"
      "130=A propos\r\n");
  env.writeUserIni(userIni("[extraoption]\r\nlanguage=AAA\r\n"));
  prepare(Sel::Mail);
  const std::string caption = CommandButtons().Button(cmdWhitelistFrom).Caption;
  EXPECT_EQ(caption,
            std::string("Den Absender dieser Nachricht auf die weisse Liste").substr(0, 30));
  EXPECT_EQ(menuItem(*explorer->bars(), cmdWhitelistFrom)->Caption(), caption);

  // The settings switch the language while the add-in runs.
  FreeLanguage();
  InitLanguage("BBB");
  click(menuItem(*explorer->bars(), cmdWhitelistFrom));
  click(toolbarButton(*explorer->bars(), cmdAbout));
  EXPECT_EQ(whiteBlack(), "alice@a.example:1 alice@a.example:3");
  EXPECT_EQ(windows(), "about NA:Ueber Velmorant");

  // A window opened after the change gets controls that work as well.
  auto later = openExplorer();
  select(*later, {m1});
  worker.whiteBlack.clear();
  click(menuItem(*later->bars(), cmdWhitelistFrom));
  EXPECT_EQ(whiteBlack(), "alice@a.example:1 alice@a.example:3");
}

TEST_F(DispatcherTest, QuestionsWithoutAMemoryAreAskedAndNoIsTheDefault) {
  env.writeUserIni(userIni());
  prepare(Sel::Mail);
  click(menuItem(*explorer->bars(), cmdBlacklistFrom));
  EXPECT_EQ(dialogs.asked, (std::vector<int>{kQuestionRecheckMessages, kQuestionRecheckFolder}));
  EXPECT_EQ(keys(), "");
  dialogs.asked.clear();
  dialogs.unrememberedAnswer = mrYes;
  click(menuItem(*explorer->bars(), cmdConsiderSpam));
  EXPECT_EQ(dialogs.asked, (std::vector<int>{kQuestionMarkSpam}));
  EXPECT_EQ(keys(), "+m1");
}

TEST_F(DispatcherTest, WindowsHandBackTheirResults) {
  env.writeUserIni(userIni());
  writeFile(env.data("filter.dat"), "");
  prepare(Sel::Mail);
  auto bars = explorer->bars();

  // OK in the DNS blocklist check and in the filter tester reloads the worker.
  dialogs.dnsblResult = mrOk;
  dialogs.testerResult = mrCancel;
  click(menuItem(*bars, cmdCheckDnsbls));
  click(menuItem(*bars, cmdCheckFilters));
  EXPECT_EQ(worker.reloads, 1);
  EXPECT_EQ(dialogs.lastMail->Subject(), "m1");
  EXPECT_EQ(dialogs.testerMask, "");

  // The quick filter: a new rule expiring in 30 days is appended to filter.dat.
  auto rule = std::make_unique<TFilter>();
  rule->FilterName = "quick";
  dialogs.builderRule = std::move(rule);
  dialogs.builderResult = mrOk;
  click(menuItem(*bars, cmdAddQuickfilter));
  EXPECT_EQ(dialogs.builderExpiration, ShortDateText(Now() + 30));
  EXPECT_EQ(dialogs.builderRuleCount, 0);
  TFilterlist saved;
  saved.loadfromfile(env.data("filter.dat"), true, true, 0);
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_EQ(saved[0]->FilterName, "quick");
  EXPECT_EQ(worker.reloads, 2);

  // A quick filter that can't be saved (filter.dat is a folder, so this fails as root too):
  // the user is told and the worker is not reloaded.
  std::filesystem::remove(env.data("filter.dat"));
  std::filesystem::create_directories(env.data("filter.dat/keep"));
  dialogs.builderRule = std::make_unique<TFilter>();
  click(menuItem(*bars, cmdAddQuickfilter));
  EXPECT_EQ(worker.reloads, 2);
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_NE(dialogs.messages.back().find("could not be saved"), std::string::npos)
      << dialogs.messages.back();
  std::filesystem::remove_all(env.data("filter.dat"));
  writeFile(env.data("filter.dat"), "");

  // Attachments: the export folder comes from and goes back to [export] manfolder.
  dialogs.attachmentsResult = mrOk;
  dialogs.attachmentsFolderOut = "/tmp/exported/";
  click(menuItem(*bars, cmdAttachments));
  EXPECT_EQ(dialogs.attachmentsFolderIn, env.data("files/"));
  EXPECT_NE(readFile(env.data("user.ini")).find("manfolder=/tmp/exported/"), std::string::npos);

  // Settings: OK re-creates the folder watchers and forgets the blocklist answers.
  dialogs.settingsResult = mrOk;
  dialogs.settingsDnsblChanged = true;
  env.writeUserIni(userIni("[whitelist]\r\ndoautowhitesend=0\r\n"));
  click(menuItem(*bars, cmdSetup));
  EXPECT_EQ(dialogs.settingsApp, f.app());
  EXPECT_EQ(worker.uncache, (std::vector<std::string>{"**all**"}));
  EXPECT_EQ(plugin->WatcherCount(), 2u);
  EXPECT_FALSE(plugin->AutoWhiteOnSend());
  EXPECT_EQ(worker.reloads, 3) << "OK in the settings reloads the worker";
  dialogs.settingsResult = mrCancel;
  click(menuItem(*bars, cmdSetup));
  EXPECT_EQ(worker.reloads, 3) << "Cancel does not";
  EXPECT_TRUE(dialogs.notAvailable.empty());
}

TEST_F(DispatcherTest, SpamInformationRunsItsFollowUpsOnTheSameWindow) {
  env.writeUserIni(userIni());
  prepare(Sel::Mail);
  dialogs.spamInfoAvailable = true;
  dialogs.spamInfoResults = {mrYes, mrNo, mrOk};
  dialogs.filterId = "rule-7";
  dialogs.dnsblResult = mrCancel;
  dialogs.testerResult = mrCancel;
  dialogs.whitePicks = {"friend@f.example"};
  dialogs.blackPicks = {"foe@e.example"};
  click(menuItem(*explorer->bars(), cmdInfo));
  EXPECT_EQ(windows(), "spaminfo-create spaminfo dnsbl spaminfo tester spaminfo");
  EXPECT_EQ(dialogs.spamInfoCreated, 1);
  ASSERT_EQ(dialogs.spamInfoShown.size(), 3u);
  EXPECT_EQ(dialogs.spamInfoShown[0], dialogs.spamInfoShown[2]);
  EXPECT_EQ(dialogs.testerMask, "rule-7");
  EXPECT_EQ(whiteBlack(), "friend@f.example:1 friend@f.example:3 foe@e.example:2 foe@e.example:4");
  EXPECT_EQ(listFile("whitelist.on"), "friend@f.example");
  EXPECT_EQ(listFile("blacklist.on"), "foe@e.example");
}

// Next up or Next down moved the window from m1 to m2: its DNSBLs and Filters check m2.
TEST_F(DispatcherTest, SpamInformationFollowUpsCheckTheMailTheWindowShows) {
  env.writeUserIni(userIni());
  prepare(Sel::Mail);
  dialogs.spamInfoAvailable = true;
  dialogs.spamInfoResults = {mrYes, mrNo, mrCancel};
  dialogs.dnsblResult = mrCancel;
  dialogs.testerResult = mrCancel;
  dialogs.spamInfoItem = std::dynamic_pointer_cast<MailItem>(m2);
  ASSERT_NE(dialogs.spamInfoItem, nullptr);
  click(menuItem(*explorer->bars(), cmdInfo));
  EXPECT_EQ(windows(), "spaminfo-create spaminfo dnsbl spaminfo tester spaminfo");
  int checks = 0;
  for (const auto& [call, mail] : dialogs.mails) {
    if (call != "dnsbl" && call != "tester") continue;
    ++checks;
    ASSERT_NE(mail, nullptr) << call;
    EXPECT_EQ(mail->EntryID(), m2->EntryID()) << call;
  }
  EXPECT_EQ(checks, 2);
}

TEST_F(DispatcherTest, AClickOnTheBusyAnimationStopsAfterTheMailInHand) {
  env.writeUserIni(userIni());
  for (int i = 0; i < 3; ++i) f.deliver(kM2);
  prepare(Sel::Mail);
  // Each queued key takes 3 seconds: the animation shows after the second mail.
  worker.onAddEntry = [this] { env.clock().advanceMs(3000); };
  click(menuItem(*explorer->bars(), cmdCheckFolder));
  EXPECT_EQ(keys(), "!m2 !m2 !m2 !m1 !m2");
  EXPECT_EQ(dialogs.animations, 1);
  worker.entries.clear();
  dialogs.animationClicked = true;
  click(menuItem(*explorer->bars(), cmdCheckFolder));
  EXPECT_EQ(keys(), "!m2 !m2");
  EXPECT_EQ(dialogs.animations, 2);
}

// Mended: the worker may move the blacklisted mail to the spam folder as soon as its check is
// queued; "this folder" is still the one the mail was in, and the check of the folder runs.
TEST_F(DispatcherTest, BlacklistThenRecheckBothWhileTheWorkerMovesTheMail) {
  env.writeUserIni(userIni("[yesno]\r\n100=6\r\n102=6\r\n"));
  prepare(Sel::Mail);
  worker.entries.clear();
  const std::string m1Id = m1->EntryID();
  worker.onAddEntry = [&] {
    if (worker.entries.size() == 1) f.ns()->GetItemFromID(m1Id)->Move(spam);
  };
  run(cmdBlacklistFrom);
  ASSERT_EQ(worker.entries.size(), 2u) << keys();
  EXPECT_EQ(worker.entries[0].first.substr(2, m1Id.size()), m1Id);
  EXPECT_EQ(keys(), "!? !m2") << "m1 had left the Inbox; m2 is checked again";
  EXPECT_EQ(env.countLog("TVelmorantPlugin.OnVelmorantCMD Exception recheckthisfolder"), 0);
  EXPECT_TRUE(dialogs.messages.empty());

  // A folder that is gone by the time of its check (deleted for good): the user is told.
  worker.entries.clear();
  auto gone = addFolder("Gone");
  auto g1 = f.deliver(kM2, folderIdOf(gone));
  f.pump();
  auto view = openExplorer(folderIdOf(gone));
  select(*view, {g1});
  worker.onAddEntry = [&] {
    gone->Delete();  // to Deleted Items
    gone->Delete();  // and from there for good
  };
  click(menuItem(*view->bars(), cmdBlacklistFrom));
  EXPECT_EQ(env.countLog("TVelmorantPlugin.OnVelmorantCMD Exception recheckthisfolder"), 1);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("The folder could not be checked again."), std::string::npos)
      << dialogs.messages[0];
}

TEST_F(DispatcherTest, InAMessageWindowTheCommandsWorkOnItsMail) {
  env.writeUserIni(userIni());
  prepare(Sel::None);
  m2->Display(false);
  f.pump();
  auto inspector = f.host().inspectors().front();
  click(menuItem(*inspector->bars(), cmdWhitelistFrom));
  click(toolbarButton(*inspector->bars(), cmdAbout));
  EXPECT_EQ(whiteBlack(), "ALICE@a.example:1 ALICE@a.example:3");
  EXPECT_EQ(dialogs.owners, (std::vector<std::uintptr_t>{inspector->WindowHandle()}));
}

TEST_F(DispatcherTest, WithoutWorkerTheListsStayAndChecksAreKeptForTheNextWorker) {
  env.writeUserIni(userIni("[yesno]\r\n100=6\r\n"));
  prepare(Sel::Mail);
  worker.exists = false;
  click(menuItem(*explorer->bars(), cmdBlacklistFrom));
  EXPECT_EQ(whiteBlack(), "");
  EXPECT_EQ(listFile("blacklist.on"), "");
  // The check that follows is handed over all the same: kept for the next worker.
  EXPECT_EQ(keys(), "!m1");
  click(menuItem(*explorer->bars(), cmdCheckMessage));
  EXPECT_EQ(keys(), "!m1 !m1");
}

// ---- settings and the real worker ----------------------------------------------------------

namespace {

// The add-in's link to the real worker, except that the test runs the worker's steps instead
// of its thread, and ends the worker itself.
class SteppedWorkerLink final : public TWorkerLink {
 public:
  bool WorkerExists() override { return m_real->WorkerExists(); }
  void CreateWorker() override {}
  void ResumeWorker() override {}
  void AddEntry(const std::string& Key, int64_t Stamp) override { m_real->AddEntry(Key, Stamp); }
  void AddWhiteBlackEntry(const std::string& Address, int Kind) override {
    m_real->AddWhiteBlackEntry(Address, Kind);
  }
  void AddDNSBLUnCacheIP(const std::string& Address) override {
    m_real->AddDNSBLUnCacheIP(Address);
  }
  void RequestReload() override { m_real->RequestReload(); }
  void StopWorker() override {}
  void PaintCaptionStatus(HostServices*) override {}

 private:
  const std::unique_ptr<TWorkerLink> m_real = MakeWorkerLink();
};

// The add-in with its real windows over a worker that judges with the real message check.
class SettingsAndWorker : public AddinUiTest {
 protected:
  explicit SettingsAndWorker(unsigned int codePage = 1252) : AddinUiTest(codePage) {}
  void SetUp() override {
    AddinUiTest::SetUp();
    m_cookie = RegisterActiveObject(clsid::OutlookApplication, f.app());
  }
  void TearDown() override {
    if (auto w = Worker.take()) w->ExitOLConnection();
    AddinUiTest::TearDown();
    RevokeActiveObject(m_cookie);
  }
  void startWithWorker() {
    auto w = TWorker::Create(true, std::make_shared<TMessageCheck>(), false);
    w->InitOLConnection();
    Worker.store(w);
    plugin = std::make_shared<TVelmorantPlugin>(std::make_unique<SteppedWorkerLink>(),
                                                std::make_unique<TAddinToolbar>());
    plugin->SetTerminator([](int) {});
    CustomArray custom;
    ASSERT_EQ(plugin->OnConnection(f.app(), ext_cm_Startup, nullptr, custom), S_OK);
    connected = true;
    ASSERT_EQ(plugin->OnStartupComplete(custom), S_OK);
    f.pump();
  }
  // Delivers the mail into the Inbox and lets the worker check what the add-in queued:
  // "subject | reason" afterwards.
  std::string judge(const std::string& raw) {
    const std::string entryId = f.deliver(raw)->EntryID();
    f.pump();
    runWorker();
    auto item = f.ns()->GetItemFromID(entryId);
    auto reason = item->UserProperties()->Find(kPropSpamReason);
    EXPECT_TRUE(item->UserProperties()->Find(kPropProcessed)) << "checked";
    return item->Subject() + " | " + (reason ? reason->Value().toString() : "");
  }

  // Runs the worker's steps until it has checked the one message queued.
  void runWorker() {
    auto w = Worker.load();
    EXPECT_EQ(w->PendingCount(), 1);
    for (int i = 0; i < 20 && (w->PendingCount() > 0 || w->CurrentRunMode() != TRMWaiting); ++i)
      w->Step();
  }

  void considerAsSpamAndBack(const std::string& ansi);

  std::shared_ptr<ExplorerImpl> explorer;
  uint32_t m_cookie = 0;
};

}  // namespace

TEST_F(SettingsAndWorker, WhatOkSavesGovernsTheNextMessage) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "Qt's widget threads are not built for ThreadSanitizer";
#endif
  env.writeUserIni(userIni("enabled=1\r\n[blacklist]\r\nenabled=1\r\n[searchexpre]\r\nenabled=1\r\n"));
  writeFile(env.data(kBlacklistOn), "");
  {
    TFilterlist rules;
    auto rule = std::make_unique<TFilter>();
    rule->FilterName = "watches";
    rule->HeadItem = "subject";
    rule->SetExpression("watches");
    rule->MatchMode = TMatchMode::Contains;
    rule->Actions = {TFilterFlag::HitIsSpam, TFilterFlag::IgnoreCase};
    rule->Active = false;
    rules.Add(std::move(rule));
    ASSERT_TRUE(rules.savetofile(env.data(kFilterDat)));
  }
  addFolder("Spam");
  explorer = openExplorer();
  startWithWorker();
  const std::string deals = "From: Deals <deals@promo.example>\r\nTo: me@home.example\r\n";
  EXPECT_EQ(judge(deals + "Subject: Cheap watches\r\nMessage-ID: <1@promo.example>\r\n\r\nx\r\n"),
            "Cheap watches | ");

  // The user blacklists the sender and switches the rule on, then OK.
  test::whenModal([](QWidget* w) {
    auto* form = dynamic_cast<TFormOLSettings*>(w);
    ASSERT_NE(form, nullptr);
    test::answerInput("deals@promo.example");
    test::child<QPushButton>(w, "bbladd")->click();
    form->ShowSheet("tssearchfilter");
    test::showInner(w, "tsbyexecution");
    auto* rows = test::child<QListWidget>(w, "clrulelist");
    ASSERT_EQ(rows->count(), 1);
    rows->item(0)->setCheckState(Qt::Checked);
    test::child<QPushButton>(w, "bok")->click();
  });
  click(menuItem(*explorer->bars(), cmdSetup));
  EXPECT_EQ(readFile(env.data(kBlacklistOn)), "deals@promo.example\r\n");

  EXPECT_EQ(judge(deals + "Subject: Hello\r\nMessage-ID: <2@promo.example>\r\n\r\nx\r\n"),
            "**SPAM** Hello | Blacklist-Entry deals@promo.example\r\n");
  const std::string verdict = judge(
      "From: Bob <bob@friends.example>\r\nTo: me@home.example\r\nSubject: Nice watches\r\n"
      "Message-ID: <3@friends.example>\r\n\r\nx\r\n");
  EXPECT_TRUE(verdict.starts_with("**SPAM** Nice watches | ")) << verdict;
  EXPECT_NE(verdict.find("Filter"), std::string::npos) << verdict;
}

// Mended: a forced re-check of spam that an earlier check tagged finds that tag, whose
// placeholder another detector filled, and does not tag the message twice.
TEST_F(SettingsAndWorker, AForcedRecheckDoesNotTagAPlaceholderTagTwice) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "Qt's widget threads are not built for ThreadSanitizer";
#endif
  env.writeUserIni(
      userIni("enabled=1\r\nspamid=[SPAM:$spamdetector]\r\n[blacklist]\r\nenabled=1\r\n"));
  writeFile(env.data(kBlacklistOn), "deals@promo.example\r\n");
  explorer = openExplorer();
  startWithWorker();
  EXPECT_EQ(judge("From: Deals <deals@promo.example>\r\nTo: me@home.example\r\nSubject: Offer\r\n"
                  "Message-ID: <1@promo.example>\r\n\r\nx\r\n"),
            "[SPAM:Blacklist] Offer | Blacklist-Entry deals@promo.example\r\n");
  // As an earlier check by another detector would have tagged it.
  auto inbox = f.folder(olFolderInbox)->Items();
  ASSERT_EQ(inbox->Count(), 1);
  auto mail = inbox->Item(1);
  mail->SetSubject("[SPAM:Language] Offer");
  mail->Save();
  f.pump();
  select(*explorer, {mail});
  click(menuItem(*explorer->bars(), cmdCheckMessage));
  runWorker();
  auto checked = f.folder(olFolderInbox)->Items()->Item(1);
  EXPECT_EQ(checked->Subject(), "[SPAM:Language] Offer");
  EXPECT_EQ(checked->UserProperties()->Find(kPropSpamReason)->Value().toString(),
            "Blacklist-Entry deals@promo.example\r\nBlacklist-Entry deals@promo.example\r\n")
      << "checked again";
}

// The KOI8-R letter, judged ham, through Consider as Spam (the worker tags it and moves it into
// Spam) and This is not Spam (the tag comes off, the letter goes back): the store keeps its
// subject's own letters throughout; `ansi` is the subject as the add-in reads it.
void SettingsAndWorker::considerAsSpamAndBack(const std::string& ansi) {
  env.writeUserIni(
      userIni("enabled=1\r\nmovetofolder=1\r\nspamid=[SPAM:$spamdetector]\r\n"
              "[yesno]\r\n104=6\r\n108=6\r\n"));
  auto spamFolder = addFolder("Spam");
  explorer = openExplorer();
  startWithWorker();
  // "Фотографии из поездки" (photos from the trip), in KOI8-R in the mail.
  const std::string subject =
      "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD1\x84\xD0\xB8\xD0\xB8 "
      "\xD0\xB8\xD0\xB7 \xD0\xBF\xD0\xBE\xD0\xB5\xD0\xB7\xD0\xB4\xD0\xBA\xD0\xB8";
  const std::string sample =
      readFile(std::string(VEL_TEST_SOURCE_DIR) + "/../samples/14-letter-koi8r.eml");
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(judge(sample), ansi + " | ") << "ham, as the add-in reads it";
  auto stored = [this](const std::shared_ptr<OutlookItem>& item) {
    auto& store = f.host().store();
    return store.summary(store.itemByEntryId(item->EntryID())->id)->subject;
  };
  auto inbox = f.folder(olFolderInbox);
  ASSERT_EQ(inbox->Items()->Count(), 1);
  EXPECT_EQ(stored(inbox->Items()->Item(1)), subject);

  select(*explorer, {inbox->Items()->Item(1)});
  click(menuItem(*explorer->bars(), cmdConsiderSpam));
  runWorker();
  ASSERT_EQ(spamFolder->Items()->Count(), 1);
  auto tagged = spamFolder->Items()->Item(1);
  EXPECT_EQ(tagged->Subject(), "[SPAM:USER] " + ansi);
  EXPECT_EQ(stored(tagged), "[SPAM:USER] " + subject);

  auto view = openExplorer(folderIdOf(spamFolder));
  select(*view, {tagged});
  click(menuItem(*view->bars(), cmdNotSpam));
  ASSERT_EQ(inbox->Items()->Count(), 1);
  auto back = inbox->Items()->Item(1);
  EXPECT_EQ(back->Subject(), ansi);
  EXPECT_EQ(stored(back), subject);
}

// Mended: a subject the code page cannot hold keeps its own letters when the worker tags it
// as spam the user marked, and when This is not Spam takes the tag off and moves it back.
TEST_F(SettingsAndWorker, ASubjectKeepsItsLettersThroughConsiderAsSpamAndBack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "Qt's widget threads are not built for ThreadSanitizer";
#endif
  considerAsSpamAndBack("?????????? ?? ???????");
}

// A Russian user's host (code page 1251): the add-in reads and writes the subject in Cyrillic.
class SettingsAndWorkerCyrillic : public SettingsAndWorker {
 protected:
  SettingsAndWorkerCyrillic() : SettingsAndWorker(1251) {}
};

TEST_F(SettingsAndWorkerCyrillic, TheSubjectReadsInCyrillicThroughConsiderAsSpamAndBack) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "Qt's widget threads are not built for ThreadSanitizer";
#endif
  considerAsSpamAndBack(
      "\xD4\xEE\xF2\xEE\xE3\xF0\xE0\xF4\xE8\xE8 \xE8\xE7 "
      "\xEF\xEE\xE5\xE7\xE4\xEA\xE8");
}
