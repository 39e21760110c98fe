/*
 * Tests HostRunner and AddinLoader against a real test add-in library, which records every call it
 * receives in a log read through its exported TestAddinLog function. Each test registers that
 * library in a registry under the fixture's profile folder and notes the current log length, so
 * newLog returns only what that test caused. The expected logs spell out the start and quit
 * orders, how mail that arrived while no sink watched reaches ItemAdd, and what happens when the
 * user disconnects and reconnects the add-in.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "mailhost/app/addinloader.h"
#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/sqlitedb.h"

using namespace mailhost;

namespace {

std::vector<std::string> addinLog() {
  // If TestAddinLog is missing, the log comes back empty instead of failing.
  void* h = openLibrary(MAILHOST_TEST_ADDIN);
  auto fn = reinterpret_cast<std::vector<std::string> (*)()>(::dlsym(h, "TestAddinLog"));
  return fn ? fn() : std::vector<std::string>{};
}

// Formats an id the way the expected log lines write it: as decimal digits from std::to_string.
std::string hexId(DispId id) {
  return std::to_string(id);
}

// The ItemAdd lines of an add-in log.
std::vector<std::string> itemAdds(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  std::copy_if(log.begin(), log.end(), std::back_inserter(out),
               [](const std::string& l) { return l.rfind("ItemAdd", 0) == 0; });
  return out;
}

// A registry of its own per test, in the fixture's profile folder.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (f.profileDir() / "config").c_str(), 1);
    registry = std::make_unique<Registry>(Registry::defaultPath());
    ASSERT_EQ(registerLibrary(MAILHOST_TEST_ADDIN, true), S_OK);
    // The log lives in the library and keeps growing across tests in this process. Only the
    // entries after this mark belong to the current test.
    logStart = addinLog().size();
  }
  std::vector<std::string> newLog() {
    auto all = addinLog();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(logStart), all.end());
  }
  HostFixture f;
  std::unique_ptr<Registry> registry;
  std::size_t logStart = 0;
};

}  // namespace

TEST_F(RunnerTest, RegistrationWritesTheAddinKeys) {
  const std::string key = std::string(AddinLoader::kAddinsKey) + "\\MailhostTest.TestAddin";
  auto behavior = registry->value(key, "LoadBehavior");
  ASSERT_TRUE(behavior);
  // Registration writes LoadBehavior 3, the value the "as registered" case below loads at start.
  EXPECT_EQ(behavior->dword, 3u);
  AddinLoader loader(*registry);
  // ProgIDs are looked up regardless of case.
  Guid clsid = loader.clsidOf("mailhosttest.testaddin");
  EXPECT_FALSE(clsid.isNull());
  EXPECT_EQ(loader.libraryOf(clsid), MAILHOST_TEST_ADDIN);
  ASSERT_EQ(registerLibrary(MAILHOST_TEST_ADDIN, false), S_OK);
  EXPECT_FALSE(registry->keyExists(key));
  EXPECT_TRUE(AddinLoader(*registry).loadAll().empty());
}

TEST_F(RunnerTest, LoaderSkipsWhatItCannotLoad) {
  // Each case registers the add-in again first, then changes one registry value. LoadBehavior 2 is
  // skipped without any problem, while a missing or relative library path is skipped with a
  // problem noted.
  struct Case {
    const char* name;
    std::function<void(Registry&)> change;
    std::size_t loaded;
    bool problem;
  } cases[] = {
      {"as registered", [](Registry&) {}, 1, false},
      {"load behavior 2",
       [](Registry& r) {
         r.setDword(std::string(AddinLoader::kAddinsKey) + "\\MailhostTest.TestAddin",
                    "LoadBehavior", 2);
       },
       0, false},
      {"library gone",
       [](Registry& r) {
         AddinLoader l(r);
         r.setString(std::string(AddinLoader::kClassesRoot) + "\\CLSID\\" +
                         l.clsidOf("MailhostTest.TestAddin").toString() + "\\InprocServer32",
                     "", "/nonexistent/libnothing.so");
       },
       0, true},
      {"relative path",
       [](Registry& r) {
         AddinLoader l(r);
         r.setString(std::string(AddinLoader::kClassesRoot) + "\\CLSID\\" +
                         l.clsidOf("MailhostTest.TestAddin").toString() + "\\InprocServer32",
                     "", "libmailhost_testaddin.so");
       },
       0, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(registerLibrary(MAILHOST_TEST_ADDIN, true), S_OK);
    c.change(*registry);
    AddinLoader loader(*registry);
    EXPECT_EQ(loader.loadAll().size(), c.loaded) << c.name;
    EXPECT_EQ(!loader.problems().empty(), c.problem) << c.name;
  }
}

TEST_F(RunnerTest, StartAndQuitSequences) {
  HostRunner runner(f.hostPtr(), *registry, false);
  runner.start();
  ASSERT_EQ(runner.addins().size(), 1u) << (runner.problems().empty() ? "" : runner.problems()[0]);
  f.pump();
  f.deliver("Subject: first\r\n\r\nbody\r\n");
  f.pump();
  auto bars = f.host().activeExplorer()->bars();
  auto button = findControl(*bars, "Test button");
  ASSERT_TRUE(button);
  button->Execute();
  f.host().openExplorer(f.host().defaultFolderId(olFolderSentMail));
  f.pump();
  runner.quit();
  f.pump();
  f.deliver("Subject: after quit\r\n\r\n");
  f.pump();
  EXPECT_TRUE(f.terminations().empty()) << "tests never end the process";
  // The expected order runs as follows: connection, completion, Startup, the new mail's ItemAdd
  // before the application's NewMail, the button click and the second explorer. Then comes the
  // quit sequence, and nothing after it, not even the last delivery.
  std::vector<std::string> expected = {
      "OnConnection:1 explorers=1 mapi=1",
      "OnStartupComplete",
      "app:" + hexId(dispid::Startup),
      "ItemAdd:first",
      "app:" + hexId(dispid::NewMail),
      "Click",
      "explorers:" + hexId(dispid::NewExplorer),
      "app:" + hexId(dispid::Quit),
      "OnBeginShutdown",
      "OnDisconnection:0",
  };
  EXPECT_EQ(newLog(), expected);
  // Zero means that quit's MAPIUninitialize matched start's MAPIInitialize.
  EXPECT_EQ(MAPIInitializeCount(), 0) << "the UI thread's MAPI pair is balanced";
}

TEST_F(RunnerTest, UserDisconnectAtRunTime) {
  HostRunner runner(f.hostPtr(), *registry, false);
  runner.start();
  f.pump();
  // The name matches regardless of case. A second disconnect finds no connected add-in and returns
  // false.
  EXPECT_TRUE(runner.disconnect("MAILHOSTTEST.TESTADDIN"));
  EXPECT_FALSE(runner.disconnect("MailhostTest.TestAddin")) << "only once";
  f.deliver("Subject: unseen\r\n\r\n");
  f.pump();
  runner.quit();
  auto log = newLog();
  // The user's disconnection is the add-in's last call. quit skips unconnected add-ins, so there
  // is no OnBeginShutdown, and the later mail brings no ItemAdd.
  EXPECT_EQ(log.back(), "OnDisconnection:1");
  EXPECT_EQ(std::count(log.begin(), log.end(), "OnBeginShutdown"), 0);
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](auto& l) { return l.rfind("ItemAdd", 0) == 0; }), 0);
}

TEST_F(RunnerTest, QuitThroughTheObjectModelEndsTheProcess) {
  HostRunner runner(f.hostPtr(), *registry, true);
  runner.start();
  f.pump();
  f.app()->Quit();
  EXPECT_FALSE(runner.finished()) << "the quit runs on the UI loop, after the call";
  f.pump();
  EXPECT_TRUE(runner.finished());
  EXPECT_EQ(f.terminations(), std::vector<int>{0});
}

TEST_F(RunnerTest, UserReconnectsAnAddinAndItStartsAgain) {
  HostRunner runner(f.hostPtr(), *registry, false);
  runner.start();
  f.pump();
  auto listed = runner.registered();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].friendlyName, "Mailhost test add-in");
  EXPECT_EQ(listed[0].path, MAILHOST_TEST_ADDIN);
  EXPECT_EQ(listed[0].loadBehavior, AddinLoader::kLoadAtStartup);
  EXPECT_FALSE(runner.connect("MailhostTest.TestAddin")) << "connected already";

  EXPECT_TRUE(runner.disconnect("MailhostTest.TestAddin"));
  runner.setLoadAtStartup("MailhostTest.TestAddin", false);
  EXPECT_EQ(runner.registered()[0].loadBehavior, AddinLoader::kNotLoaded);
  // The control list is taken before reconnecting, so the count below shows that the reconnected
  // add-in added back exactly one button.
  auto standard = f.host().activeExplorer()->bars()->list()[1]->controls();
  EXPECT_FALSE(findControl(*f.host().activeExplorer()->bars(), "Test button"))
      << "the add-in takes its button away";
  EXPECT_TRUE(runner.connect("mailhosttest.testaddin"));
  EXPECT_TRUE(runner.isConnected("MailhostTest.TestAddin"));
  f.deliver("Subject: seen again\r\n\r\n");
  f.pump();
  EXPECT_EQ(standard->Count(), 2) << "the host's New and one test button";
  EXPECT_FALSE(runner.connect("Nobody.Registered"));
  EXPECT_FALSE(runner.problems().empty());
  runner.quit();
  auto log = newLog();
  // The last eight entries run as follows: the user's disconnection, then the fresh object's
  // connection and completion, the mail it saw, and the quit sequence.
  std::vector<std::string> tail(log.end() - 8, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "OnDisconnection:1", "OnConnection:0 explorers=1 mapi=1", "OnStartupComplete",
                      "ItemAdd:seen again", "app:" + hexId(dispid::NewMail),
                      "app:" + hexId(dispid::Quit), "OnBeginShutdown", "OnDisconnection:0"}));
}

// New mail that no sink has had yet (none was advised, or the mark could not be cleared)
// reaches the sinks at the next start after Startup, oldest first, and only once; a folder
// that no sink watches keeps its marks.
TEST_F(RunnerTest, MailNotYetAnnouncedReachesTheSinksOnceAtTheNextStart) {
  const std::int64_t inbox = f.host().defaultFolderId(olFolderInbox);
  const std::int64_t drafts = f.host().defaultFolderId(olFolderDrafts);
  f.deliver("Subject: first\r\n\r\n");
  f.deliver("Subject: draft\r\n\r\n", drafts);
  f.deliver("Subject: second\r\n\r\n");
  f.pump();
  {
    // The block destroys the runner before the restart below.
    HostRunner runner(f.hostPtr(), *registry, false);
    runner.start();
    f.deliver("Subject: during start\r\n\r\n");  // its own event comes after the start's
    f.pump();
    f.deliver("Subject: seen\r\n\r\n");
    f.pump();
    f.deliver("Subject: mark not cleared\r\n\r\n");
    // While the disk seems full, this mail's announcement mark cannot be cleared, so the mail is
    // handed out again at the next start.
    SimulateFullDisk(true);
    f.pump();
    SimulateFullDisk(false);
    runner.quit();
  }
  auto log = newLog();
  const auto startup = std::find(log.begin(), log.end(), "app:" + hexId(dispid::Startup));
  ASSERT_NE(startup, log.end());
  EXPECT_EQ(itemAdds(std::vector<std::string>(startup, log.end())),
            (std::vector<std::string>{"ItemAdd:first", "ItemAdd:second", "ItemAdd:during start",
                                      "ItemAdd:seen", "ItemAdd:mark not cleared"}));
  // ItemAdd comes only after Startup, even for mail delivered before the start.
  EXPECT_EQ(itemAdds(log).size(), 5u) << "nothing before Startup";
  // No sink watches Drafts, so its mail keeps its mark.
  EXPECT_EQ(f.host().store().unannouncedItems({drafts}).size(), 1u);

  // The host is reopened, and the log mark is reset because the library's log kept growing.
  f.restart();
  logStart = addinLog().size();
  HostRunner again(f.hostPtr(), *registry, false);
  again.start();
  f.pump();
  again.quit();
  // Only the mail whose mark could not be cleared arrives again.
  EXPECT_EQ(itemAdds(newLog()), std::vector<std::string>{"ItemAdd:mark not cleared"});
  EXPECT_TRUE(f.host().store().unannouncedItems({inbox}).empty());
  EXPECT_EQ(f.host().store().unannouncedItems({drafts}).size(), 1u);
}

TEST_F(RunnerTest, AnAddinConnectedLaterHearsOfTheMailThatCameMeanwhile) {
  HostRunner runner(f.hostPtr(), *registry, false);
  runner.start();
  f.pump();
  ASSERT_TRUE(runner.disconnect("MailhostTest.TestAddin"));
  f.deliver("Subject: while away\r\n\r\n");
  f.pump();
  // After the reconnection and a pump, the add-in gets ItemAdd once for the mail delivered while
  // it was disconnected.
  ASSERT_TRUE(runner.connect("MailhostTest.TestAddin"));
  f.pump();
  runner.quit();
  EXPECT_EQ(itemAdds(newLog()), std::vector<std::string>{"ItemAdd:while away"});
}
