/*
 * Tests the add-in's life cycle the way the host drives it. Each test gets a fresh data folder
 * from env, a host fixture, a fake worker link and a fake UI, and calls start() to connect and
 * start the plugin. It then pumps host events and checks what the fake worker and UI recorded.
 * Explorers opened before start() are seen as windows that exist at connection. TearDown has a
 * fixed order: disconnect if still connected, join the watchdogs, free the plugin, stop the BLAST
 * thread, clear the folder application, then uninitialize MAPI.
 */
#include "addin/velmorantplugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "addin/addintestutil.h"
#include "core/engines/blastprocessor.h"
#include "core/engines/wblist.h"
#include "core/mail/outlookfolders.h"
#include "mailhost/api/mapi.h"
#include "mailhost/app/hostfixture.h"

using namespace mailhost;
using vel::TVelmorantPlugin;
using vel::test::readFile;
using vel::test::writeFile;

namespace {

// Records what the add-in leaves to its windows' part.
struct FakeUiState {
  // How often the plugin ran its first-start UI.
  int firstStarts = 0;
  // The plugin's watcher count at that moment, which shows whether the first start ran before or
  // after the watchers existed.
  std::size_t watchersAtFirstStart = 0;
  // How many explorers had their controls installed.
  int explorerControls = 0;
};

class FakeUi final : public vel::TAddinUi {
 public:
  // Holds a reference to the fixture's pointer, not a copy. The pointer is still empty while the
  // plugin's constructor runs, and it is read only when a callback comes in.
  FakeUi(FakeUiState& s, std::shared_ptr<TVelmorantPlugin>& plugin) : m_s(s), m_plugin(plugin) {}
  void RunFirstStart(const std::shared_ptr<Application>& app) override {
    EXPECT_TRUE(app);
    ++m_s.firstStarts;
    m_s.watchersAtFirstStart = m_plugin ? m_plugin->WatcherCount() : 0;
  }
  void InstallExplorerControls(TVelmorantPlugin&, vel::TAddinExplorer&) override {
    ++m_s.explorerControls;
  }

 private:
  FakeUiState& m_s;
  std::shared_ptr<TVelmorantPlugin>& m_plugin;
};

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override { MAPIInitialize(); }
  // Disconnects only when a test left the plugin connected, so nothing is disconnected twice.
  // Watchdogs are joined before the plugin is freed, so no watchdog thread calls the terminator
  // after the fixture is gone.
  void TearDown() override {
    if (plugin && connected) {
      CustomArray custom;
      plugin->OnDisconnection(ext_dm_UserClosed, custom);
    }
    if (plugin) plugin->JoinWatchdogs();
    plugin.reset();
    vel::StopBlastThread(5000);
    vel::SetOutlookAPP4folders(nullptr);
    MAPIUninitialize();
  }

  std::shared_ptr<Explorer> openExplorer() {
    // The pump delivers the host's NewExplorer event before the test goes on.
    auto e = f.app()->Explorers()->Add(f.folder(olFolderInbox));
    f.pump();
    return e;
  }

  // Creates, connects and starts the add-in as the host does.
  void start() {
    // The UI is given the very pointer this statement assigns; it is already set by the time
    // OnConnection calls back into the UI.
    plugin = std::make_shared<TVelmorantPlugin>(std::make_unique<vel::test::FakeWorkerLink>(worker),
                                                std::make_unique<FakeUi>(ui, plugin));
    // The terminator records exit codes instead of ending the test process.
    plugin->SetTerminator([this](int code) {
      std::lock_guard lock(killsMutex);  // watchdogs call from threads of their own
      kills.push_back(code);
    });
    CustomArray custom;
    // The ASSERT returns from start() on failure before connected is set, so TearDown does not
    // disconnect a plugin that never connected.
    ASSERT_EQ(plugin->OnConnection(f.app(), ext_cm_Startup, nullptr, custom), S_OK);
    connected = true;
    ASSERT_EQ(plugin->OnStartupComplete(custom), S_OK);
    // Delivers events queued during start-up, such as a NewExplorer raised before the connection.
    f.pump();
  }

  // Runs the host's shutdown order: OnBeginShutdown, then OnDisconnection. Joining the watchdogs
  // afterwards makes the recorded kills final before a test checks them.
  void disconnect(int mode) {
    CustomArray custom;
    plugin->OnBeginShutdown(custom);
    plugin->OnDisconnection(mode, custom);
    connected = false;
    plugin->JoinWatchdogs();
  }

