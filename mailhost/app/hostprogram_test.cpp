/*
 * Calls hostMain in this process with string streams and checks its exit codes and its stdout and
 * stderr text for delivering mail, dumping folders, help and usage errors, and running scripts
 * against the registered test add-in. Each test gets a fresh temporary folder named after the
 * process id and the test name, which holds the profile, and XDG_CONFIG_HOME points into that
 * folder. One test starts the built program through the shell instead, because only a real process
 * can show that a script run ends the process with the failing verb's status. The last test checks
 * that CreateOleObject can open a profile after RegisterHostApplicationClass, with no running
 * host.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mailhost/api/rot.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/app/hostprogram.h"
#include "mailhost/app/objectmodel.h"

using namespace mailhost;

namespace {

// The exit code and all that one hostMain call wrote to each stream.
struct Result {
  int code;
  std::string out, err;
};

// endProcess is false, so a `run` verb returns here instead of ending the test process. No verbs
// map is passed, so only the headless verbs exist.
Result run(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = hostMain(args, out, err, false);
  return {code, out.str(), err.str()};
}

// The sample messages sit in the store module's testdata folder, reached from this test's source
// folder by going one level up.
std::filesystem::path testData(const char* name) {
  return std::filesystem::path(VEL_TEST_SOURCE_DIR) / ".." / "store" / "testdata" / name;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart, and the test name keeps
    // tests apart. remove_all first clears anything an earlier run left under the same name.
    dir = std::filesystem::temp_directory_path() /
          ("mailhost-program-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    profile = (dir / "profile").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void write(const std::string& name, const std::string& text) {
    // Binary mode keeps the \r\n line endings in the test messages exactly as written.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::filesystem::path dir;
  std::string profile;
};

}  // namespace

TEST_F(ProgramTest, DeliverThenDump) {
  auto r = run({"--profile", profile, "deliver", testData("simple.eml").string(),
                testData("multipart.eml").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("delivered "), std::string::npos);
  auto d1 = run({"--profile", profile, "dump", "/personal folders/inbox"});
  ASSERT_EQ(d1.code, 0) << d1.err;
  // The 47 characters cover the header line and the start of the first item line. The check
  // therefore pins the folder path in its stored case, although the argument was given in lower
  // case, and it shows that items are numbered from 1.
  EXPECT_EQ(d1.out.substr(0, 47), "folder /Personal Folders/Inbox items=2\n  item 1");
  EXPECT_NE(d1.out.find("MessageClass = \"IPM.Note\""), std::string::npos);
  EXPECT_EQ(d1.out.find("entryid="), std::string::npos) << "ids only with --ids";
  // Two dumps of the same folder must print identical text, so nothing in the output may change
  // between runs.
  EXPECT_EQ(run({"--profile", profile, "dump", "/personal folders/inbox"}).out, d1.out) << "stable";
  EXPECT_NE(run({"--profile", profile, "dump", "--ids"}).out.find("entryid="), std::string::npos);

  // Exit code 1 marks a known verb that failed: a missing folder, a missing file, or an unknown
  // target folder. Exit code 2 marks a usage error: an unknown command or no arguments at all.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--profile", profile, "dump", "/Personal Folders/Nowhere"}, 1},
      {{"--profile", profile, "deliver", (dir / "missing.eml").string()}, 1},
      {{"--profile", profile, "deliver", testData("simple.eml").string(), "--folder", "/x/y"}, 1},
      {{"--profile", profile, "frobnicate"}, 2},
      {{}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args).code, c.code) << c.args.back();
}

TEST_F(ProgramTest, DeliverTakesFoldersMaildirsAndMboxFilesAndSkipsWhatIsNoMessageFile) {
  // A directory whose name ends in .eml must be reported as an error and not read as a message.
  // That single error alone makes the whole run exit 1.
  std::filesystem::create_directories(dir / "mails" / "folder.eml");
  std::filesystem::create_directories(dir / "md" / "new");
  std::filesystem::create_directories(dir / "md" / "cur");
  write("mails/a.eml", "Subject: crlf\r\n\r\nx\r\n");
  write("mails/b.eml", "Subject: lf\n\nx\n");
  // A file name that would start a new line and clear the screen if printed as it is.
  write("mails/evil\n\x1b[2J.eml", "Subject: evil name\n\nx\n");
  write("md/new/1.host", "Subject: maildir new\n\nx\n");
  // In a Maildir cur folder, a name carries flags after the colon, and such a name must still be
  // taken as a message.
  write("md/cur/2.host:2,S", "Subject: maildir cur\n\nx\n");
  // The file holds two messages, each starting at a From_ line. The output names them by position,
  // as box#1 and box#2.
  write("box",
        "From a@example.org Mon Jan  1 00:00:00 2024\nSubject: mbox 1\n\nx\n\n"
        "From b@example.org Mon Jan  1 00:00:00 2024\nSubject: mbox 2\n\nx\n");
  auto r = run({"--profile", profile, "deliver", (dir / "mails").string(), (dir / "md").string(),
                (dir / "box").string()});
  EXPECT_EQ(r.code, 1) << "one entry could not be delivered";
  EXPECT_EQ(r.err,
            "cannot deliver " + (dir / "mails" / "folder.eml").string() + ": not a regular file\n");
  std::istringstream lines(r.out);
  std::vector<std::string> names;
  // Each line reads "delivered <path> <rest>". The name is cut out between the test folder prefix
  // and the last space. The 11 is the length of "delivered " plus the slash after dir.
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.starts_with("delivered " + dir.string() + "/")) << line;
    names.push_back(
        line.substr(11 + dir.string().size(), line.rfind(' ') - 11 - dir.string().size()));
  }
  // The expected order shows loose files sorted by name, then Maildir new before cur, then mbox
  // messages in file order. The control characters in the third name come back as backslash
  // escapes.
  const std::vector<std::string> expected = {
      "mails/a.eml",   "mails/b.eml",       "mails/evil\\n\\x1B[2J.eml",
      "md/new/1.host", "md/cur/2.host:2,S", "box#1",
      "box#2"};
  EXPECT_EQ(names, expected);
  const std::string dump = run({"--profile", profile, "dump", "/Personal Folders/Inbox"}).out;
  // Seven items arrive: three loose files, two Maildir messages and two mbox messages. The
  // folder.eml directory adds nothing.
  EXPECT_EQ(dump.substr(0, 38), "folder /Personal Folders/Inbox items=7");
  for (const char* subject : {"crlf", "lf", "evil name", "maildir new", "mbox 2"})
    EXPECT_NE(dump.find(std::string("Subject = \"") + subject + "\""), std::string::npos)
        << subject;

  // Delivering a path that does not exist fails with 1. An existing folder that holds no message
  // gets its own error line.
  auto empty = run({"--profile", profile, "deliver", (dir / "md" / "cur" / "none").string()});
  EXPECT_EQ(empty.code, 1);
  std::filesystem::create_directories(dir / "nothing");
  EXPECT_EQ(run({"--profile", profile, "deliver", (dir / "nothing").string()}).err,
            "no message found to deliver\n");
}

// A direction override in a file name or a subject would show the line's text reversed.
TEST_F(ProgramTest, FormatCharactersPrintAsEscapes) {
  write(
      "invoice\xE2\x80\xAE"
      "fdp.eml",
      "Subject: =?utf-8?q?pay=E2=80=AEnow=E2=80=8B?=\n\nx\n");
  // The raw file name bytes are passed as they are. The printed path must show the override as an
  // escape, and the encoded-word subject must be decoded and then escaped the same way in the
  // dump.
  auto r = run({"--profile", profile, "deliver",
                (dir / "invoice\xE2\x80\xAE"
                       "fdp.eml")
                    .string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("delivered " + (dir / "invoice\\u{202E}fdp.eml ").string()))
      << r.out;
  const std::string dump = run({"--profile", profile, "dump", "/Personal Folders/Inbox"}).out;
  EXPECT_NE(dump.find("Subject = \"pay\\u{202E}now\\u{200B}\""), std::string::npos) << dump;
  // No raw override bytes may reach the dump text at all.
  EXPECT_EQ(dump.find("\xE2\x80\xAE"), std::string::npos) << dump;
}

TEST_F(ProgramTest, HelpOnStdoutAndUsageErrorsOnStderr) {
  // -h after a verb counts as help too: it exits 0, prints the usage on stdout and leaves stderr
  // empty.
  for (auto args : {std::vector<std::string>{"--help"}, {"--profile", profile, "deliver", "-h"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.starts_with("usage: mailhost")) << r.out;
    EXPECT_NE(r.out.find("Maildir"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // A verb without its required arguments is a usage error: it exits 2, sends the usage to stderr
  // and leaves stdout empty.
  auto bad = run({"--profile", profile, "deliver"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(bad.err.starts_with("usage: mailhost")) << bad.err;
  // A word the program does not know is named before the usage.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } unknown[] = {
      {{"--frob"}, "mailhost: unknown option --frob\n"},
      {{"--profile", profile, "-x", "dump"}, "mailhost: unknown option -x\n"},
      {{"frobnicate"}, "mailhost: unknown command frobnicate\n"},
      {{"--profile"}, "mailhost: --profile needs a folder\n"},
      {{"--frob\x1b[2J"}, "mailhost: unknown option --frob\\x1B[2J\n"},
  };
  // The last case shows that an escape character inside the unknown word is printed in escaped
  // form.
  for (const auto& c : unknown) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.said;
    EXPECT_TRUE(r.err.starts_with(std::string(c.said) + "usage: mailhost")) << r.err;
  }
}

TEST_F(ProgramTest, ScriptDrivesHostAndAddin) {
  // regsvr needs no profile. The add-in must be registered before `run` so that the host connects
  // it at start and the `click` line can find its button.
  ASSERT_EQ(run({"regsvr", MAILHOST_TEST_ADDIN}).code, 0);
  // Lines run in order, and `quit` stops the script, so the final echo must never print. Only
  // echo, deliver and dump write to stdout; the wait, select, click and inspector lines print
  // nothing when they succeed.
  write("script.txt",
        "# a short session\n"
        "echo start\n"
        "deliver " +
            testData("simple.eml").string() +
            "\n"
            "wait-count \"/Personal Folders/Inbox\" 1 2000\n"
            "select 1\n"
            "click Test button\n"
            "open-inspector 1\n"
            "close-inspector\n"
            "dump \"/Personal Folders/Sent Items\"\n"
            "quit\n"
            "echo never\n");
  auto r = run({"--profile", profile, "run", "--script", (dir / "script.txt").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "start\ndelivered " + testData("simple.eml").string() +
                       "\nfolder /Personal Folders/Sent Items items=0\n");
  write("bad.txt", "click Nothing Like This\necho after\n");
  auto bad = run({"--profile", profile, "run", "--script", (dir / "bad.txt").string()});
  EXPECT_EQ(bad.code, 1);
  // The failing line is reported with its number and stops the script, so `echo after` never
  // prints.
  EXPECT_NE(bad.err.find("script line 1: no control"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");
  ASSERT_EQ(run({"unregsvr", MAILHOST_TEST_ADDIN}).code, 0);
}

TEST_F(ProgramTest, ProgramEndsAfterDisconnection) {
  ASSERT_EQ(run({"regsvr", MAILHOST_TEST_ADDIN}).code, 0);
  // wait-count on a folder that does not exist fails, and the program must then end with status 1.
  write("script.txt", "echo hello\nwait-count /Nowhere 1 10\n");
  // The real binary runs through the shell because only there does `run` end the process. Single
  // quotes keep each path one word, and both streams go into one file.
  std::string cmd = std::string("XDG_CONFIG_HOME='") + (dir / "config").string() + "' '" +
                    MAILHOST_PROGRAM + "' --profile '" + profile + "' run --script '" +
                    (dir / "script.txt").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "a failed verb ends the program with 1";
  std::ifstream in(dir / "out.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("hello"), std::string::npos) << text;
  EXPECT_NE(text.find("no folder /Nowhere"), std::string::npos) << text;
}

TEST_F(ProgramTest, ApplicationCreatableWithoutRunningHost) {
  // The class is registered with its own profile folder, separate from this test's `profile`.
  RegisterHostApplicationClass(dir / "standalone");
  auto app = QueryInterface<Application>(CreateOleObject("Outlook.Application"));
  EXPECT_EQ(app->GetNamespace("MAPI")->GetDefaultFolder(olFolderInbox)->Name(), "Inbox");
  EXPECT_EQ(QueryInterface<Application>(CreateOleObject("Outlook.Application")), app)
      << "one host per process";
  // Revoking the class creator keeps it from lasting into later tests in the same process.
  RevokeClassCreator(clsid::OutlookApplication);
}
