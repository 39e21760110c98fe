// End to end: the real `mailhost` program loads the real velmorant.so by its registration.
// Links no add-in code: everything runs in the child processes (the tests read the profile's
// store only after the host has ended).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "addin/e2e/e2etestutil.h"
#include "mailhost/store/messagestore.h"
#include "mailhost/store/sqlitedb.h"

namespace fs = std::filesystem;

namespace {

using e2e::readFile;
using e2e::writeFile;

std::string quote(const std::string& s) {
  return "'" + s + "'";
}
// A word of a host script.
std::string word(const fs::path& p) {
  return "\"" + p.string() + "\"";
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vel-e2e-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    dir = tmpl;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    data = dir / "data" / "velmorant ol";
    profile = dir / "profile";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Runs the mail host with the arguments; the exit code.
  int mailhost(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " " + quote(MAILHOST_PROGRAM) + " --profile " + quote(profile.string()) +
                            " " + args + " >" + quote((dir / "out.txt").string()) + " 2>" +
                            quote((dir / "err.txt").string());
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // env: assignments put before the program ("NAME=value ...").
  int runScript(const std::string& script, const std::string& env = "") {
    writeFile(dir / "script.txt", script);
    return mailhost("run --script " + quote((dir / "script.txt").string()), env);
  }
  std::string err() { return readFile(dir / "err.txt"); }

  fs::path dir, data, profile;
};

const char* kSpam =
    "From: Super Deals <deals@bulkmail-promo.example>\r\nTo: pat@home.example\r\n"
    "Subject: Your exclusive weekend coupon\r\nMessage-ID: <c1@bulkmail-promo.example>\r\n"
    "\r\nSave 70% this weekend only.\r\n";
const char* kHam =
    "From: Alice <alice@northwind-labs.example>\r\nTo: pat@home.example\r\n"
    "Subject: Agenda\r\nMessage-ID: <a1@northwind-labs.example>\r\n\r\nSee you Thursday.\r\n";

}  // namespace

TEST_F(EndToEnd, MailhostLoadsTheAddinByItsRegistrationAndStopsCleanly) {
  writeFile(data / "user.ini", "[drv]\r\nversion=2\r\n[usermain]\r\nenabled=1\r\n");
  writeFile(dir / "spam.eml", kSpam);
  writeFile(dir / "ham.eml", kHam);
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();

  // New mail reaches the worker's queue; the quit stops the worker before it is due, so the
  // keys stay in pending.ent for the next start; the host ends with exit code 0 (no watchdog
  // is needed for that).
  ASSERT_EQ(runScript("deliver " + word(dir / "spam.eml") + "\ndeliver " + word(dir / "ham.eml") +
                      "\nquit\n"),
            0)
      << err();
  EXPECT_EQ(err().find("add-in:"), std::string::npos) << err();
  const std::string pending = readFile(data / "pending.ent");
  EXPECT_EQ(std::count(pending.begin(), pending.end(), '\n'), 2) << pending;
  EXPECT_NE(pending.find("//"), std::string::npos) << pending;

  // Unregistered: the host starts without the add-in and nothing is queued.
  ASSERT_EQ(mailhost("unregsvr " + quote(VELMORANT_MODULE)), 0) << err();
  fs::remove(data / "pending.ent");
  ASSERT_EQ(runScript("deliver " + word(dir / "spam.eml") + "\nquit\n"), 0) << err();
  EXPECT_FALSE(fs::exists(data / "pending.ent"));
}

TEST_F(EndToEnd, DeliveredSpamEndsInTheSpamFolderAndHamStays) {
  writeFile(data / "user.ini",
            "[drv]\r\nversion=2\r\n[usermain]\r\nenabled=1\r\nmovetofolder=1\r\n"
            "targetfolder=/Personal Folders/Spam\r\n[blacklist]\r\nenabled=1\r\n"
            "[whitelist]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=0\r\nrudeprocesskill=1\r\n");
  writeFile(data / "blacklist.on", "deals@bulkmail-promo.example\r\n");
  writeFile(data / "whitelist.on", "alice@northwind-labs.example\r\n");
  writeFile(dir / "spam.eml", kSpam);
  writeFile(dir / "ham.eml", kHam);
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  // The ham stays first in the Inbox; the spam leaves it once it is checked.
  ASSERT_EQ(runScript("deliver " + word(dir / "ham.eml") + "\ndeliver " + word(dir / "spam.eml") +
                      "\nwait-count \"/Personal Folders/Inbox\" 1 60000\n"
                      "wait-userprop \"/Personal Folders/Inbox\" 1 velmorant-processed 20000\n"
                      "dump\nquit\n"),
            0)
      << err();
  const std::string out = readFile(dir / "out.txt");
  const auto spamFolder = out.find("folder /Personal Folders/Spam items=1");
  ASSERT_NE(spamFolder, std::string::npos) << out;
  EXPECT_NE(out.find("Your exclusive weekend coupon", spamFolder), std::string::npos) << out;
  const auto inbox = out.find("folder /Personal Folders/Inbox items=1");
  ASSERT_NE(inbox, std::string::npos) << out;
  const auto agenda = out.find("\"Agenda\"", inbox);
  ASSERT_NE(agenda, std::string::npos) << out;
  EXPECT_LT(agenda, out.find("folder ", inbox + 1)) << out;
}

// ---------------------------------------------------------------- kills and restarts

// Lines of a file (0 when it is missing).
int lineCount(const fs::path& p) {
  const std::string text = readFile(p);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The mail host running a script in the background, killed by the test.
class HostProcess {
 public:
  HostProcess(const fs::path& profile, const fs::path& script, const fs::path& out) {
    const std::string program = MAILHOST_PROGRAM;
    std::vector<std::string> args = {program, "--profile", profile.string(),
                                     "run",   "--script",  script.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~HostProcess() {
    if (m_pid > 0) kill();
  }
  bool started() const { return m_pid > 0; }
  // SIGKILL, then the exit status is collected.
  void kill() {
    ::kill(m_pid, SIGKILL);
    wait();
  }
  // Waits for the end; the exit code (-1 when killed).
  int wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool running() {
    int status = 0;
    return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
  }

 private:
  pid_t m_pid = -1;
};

// Sums key Key of section [Section] over the monthly statistics files.
int64_t statistic(const fs::path& data, const std::string& section, const std::string& key) {
  int64_t sum = 0;
  for (const auto& f : fs::directory_iterator(data / "statistics")) {
    if (!f.is_regular_file() || f.path().filename().string()[0] != '2') continue;
    std::istringstream in(readFile(f.path()));
    std::string line, current;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 1 && line.front() == '[' && line.back() == ']')
        current = line.substr(1, line.size() - 2);
      else if (current == section && line.rfind(key + "=", 0) == 0)
        sum += std::stoll(line.substr(key.size() + 1));
    }
  }
  return sum;
}

struct DumpedItem {
  std::string folder, subject;
  std::map<std::string, std::string> user;  // user properties, as the dump quotes them
};

// The items of a `mailhost dump`.
std::vector<DumpedItem> parseDump(const std::string& text) {
  std::vector<DumpedItem> items;
  std::istringstream in(text);
  std::string line, folder;
  while (std::getline(in, line)) {
    if (line.rfind("folder ", 0) == 0) {
      folder = line.substr(7, line.rfind(" items=") - 7);
    } else if (line.rfind("  item ", 0) == 0) {
      items.push_back(DumpedItem{folder, {}, {}});
    } else if (!items.empty() && line.rfind("    user \"", 0) == 0) {
      const auto close = line.find("\" = \"");
      items.back().user[line.substr(10, close - 10)] =
          line.substr(close + 5, line.size() - close - 6);
    } else if (const auto at = line.find(" Subject = \"");
               !items.empty() && at != std::string::npos) {
      items.back().subject = line.substr(at + 12, line.size() - at - 13);
    }
  }
  return items;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The mail host is killed while keys wait, and again and again while the worker checks;
// after the last start every message is judged exactly once and counted once.
TEST_F(EndToEnd, AfterKillsAtAnyPointEveryMessageIsJudgedAndCountedOnce) {
  constexpr int kMessages = 160;  // every second one from a blacklisted sender
  writeFile(data / "user.ini",
            "[drv]\r\nversion=2\r\n[usermain]\r\nenabled=1\r\nmovetofolder=1\r\n"
            "targetfolder=/Personal Folders/Spam\r\n[blacklist]\r\nenabled=1\r\n"
            "[scoring]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=0\r\nrudeprocesskill=1\r\n");
  writeFile(data / "blacklist.on", "*@bulk.example\r\n");
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  std::string deliveries;
  for (int i = 0; i < kMessages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "m%03d.eml", i);
    const std::string from = i % 2 ? "Deals <offer@bulk.example>" : "Alice <alice@home.example>";
    writeFile(dir / "mail" / name,
              "From: " + from + "\r\nTo: pat@home.example\r\nSubject: Message " +
                  std::to_string(i) + "\r\nMessage-ID: <m" + std::to_string(i) +
                  "@test.example>\r\n\r\nBody " + std::to_string(i) + ".\r\n");
    deliveries += "deliver " + word(dir / "mail" / name) + "\n";
  }
  const fs::path pending = data / "pending.ent";
  const fs::path log = dir / "host.txt";
  auto waitUntil = [](const std::function<bool()>& cond, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  std::mt19937 random(std::random_device{}());

  // 1. Killed once every key is queued, before the worker has started.
  writeFile(dir / "deliver.txt", deliveries + "wait 600000\n");
  {
    HostProcess host(profile, dir / "deliver.txt", log);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitUntil([&] { return lineCount(pending) >= kMessages; }, 600)) << readFile(log);
    host.kill();
  }
  EXPECT_EQ(lineCount(pending), kMessages) << "every key on disk";

  // 2. Killed while the worker checks: each time once it has taken some more keys, a few
  // milliseconds later, so the kill falls in a check or between two. (Each start costs
  // about 13 seconds: the add-in starts its worker on the 7th tick, the worker waits 6.)
  writeFile(dir / "wait.txt", "wait 600000\n");
  for (int left : {kMessages * 2 / 3, kMessages / 3}) {
    const int delayMs = std::uniform_int_distribution<int>(0, 30)(random);
    SCOPED_TRACE("killed below " + std::to_string(left) + " queued keys, " +
                 std::to_string(delayMs) + " ms later");
    HostProcess host(profile, dir / "wait.txt", log);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitUntil([&] { return lineCount(pending) <= left; }, 600)) << readFile(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    host.kill();
  }

  // 3. The last start finishes the work; the host quits as a user would.
  std::string finish = "wait-count \"/Personal Folders/Inbox\" " + std::to_string(kMessages / 2) +
                       " 120000\n" + "wait-count \"/Personal Folders/Spam\" " +
                       std::to_string(kMessages / 2) + " 120000\n";
  for (int i = 1; i <= kMessages / 2; ++i)
    finish += "wait-userprop \"/Personal Folders/Inbox\" " + std::to_string(i) +
              " velmorant-spamreason 60000\n";
  writeFile(dir / "finish.txt", finish + "quit\n");
  {
    HostProcess host(profile, dir / "finish.txt", log);
    ASSERT_TRUE(host.started());
    ASSERT_EQ(host.wait(), 0) << readFile(log);
  }

  ASSERT_EQ(mailhost("dump"), 0) << err();
  const auto items = parseDump(readFile(dir / "out.txt"));
  std::map<std::string, int> seen;
  for (const auto& item : items) {
    if (item.subject.find("Message ") == std::string::npos) continue;
    SCOPED_TRACE(item.folder + ": " + item.subject);
    const int n = std::stoi(item.subject.substr(item.subject.find("Message ") + 8));
    ++seen[item.subject];
    const bool spam = n % 2 == 1;
    EXPECT_EQ(item.folder, spam ? "/Personal Folders/Spam" : "/Personal Folders/Inbox");
    EXPECT_EQ(item.subject, (spam ? "**SPAM** Message " : "Message ") + std::to_string(n));
    EXPECT_FALSE(item.user.count("velmorant-processed") == 0 ||
                 item.user.at("velmorant-processed").empty());
    const std::string reason =
        item.user.count("velmorant-spamreason") ? item.user.at("velmorant-spamreason") : "";
    EXPECT_EQ(occurrences(reason, "Score points:"), 1) << "judged once: " << reason;
  }
  EXPECT_EQ(seen.size(), size_t(kMessages)) << "nothing missing";
  for (const auto& [subject, n] : seen) EXPECT_EQ(n, 1) << subject;
  EXPECT_EQ(statistic(data, "Messages", "Count"), kMessages);
  EXPECT_EQ(statistic(data, "Messages", "Spam"), kMessages / 2);
  EXPECT_EQ(lineCount(pending), 0);
}

// ---------------------------------------------------------------- mail the add-in missed

// Message n: from a blacklisted sender when n is odd.
std::string numberedMail(int n) {
  const std::string from = n % 2 ? "Deals <offer@bulk.example>" : "Alice <alice@home.example>";
  return "From: " + from + "\r\nTo: pat@home.example\r\nSubject: Message " + std::to_string(n) +
         "\r\nMessage-ID: <m" + std::to_string(n) + "@test.example>\r\n\r\nBody " +
         std::to_string(n) + ".\r\n";
}

fs::path numberedMailFile(const fs::path& dir, int n) {
  const fs::path file = dir / "mail" / ("m" + std::to_string(n) + ".eml");
  writeFile(file, numberedMail(n));
  return file;
}

constexpr const char* kSpamToFolderIni =
    "[drv]\r\nversion=2\r\n[usermain]\r\nenabled=1\r\nmovetofolder=1\r\n"
    "targetfolder=/Personal Folders/Spam\r\n[blacklist]\r\nenabled=1\r\n"
    "[scoring]\r\nenabled=1\r\n[extraoption]\r\ncheckdelay=0\r\nrudeprocesskill=1\r\n";

// Script lines that wait until messages 0 .. count-1 are judged (spam moved, reasons written).
std::string waitUntilJudged(int count) {
  const int ham = (count + 1) / 2;
  std::string lines = "wait-count \"/Personal Folders/Inbox\" " + std::to_string(ham) +
                      " 120000\nwait-count \"/Personal Folders/Spam\" " +
                      std::to_string(count / 2) + " 120000\n";
  for (int i = 1; i <= ham; ++i)
    lines += "wait-userprop \"/Personal Folders/Inbox\" " + std::to_string(i) +
             " velmorant-spamreason 60000\n";
  return lines;
}

// Every message 0 .. count-1 of the dump is in its folder, stamped and judged exactly once.
void expectEachJudgedOnce(const std::string& dump, int count) {
  std::map<int, int> seen;
  for (const auto& item : parseDump(dump)) {
    const auto at = item.subject.find("Message ");
    if (at == std::string::npos) continue;
    SCOPED_TRACE(item.folder + ": " + item.subject);
    const int n = std::stoi(item.subject.substr(at + 8));
    ++seen[n];
    const bool spam = n % 2 == 1;
    EXPECT_EQ(item.folder, spam ? "/Personal Folders/Spam" : "/Personal Folders/Inbox");
    EXPECT_EQ(item.subject, (spam ? "**SPAM** Message " : "Message ") + std::to_string(n));
    EXPECT_TRUE(item.user.count("velmorant-processed"));
    const std::string reason =
        item.user.count("velmorant-spamreason") ? item.user.at("velmorant-spamreason") : "";
    EXPECT_EQ(occurrences(reason, "Score points:"), 1) << "judged once: " << reason;
  }
  EXPECT_EQ(seen.size(), size_t(count)) << dump;
  for (const auto& [n, times] : seen) EXPECT_EQ(times, 1) << "Message " << n;
}

// Items of the profile's folder /Personal Folders/<name> still marked as not announced.
size_t unannouncedIn(const fs::path& profile, const std::string& name) {
  mailhost::MessageStore store(profile);
  const auto top = store.topFolder(store.stores().at(0).id);
  for (const auto& folder : store.childFolders(top->id))
    if (folder.name == name) return store.unannouncedItems({folder.id}).size();
  ADD_FAILURE() << "no folder " << name;
  return 0;
}

// `mailhost deliver` loads no add-in: its mail is judged, once, at the next start with the
// add-in. Mail delivered into a folder that nothing watches keeps its mark until the folder
// is watched; judged spam moved into the Spam folder is not announced again.
TEST_F(EndToEnd, MailDeliveredWithoutTheAddinIsJudgedOnceAtTheNextStart) {
  constexpr int kMessages = 4;  // the last one into Drafts
  writeFile(data / "user.ini", kSpamToFolderIni);
  writeFile(data / "blacklist.on", "*@bulk.example\r\n");
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  std::string inbox;
  for (int i = 0; i < kMessages - 1; ++i) inbox += " " + quote(numberedMailFile(dir, i).string());
  ASSERT_EQ(mailhost("deliver" + inbox), 0) << err();
  ASSERT_EQ(mailhost("deliver " + quote(numberedMailFile(dir, kMessages - 1).string()) +
                     " --folder \"/Personal Folders/Drafts\""),
            0)
      << err();

  ASSERT_EQ(runScript(waitUntilJudged(kMessages - 1) + "quit\n"), 0) << err();
  EXPECT_EQ(statistic(data, "Messages", "Count"), kMessages - 1);
  EXPECT_EQ(unannouncedIn(profile, "Inbox"), 0u);
  EXPECT_EQ(unannouncedIn(profile, "Spam"), 0u) << "judged before the move";
  EXPECT_EQ(unannouncedIn(profile, "Drafts"), 1u) << "not watched";

  writeFile(data / "user.ini", std::string(kSpamToFolderIni) +
                                   "[extrawatchers]\r\ncount=1\r\n0=/Personal Folders/Drafts\r\n");
  ASSERT_EQ(runScript(waitUntilJudged(kMessages) + "quit\n"), 0) << err();
  ASSERT_EQ(mailhost("dump"), 0) << err();
  expectEachJudgedOnce(readFile(dir / "out.txt"), kMessages);
  EXPECT_EQ(unannouncedIn(profile, "Drafts"), 0u);
  EXPECT_EQ(statistic(data, "Messages", "Count"), kMessages);
  EXPECT_EQ(statistic(data, "Messages", "Spam"), kMessages / 2);
  EXPECT_EQ(lineCount(data / "pending.ent"), 0);
}

// The host dies right after storing a new message, before its event: the next start
// announces it, and every message is judged once.
TEST_F(EndToEnd, AKillBetweenStoringAMessageAndItsEventLosesNothing) {
  constexpr int kStored = 3;
  writeFile(data / "user.ini", kSpamToFolderIni);
  writeFile(data / "blacklist.on", "*@bulk.example\r\n");
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  std::string deliveries;
  for (int i = 0; i <= kStored; ++i)
    deliveries += "deliver " + word(numberedMailFile(dir, i)) + "\n";

  ASSERT_EQ(runScript(deliveries + "quit\n",
                      "MAILHOST_TEST_KILL_AFTER_STORE=" + std::to_string(kStored)),
            137)
      << err();
  EXPECT_EQ(lineCount(data / "pending.ent"), kStored - 1) << "the last one never reached it";

  ASSERT_EQ(runScript(waitUntilJudged(kStored) + "quit\n"), 0) << err();
  ASSERT_EQ(mailhost("dump"), 0) << err();
  expectEachJudgedOnce(readFile(dir / "out.txt"), kStored);
  EXPECT_EQ(statistic(data, "Messages", "Count"), kStored);
  EXPECT_EQ(lineCount(data / "pending.ent"), 0);
}

// Judged messages marked as new again (as a failed clear of the mark, or a kill between the
// event and the clear, leaves them): the next start announces them, the worker skips them by
// their stamp, and they are not counted again.
TEST_F(EndToEnd, AMessageAnnouncedAgainIsCountedOnce) {
  constexpr int kJudged = 4;
  writeFile(data / "user.ini", kSpamToFolderIni);
  writeFile(data / "blacklist.on", "*@bulk.example\r\n");
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  std::string deliveries;
  for (int i = 0; i < kJudged; ++i)
    deliveries += "deliver " + word(numberedMailFile(dir, i)) + "\n";
  ASSERT_EQ(runScript(deliveries + waitUntilJudged(kJudged) + "quit\n"), 0) << err();
  ASSERT_EQ(statistic(data, "Messages", "Count"), kJudged);
  {
    mailhost::SqliteDb db((profile / mailhost::MessageStore::kFileName).string(), false);
    db.exec("UPDATE items SET announce=1");
  }
  ASSERT_EQ(unannouncedIn(profile, "Inbox"), size_t(kJudged / 2));

  // One new message behind them: once it is judged, the worker has taken the others.
  ASSERT_EQ(runScript("deliver " + word(numberedMailFile(dir, kJudged)) + "\n" +
                      waitUntilJudged(kJudged + 1) + "quit\n"),
            0)
      << err();
  EXPECT_EQ(unannouncedIn(profile, "Inbox"), 0u) << "announced again";
  ASSERT_EQ(mailhost("dump"), 0) << err();
  expectEachJudgedOnce(readFile(dir / "out.txt"), kJudged + 1);
  EXPECT_EQ(statistic(data, "Messages", "Count"), kJudged + 1);
  EXPECT_EQ(statistic(data, "Messages", "Spam"), (kJudged + 1) / 2);
  EXPECT_EQ(lineCount(data / "pending.ent"), 0) << "every key taken";
}

// Forced list changes leave forceadd.ent only once what they changed is on disk: the host
// killed right after the worker emptied the file keeps every automatic-white candidate.
TEST_F(EndToEnd, ForcedListChangesSurviveAKillOnceTheirQueueFileIsEmpty) {
  constexpr int kCandidates = 500;
  writeFile(data / "user.ini",
            "[drv]\r\nversion=2\r\n[usermain]\r\nenabled=1\r\n[whitelist]\r\nenabled=1\r\n"
            "[extraoption]\r\ncheckdelay=0\r\nmemorydiscard=60\r\nrudeprocesskill=1\r\n");
  std::string forced;
  for (int i = 0; i < kCandidates; ++i)
    forced += std::string(1, '\x05') + "friend" + std::to_string(i) + "@example.org\r\n";
  writeFile(data / "forceadd.ent", forced);
  writeFile(dir / "ham.eml", kHam);
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  writeFile(dir / "check.txt", "deliver " + word(dir / "ham.eml") + "\nwait 600000\n");
  const fs::path forceAdd = data / "forceadd.ent";
  const fs::path log = dir / "host.txt";
  {
    HostProcess host(profile, dir / "check.txt", log);
    ASSERT_TRUE(host.started());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (lineCount(forceAdd) > 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << readFile(log);
      ASSERT_TRUE(host.running()) << readFile(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.kill();
  }
  const std::string candidates = readFile(data / "lists.wbc");
  int kept = 0;
  for (int i = 0; i < kCandidates; ++i)
    kept += candidates.find("friend" + std::to_string(i) + "@example.org|") != std::string::npos;
  EXPECT_EQ(kept, kCandidates) << candidates.substr(0, 200);
}

TEST_F(EndToEnd, ToolbarCommandsRunInTheHeadlessHost) {
  writeFile(
      data / "user.ini",
      "[drv]\r\nversion=2\r\n[usermain]\r\nenabled=1\r\n[extraoption]\r\nrudeprocesskill=1\r\n");
  writeFile(dir / "ham.eml", kHam);
  ASSERT_EQ(mailhost("regsvr " + quote(VELMORANT_MODULE)), 0) << err();
  // The tool bar's button (its tooltip) and the menu item (its caption) of the same window;
  // questions and windows can't be shown here: no answer is Yes and nothing hangs.
  ASSERT_EQ(
      runScript("deliver " + word(dir / "ham.eml") +
                "\nfolder \"/Personal Folders/Inbox\"\nselect 1\nclick Blacklist this FROM\n"
                "click Whitelist this FROM\nclick Setup...\nclick Info about Message\nquit\n"),
      0)
      << err();
  EXPECT_EQ(readFile(data / "whitelist.on"), "alice@northwind-labs.example\r\n");
  EXPECT_EQ(readFile(data / "blacklist.on"), "");
  // Only the list changes reached the worker's files, no re-check (the questions were not asked).
  const std::string pending =
      fs::exists(data / "pending.ent") ? readFile(data / "pending.ent") : "";
  EXPECT_EQ(pending.find('!'), std::string::npos) << pending;
}

// ---- the setup launcher ------------------------------------------------------------------

class Launcher : public EndToEnd {
 protected:
  // Runs a pellokar with the environment assignments in front; the exit code.
  int pellokar(const fs::path& program, const std::string& env, const std::string& args = "") {
    const std::string cmd = env + " " + quote(program.string()) + " " + args + " >" +
                            quote((dir / "out.txt").string()) + " 2>" +
                            quote((dir / "err.txt").string());
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A copy of pellokar alone in a folder, with `library` beside it as velmorant.so.
  fs::path copyOfPellokar(const std::string& folder, const char* library) {
    const fs::path target = dir / folder;
    fs::create_directories(target);
    fs::copy_file(PELLOKAR_PROGRAM, target / "pellokar");
    if (library) fs::copy_file(library, target / "velmorant.so");
    return target / "pellokar";
  }
  std::string offscreen() {
    return "env QT_QPA_PLATFORM=offscreen VELMORANT_AUTOCLOSE_MS=300 XDG_DATA_HOME=" +
           quote((dir / "data").string());
  }
};

TEST_F(Launcher, WithoutTheLibraryTellsWhyAndFails) {
  EXPECT_EQ(pellokar(copyOfPellokar("alone", nullptr), offscreen()), 1);
  EXPECT_NE(err().find("Error 0: Can't load Velmorant.dll (not found).\n"), std::string::npos)
      << err();
  EXPECT_NE(err().find((dir / "alone" / "velmorant.so").string()), std::string::npos) << err();
}

TEST_F(Launcher, ALibraryWithoutTheExportIsNotCalled) {
  EXPECT_EQ(pellokar(copyOfPellokar("other", NOEXPORT_MODULE), offscreen()), 1);
  EXPECT_NE(err().find("has no export ExternlSetupCall"), std::string::npos) << err();
}

TEST_F(Launcher, WithoutADisplayNothingIsOpened) {
  EXPECT_EQ(pellokar(PELLOKAR_PROGRAM, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"), 1);
  EXPECT_NE(err().find("no display"), std::string::npos) << err();
}

// The default profile, or the one given as the mail host takes it; the settings' caption
// names the add-in's version.
TEST_F(Launcher, OpensTheSettingsOverTheMailProfile) {
  writeFile(dir / "ham.eml", kHam);
  const std::string version = std::to_string(VELMORANT_VERSION_MAJOR) + "." +
                              std::to_string(VELMORANT_VERSION_MINOR) + "." +
                              std::to_string(VELMORANT_VERSION_PATCH) + ".0";
  const struct {
    const char* name;
    fs::path profile;
    std::string args;
  } cases[] = {
      {"default profile", dir / "data" / "mailhost" / "profile", ""},
      {"--profile", dir / "demo" / "profile", "--profile " + quote((dir / "demo" / "profile").string())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system((quote(MAILHOST_PROGRAM) + " --profile " + quote(c.profile.string()) +
                           " deliver " + quote((dir / "ham.eml").string()) + " >/dev/null")
                              .c_str()),
              0);
    EXPECT_EQ(pellokar(PELLOKAR_PROGRAM, offscreen(), c.args), 0) << err();
    EXPECT_NE(err().find("autoclose: Velmorant OL Settings " + version + "\n"), std::string::npos)
        << err();
    EXPECT_EQ(err().find("Can't execute Velmorant.DLL"), std::string::npos) << err();
    fs::remove_all(c.profile);
  }
}

// Mended: the box, then a failure that names the folder without a profile.
TEST_F(Launcher, AProfileThatIsNoneShowsTheSystemsBoxAndFailsAndBadArgumentsAreRefused) {
  EXPECT_EQ(pellokar(PELLOKAR_PROGRAM, offscreen(), "--profile " + quote((dir / "none").string())),
            1)
      << err();
  EXPECT_NE(err().find("Can't execute Velmorant.DLL"), std::string::npos) << err();
  EXPECT_NE(err().find("pellokar: the settings could not be opened: no mail profile in " +
                       (dir / "none").string() + "\n"),
            std::string::npos)
      << err();
  EXPECT_FALSE(fs::exists(dir / "none" / "mailhost.db"));
  // What was wrong is named before the usage.
  const struct {
    const char* args;
    const char* said;
  } bad[] = {
      {"--profile", "--profile needs a folder"}, {"--profile ''", "--profile needs a folder"},
      {"extra", "unexpected argument extra"},    {"--profile x extra", "unexpected argument extra"},
      {"--frob", "unknown option --frob"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(pellokar(PELLOKAR_PROGRAM, offscreen(), c.args), 2) << c.args;
    EXPECT_EQ(err(), std::string("pellokar: ") + c.said + "\nusage: pellokar [--profile DIR]\n")
        << c.args;
  }
}

TEST_F(Launcher, WithoutAMailProfileShowsTheSystemsBoxAndFails) {
  EXPECT_EQ(pellokar(PELLOKAR_PROGRAM, offscreen()), 1) << err();
  EXPECT_NE(err().find("pellokar: the settings could not be opened: no mail profile in " +
                       (dir / "data" / "mailhost" / "profile").string() + "\n"),
            std::string::npos)
      << err();
  EXPECT_NE(err().find("Velmorant OL -- External Setup: Can't execute Velmorant.DLL, make Sure "
                       "Outlook is started."),
            std::string::npos)
      << err();
  EXPECT_NE(err().find("autoclose: Velmorant OL -- External Setup"), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir / "data" / "mailhost" / "profile" / "mailhost.db"));
}