  // Save raises the folder's ItemAdd, and the pump delivers it to the plugin's watcher. The
  // subject repeats the class so a failing case can be traced.
  std::shared_ptr<OutlookItem> newItem(std::shared_ptr<MAPIFolder> folder, const std::string& cls) {
    auto item = folder->Items()->Add(olMailItem);
    item->SetMessageClass(cls);
    item->SetSubject(cls);
    item->Save();
    f.pump();
    return item;
  }

  // The store id that f.deliver files a raw message into.
  std::int64_t folderId(OlDefaultFolders kind) { return f.host().defaultFolderId(kind); }

  vel::test::AddinEnvironment env;
  HostFixture f;
  // Declared before plugin, so both worker and ui outlive the plugin, whose fake link and UI write
  // into them.
  vel::test::FakeWorkerState worker;
  FakeUiState ui;
  std::shared_ptr<TVelmorantPlugin> plugin;
  bool connected = false;
  // Guards kills, because the terminator may run on watchdog threads.
  std::mutex killsMutex;
  std::vector<int> kills;

  // The terminations asked for so far; clear empties the record.
  std::vector<int> killed(bool clear = false) {
    std::lock_guard lock(killsMutex);
    std::vector<int> seen = kills;
    if (clear) kills.clear();
    return seen;
  }
};

}  // namespace

// Each case starts from an empty data folder holding two lsf subfolders. Only the version-1 data
// loses lsf/food, and every case leaves version=2 in user.ini. A first run happens without
// user.ini or with version 0.
TEST_F(PluginTest, StartupOverDataVersions) {
  struct Case {
    const char* name;
    const char* userIni;  // nullptr: no user.ini
    bool lsfEmptied;
    bool firstRun;
  };
  const Case cases[] = {
      {"no user.ini", nullptr, false, true},
      {"version 1", "[drv]\r\nversion=1\r\n[usermain]\r\nx=1\r\n", true, false},
      {"version 2", "[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n", false, false},
      {"version 0", "[drv]\r\nversion=0\r\n", false, true},
      {"version 3", "[drv]\r\nversion=3\r\n[usermain]\r\n", false, false},
      {"key missing", "[usermain]\r\ntargetfolder=/x\r\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(env.data());
    // Cached folder paths would otherwise outlive the removed data folder.
    vel::ResetFolderCaches();
    if (c.userIni) env.writeUserIni(c.userIni);
    writeFile(env.data("lsf/food/a.txt"), "x");
    writeFile(env.data("lsf/rotten/b.txt"), "y");
    start();
    EXPECT_EQ(std::filesystem::exists(env.data("lsf/food")), !c.lsfEmptied);
    EXPECT_TRUE(std::filesystem::exists(env.data("lsf")));
    EXPECT_NE(readFile(env.data("user.ini")).find("version=2"), std::string::npos);
    EXPECT_EQ(plugin->FirstRun(), c.firstRun);
    EXPECT_EQ(ui.firstStarts, c.firstRun ? 1 : 0);
    if (c.firstRun) {
      // Checks that the first-start UI ran after the plugin's two standard watchers were created.
      EXPECT_EQ(ui.watchersAtFirstStart, 2u);  // shown after the watchers exist
    }
    EXPECT_EQ(worker.created, 1);
    EXPECT_TRUE(vel::BlastThread.load());
    // The BLAST thread exists after start-up but stays unstarted until the timer wakes it.
    EXPECT_FALSE(vel::BlastThread.load()->Started());
    EXPECT_TRUE(plugin->TimerRunning());
    EXPECT_EQ(plugin->WatcherCount(), 2u);
    disconnect(ext_dm_UserClosed);
    plugin.reset();
    // Resets the fakes so the next case counts from zero.
    worker = {};
    ui = {};
  }
}

// Entry 0 is empty, entry 1 names a missing folder and entry 2 names a real one. With the two
// standard watchers, the expected count is three, and the missing folder is logged once.
TEST_F(PluginTest, ExtraWatchersFoundOrNot) {
  auto inbox = f.folder(olFolderInbox);
  auto extra = inbox->Folders()->Add("Lists");
  // getfolderpathname below resolves the entry id through this application.
  vel::SetOutlookAPP4folders(f.app());
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n[extrawatchers]\r\ncount=3\r\n0=\r\n"
                   "1=/Personal Folders/Inbox/Missing\r\n2=" +
                   vel::getfolderpathname(vel::JoinFolderEntry(extra->EntryID(), extra->StoreID())) +
                   "\r\n");
  start();
  EXPECT_EQ(plugin->WatcherCount(), 3u);
  EXPECT_EQ(env.countLog("TVelmorantPlugin.CreateEventWatchers: folder \"/Personal Folders/Inbox/"
                         "Missing\" not found(1). Not monitored!"),
            1);
  auto item = f.addMail(extra, "into the extra folder");
  f.pump();
  ASSERT_EQ(worker.entries.size(), 1u);
  // Keys are the entry id and store id joined by "//". The stamp -1 marks new mail that falls due
  // after the check delay.
  EXPECT_EQ(worker.entries[0].first, item->EntryID() + "//" + extra->StoreID());
  EXPECT_EQ(worker.entries[0].second, -1);
}

