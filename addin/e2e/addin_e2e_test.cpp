// End to end: the real `mailhost` program loads the real velmorant.so by its registration.
// Links no add-in code: everything runs in the child processes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }
// A word of a host script.
std::string word(const fs::path& p) { return "\"" + p.string() + "\""; }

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
  int mailhost(const std::string& args) {
    const std::string cmd = quote(MAILHOST_PROGRAM) + " --profile " + quote(profile.string()) +
                            " " + args + " >" + quote((dir / "out.txt").string()) + " 2>" +
                            quote((dir / "err.txt").string());
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int runScript(const std::string& script) {
    writeFile(dir / "script.txt", script);
    return mailhost("run --script " + quote((dir / "script.txt").string()));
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