// The class test treats IPM.Note case-insensitively. Subclasses such as IPM.Note.SMIME and other
// classes are not queued; each of them is logged once.
TEST_F(PluginTest, ItemAddHandsOnPlainMailOnly) {
  start();
  struct Case {
    const char* cls;
    bool queued;
  };
  const Case cases[] = {{"IPM.Note", true},
                        {"ipm.note", true},
                        {"IPM.Note.SMIME", false},
                        {"IPM.Schedule.Meeting.Request", false},
                        {"IPM.Post", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    worker.entries.clear();
    auto item = newItem(f.folder(olFolderInbox), c.cls);
    if (c.queued) {
      ASSERT_EQ(worker.entries.size(), 1u);
      EXPECT_EQ(worker.entries[0].first, item->EntryID() + "//" + item->Parent()->StoreID());
    } else {
      EXPECT_TRUE(worker.entries.empty());
      EXPECT_EQ(env.countLog(std::string("TVelmorantPlugin.ItemIsClassIpmNote unhandled message class=") +
                             c.cls + " OK"),
                1);
    }
  }
  // A prefixed key is due at once.
  worker.entries.clear();
  auto item = newItem(f.folder(olFolderSentMail), "IPM.Note");
  // Called directly: the key gets a "+" prefix and stamp 1, so it is due at once.
  plugin->ItemAdder(item, "+");
  ASSERT_EQ(worker.entries.size(), 1u);
  EXPECT_EQ(worker.entries[0].first.substr(0, 1), "+");
  EXPECT_EQ(worker.entries[0].second, 1);
}

TEST_F(PluginTest, SentMailWhitelistsItsRecipients) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n");
  writeFile(env.data("lists.wbd"), "old@friend.org|45000\r\n");
  writeFile(env.data("blacklist.on"), "b@y.net\r\nspam@z.com\r\n");
  openExplorer();  // the explorer's set-up reads doautowhitesend
  start();
  f.deliver(
      "From: me@home.org\r\nTo: \"Ann\" <A@X.com>, b@y.net\r\nCc: a@x.COM\r\n"
      "Subject: hello\r\n\r\nbody\r\n",
      folderId(olFolderSentMail));
  f.pump();
  std::vector<std::pair<std::string, int>> expected = {{"a@x.com", 5}, {"b@y.net", 5}};
  EXPECT_EQ(worker.whiteBlack, expected);
  const std::string wbd = readFile(env.data("lists.wbd"));
  EXPECT_NE(wbd.find("old@friend.org|45000"), std::string::npos);
  EXPECT_NE(wbd.find("a@x.com|"), std::string::npos);
  EXPECT_NE(wbd.find("b@y.net|"), std::string::npos);
  EXPECT_EQ(readFile(env.data("blacklist.on")), "spam@z.com\r\n");
  // Mail filed in Sent Mail is never queued for a check.
  EXPECT_TRUE(worker.entries.empty());  // sent mail is not checked
  EXPECT_EQ(ui.explorerControls, 1);
}

TEST_F(PluginTest, SentMailIsIgnoredWhenAutoWhiteOnSendIsOff) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n[whitelist]\r\ndoautowhitesend=0\r\n");
  writeFile(env.data("lists.wbd"), "");
  openExplorer();
  start();
  f.deliver("From: me@home.org\r\nTo: a@x.com\r\nSubject: s\r\n\r\nb\r\n", folderId(olFolderSentMail));
  f.pump();
  // With the switch off, neither the worker nor lists.wbd sees the recipient.
  EXPECT_TRUE(worker.whiteBlack.empty());
  EXPECT_EQ(readFile(env.data("lists.wbd")), "");
}

// Each 1000 of fixture time is one tick. After 6000 the counter is at 6 and nothing has woken. The
// seventh tick resumes the worker, starts the BLAST thread and resets the counter to 0. Another
// 7000 resumes the worker a second time.
TEST_F(PluginTest, TimerWakesTheThreadsOnEverySeventhTick) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n");
  start();
  EXPECT_EQ(plugin->TimerTag(), 0);
  f.advance(6000);
  EXPECT_EQ(worker.resumed, 0);
  EXPECT_FALSE(vel::BlastThread.load()->Started());
  EXPECT_EQ(plugin->TickCount(), 6);
  f.advance(1000);
  EXPECT_EQ(worker.resumed, 1);
  EXPECT_TRUE(vel::BlastThread.load()->Started());
  EXPECT_EQ(plugin->TickCount(), 0);
  f.advance(7000);
  EXPECT_EQ(worker.resumed, 2);
  EXPECT_EQ(worker.painted, 0);  // disolcaption missing: no caption painting
}

// With disolcaption=0 the timer runs with tag 1 and paints the caption on every tick, so 3000
// gives 3 paints.
TEST_F(PluginTest, CaptionIsPaintedEverySecondWithDisolcaptionZero) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n[extraoption]\r\ndisolcaption=0\r\n");
  start();
  EXPECT_EQ(plugin->TimerTag(), 1);
  f.advance(3000);
  EXPECT_EQ(worker.painted, 3);
}

// Every path stops the worker, frees the BLAST thread, stops the timer and removes the watchers.
// With rudeprocesskill=1 the terminator is never called. Without it, user disconnect asks 0 kills,
// host shutdown 1, closing the last explorer 1, the quit sequence 2, and an open message window
// keeps it at 0.
TEST_F(PluginTest, ShutdownPathsAndTheWatchdog) {
  enum Path { UserDisconnect, HostShutdown, QuitSequence, LastExplorerClosed,
              LastExplorerClosedInspectorOpen };
  struct Case {
    const char* name;
    Path path;
    bool rude;
    int kills;
  };
  const Case cases[] = {
      {"user disconnect", UserDisconnect, false, 0},
      {"user disconnect, rude", UserDisconnect, true, 0},
      {"host shutdown", HostShutdown, false, 1},
      {"host shutdown, rude", HostShutdown, true, 0},
      // The close of the last explorer shuts down, OnDisconnection runs it again.
      {"quit sequence", QuitSequence, false, 2},
      {"quit sequence, rude", QuitSequence, true, 0},
      {"last explorer closed", LastExplorerClosed, false, 1},
      {"last explorer closed, rude", LastExplorerClosed, true, 0},
      {"explorer closed, message window open", LastExplorerClosedInspectorOpen, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.writeUserIni(std::string("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n[extraoption]\r\n") +
                     "rudeprocesskill=" + (c.rude ? "1" : "0") + "\r\n");
    auto explorer = openExplorer();
    start();
    EXPECT_TRUE(plugin->ExplorerSeen());
    EXPECT_EQ(plugin->ExplorerCount(), 1);
    std::shared_ptr<Inspector> inspector;
    switch (c.path) {
      case UserDisconnect:
        disconnect(ext_dm_UserClosed);
        break;
      case HostShutdown:
        disconnect(ext_dm_HostShutdown);
        break;
      case QuitSequence:
        explorer->Close();
        f.pump();
        disconnect(ext_dm_HostShutdown);
        break;
      case LastExplorerClosed:
        explorer->Close();
        f.pump();
        plugin->JoinWatchdogs();
        break;
      case LastExplorerClosedInspectorOpen: {
        auto mail = f.addMail(f.folder(olFolderInbox), "still open");
        mail->Display();
        f.pump();
        // Drops the entry queued for the displayed mail, so the check below sees only mail added
        // after shutdown.
        worker.entries.clear();
        explorer->Close();
        f.pump();
        plugin->JoinWatchdogs();
        connected = false;
        break;
      }
    }
    EXPECT_EQ(worker.stopped, 1);
    EXPECT_FALSE(vel::BlastThread.load());
    EXPECT_FALSE(plugin->TimerRunning());
    EXPECT_FALSE(plugin->WatchersExist());
    EXPECT_EQ(static_cast<int>(killed().size()), c.kills);
    // Nothing reaches the add-in any more.
    f.addMail(f.folder(olFolderInbox), "after shutdown");
    f.pump();
    EXPECT_TRUE(worker.entries.empty());
    if (c.path == LastExplorerClosedInspectorOpen) {
      // The message window stays open after the add-in shut down.
      EXPECT_EQ(f.app()->Inspectors()->Count(), 1);
    }
    while (f.app()->Inspectors()->Count() > 0) f.app()->Inspectors()->Item(1)->Close(olDiscard);
    while (f.app()->Explorers()->Count() > 0) f.app()->Explorers()->Item(1)->Close();
    f.pump();
    plugin.reset();
    connected = false;
    worker = {};
    killed(true);
  }
}

// With no worker running, closing the only explorer lowers the count but leaves the timer running
// and asks for no kill.
TEST_F(PluginTest, ClosingAnExplorerWithoutWorkerKeepsTheAddinRunning) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n");
  auto explorer = openExplorer();
  start();
  worker.exists = false;  // the worker ended by itself
  explorer->Close();
  f.pump();
  EXPECT_EQ(plugin->ExplorerCount(), 0);
  EXPECT_TRUE(plugin->TimerRunning());
  EXPECT_TRUE(killed().empty());
}

// The worker's list holds the data files while the add-in appends a sent-mail recipient. Its save
// at the end of the scope must keep that entry and write its own candidate into lists.wbc.
TEST_F(PluginTest, AutoWhiteEntriesSurviveTheWorkersRewriteOfTheListFiles) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n");
  writeFile(env.data("lists.wbd"), "");
  writeFile(env.data("whitelist.on"), "");
  openExplorer();
  start();
  {
    // The worker's white list holds the data files while the sent mail arrives.
    vel::TWBList workerList(env.data("whitelist.on"), "", "", env.data("lists"), true, 2, 90);
    f.deliver("From: me@home.org\r\nTo: friend@pals.org\r\nSubject: s\r\n\r\nb\r\n",
              folderId(olFolderSentMail));
    f.pump();
    ASSERT_NE(readFile(env.data("lists.wbd")).find("friend@pals.org|"), std::string::npos);
    workerList.AddAutoWhiteCandidate("seen@once.org");
  }  // saved here
  EXPECT_NE(readFile(env.data("lists.wbd")).find("friend@pals.org|"), std::string::npos);
  EXPECT_NE(readFile(env.data("lists.wbc")).find("seen@once.org"), std::string::npos);
}

TEST_F(PluginTest, AWindowOpenAtConnectionIsWrappedOnce) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n");
  // The host opens its main window before it loads the add-ins; the NewExplorer event of that
  // window is still queued when the add-in connects.
  auto explorer = f.app()->Explorers()->Add(f.folder(olFolderInbox));
  start();  // pumps the queued event
  EXPECT_EQ(plugin->ExplorerCount(), 1);
  explorer->Close();
  f.pump();
  EXPECT_EQ(worker.stopped, 1);  // the close of the only window shut the add-in down
}

// After the disconnect, new mail, a new explorer and a closed explorer change nothing: no entry is
// queued and the explorer count stays at 1. Application() is empty.
TEST_F(PluginTest, AfterAUserDisconnectNoEventReachesTheAddin) {
  env.writeUserIni("[drv]\r\nversion=2\r\n[usermain]\r\nx=1\r\n");
  auto explorer = openExplorer();
  start();
  disconnect(ext_dm_UserClosed);
  worker.exists = true;  // even with a worker, nothing may be queued or counted any more
  f.addMail(f.folder(olFolderInbox), "after the disconnect");
  f.app()->Explorers()->Add(f.folder(olFolderSentMail));
  f.pump();
  explorer->Close();
  f.pump();
  EXPECT_TRUE(worker.entries.empty());
  EXPECT_EQ(plugin->ExplorerCount(), 1);
  EXPECT_FALSE(plugin->Application());
  plugin.reset();  // freed: later events find no sink of it
  f.addMail(f.folder(olFolderInbox), "after the free");
  f.pump();
  // None of these events led to a kill request.
  EXPECT_TRUE(killed().empty());
}
