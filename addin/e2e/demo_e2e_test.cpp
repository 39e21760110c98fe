// End to end: ./run's demo (tools/demo.sh, velmorant-demo, velmorant-blasttrain) with the real
// mail host and the real add-in library, on generated mail. Everything runs in child
// processes; the test only reads what they print and the files they leave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "addin/e2e/e2etestutil.h"
#include "core/engines/blastbase.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kBlacklisted = "deals@bulkmail-promo.example";  // in the demo's blacklist

using e2e::readFile;
using e2e::writeFile;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The table rows of the demo's output (its other lines hold no " | ").
std::vector<std::string> rows(const std::string& out) {
  std::vector<std::string> r;
  for (const auto& line : lines(out))
    if (line.find(" | ") != std::string::npos && !line.starts_with("sender | subject"))
      r.push_back(line);
  return r;
}

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(in[i]) << 16) |
                       (i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) << 8 : 0) |
                       (i + 2 < in.size() ? static_cast<unsigned char>(in[i + 2]) : 0);
    out += t[(n >> 18) & 63];
    out += t[(n >> 12) & 63];
    out += i + 1 < in.size() ? t[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? t[n & 63] : '=';
    if (out.size() % 77 == 76) out += "\n";
  }
  return out + "\n";
}

std::string message(const std::string& from, const std::string& subject, const std::string& id,
                    const std::string& body) {
  return "From: " + from + "\nTo: pat@home.example\nSubject: " + subject + "\nMessage-ID: <" + id +
         "@gen.example>\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\n" + body + "\n";
}

// A child process with its output in files; ended by its own process id only.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&m_pid, args[0], &fa, nullptr, args.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Child() {
    if (m_pid > 0 && !m_done) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void signal(int s) { ::kill(m_pid, s); }
  // The raw wait status, or -1 when the child did not end in time.
  int wait(int seconds = 240) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_done = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t m_pid = 0;
  bool m_done = false;
};

class DemoEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vel-demo-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  struct Result {
    int code = -1;
    std::string out, err;
  };

  // tools/demo.sh into DIR/name with the arguments.
  Result demo(const std::string& name, std::vector<std::string> args) {
    std::vector<std::string> argv = {"/bin/bash", DEMO_SCRIPT, BIN_DIR, (dir / name).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return finish(argv, name);
  }
  Result finish(const std::vector<std::string>& argv, const std::string& name) {
    Child child(argv, dir / (name + ".out"), dir / (name + ".err"));
    const int status = child.wait();
    Result r;
    r.code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(dir / (name + ".out"));
    r.err = readFile(dir / (name + ".err"));
    return r;
  }

  // Spam from the blacklisted sender, most of a folder that the worker empties while the
  // demo reads it.
  fs::path blacklistedSpam(const std::string& name, int count) {
    const fs::path folder = dir / name;
    for (int i = 0; i < count; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "m%04d.eml", i);
      const bool spam = i % 10 != 0;
      writeFile(folder / file,
                message(spam ? kBlacklisted : "friend" + std::to_string(i) + "@home.example",
                        (spam ? "Weekend coupon " : "Hello ") + std::to_string(i),
                        "m" + std::to_string(i), "Text number " + std::to_string(i)));
    }
    return folder;
  }

  fs::path dir;
};

// Every word of the learning files and its count, summed over the files.
std::map<std::string, int> learnedWords(const std::vector<fs::path>& files) {
  std::map<std::string, int> words;
  for (const auto& f : files) {
    vel::TSimpleBlast list;
    EXPECT_TRUE(list.LoadFromFile(f.string(), true)) << f;
    for (const auto& w : list.Words) words[w.Text] += w.Count;
  }
  return words;
}

}  // namespace

TEST_F(DemoEndToEnd, MessagesMovedWhileTheDemoReadsEachGetALineAndTheRunEndsWell) {
  const fs::path mail = blacklistedSpam("mail", 300);
  // At the front: an S/MIME message (never handed to the worker) and a subject that would
  // forge a row and clear the screen; a folder and a FIFO named like messages.
  writeFile(mail / "a-smime.eml",
            "From: signer@secure.example\nSubject: Signed contract\nMIME-Version: 1.0\n"
            "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=smime.p7m\n"
            "Content-Transfer-Encoding: base64\n\nMIAGCSqGSIb3DQEHA6CAMIACAQAxggHX\n");
  writeFile(mail / "b-evil.eml",
            message("evil@home.example",
                    "=?utf-8?q?Hi=0D=0Aforged_|_x_|_ham_|_-_|_-_|_/=1B[2J?=", "evil", "Hello"));
  fs::create_directories(mail / "c-folder.eml");
  ASSERT_EQ(::mkfifo((mail / "d-fifo.eml").c_str(), 0600), 0);
  // Subjects the store's Windows-1252 cannot hold: printed in UTF-8, ham and tagged spam.
  writeFile(mail / "e-cyrillic.eml",
            message("ivan@home.example", "=?UTF-8?B?0J/RgNC40LLQtdGC?=", "cyrillic", "Hello"));
  writeFile(
      mail / "f-japanese.eml",
      message(kBlacklisted, "=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=", "japanese", "Hello"));

  const Result r = demo("demo", {mail.string()});
  EXPECT_EQ(r.code, 1) << "the folder and the FIFO did not arrive\n" << r.err;
  const auto table = rows(r.out);
  ASSERT_EQ(table.size(), 304u) << r.out;
  // Reported at once, before the worker (which starts after some seconds) judged anything.
  EXPECT_TRUE(
      table[0].starts_with("signer@secure.example | Signed contract | skipped | - | "
                           "class IPM.Note.SMIME | /Personal Folders/Inbox"))
      << table[0];
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  int blacklisted = 0, ham = 0, evil = 0, cyrillic = 0, japanese = 0;
  for (const auto& row : table) {
    if (row.starts_with(std::string(kBlacklisted) + " | Weekend coupon") &&
        row.find(" | spam | Blacklist | Blacklist-Entry " + std::string(kBlacklisted) +
                 "; Score points: 0 | /Personal Folders/Spam") != std::string::npos)
      ++blacklisted;
    // The whole reason and BLAST's level (BLAST learned the shipped training mail).
    if (row.find(" | ham | - | Score points: 0; BLAST L=0.") != std::string::npos &&
        row.ends_with(" | /Personal Folders/Inbox"))
      ++ham;
    if (row.starts_with("evil@home.example | Hi\\r\\nforged \\| x \\| ham \\| - \\| - \\| "
                        "/\\x1B[2J | ham | "))
      ++evil;
    if (row.starts_with(
            "ivan@home.example | \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 | ham | "))
      ++cyrillic;
    if (row.starts_with(std::string(kBlacklisted) +
                        " | \xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf | "
                        "spam | Blacklist | "))
      ++japanese;
  }
  EXPECT_EQ(blacklisted, 270);
  EXPECT_EQ(ham, 32);
  EXPECT_EQ(evil, 1);
  EXPECT_EQ(cyrillic, 1) << r.out;
  EXPECT_EQ(japanese, 1) << r.out;
  EXPECT_NE(r.out.find("304 message(s) in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("spam by detector: Blacklist 271"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("skipped " + (mail / "c-folder.eml").string() + ": not a regular file"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("skipped " + (mail / "d-fifo.eml").string() + ": not a regular file"),
            std::string::npos)
      << r.err;
}

// The shipped samples show each verdict the demo is about: sender, verdict, detector and
// folder of every row (the subject and reason columns are left to the other tests).
TEST_F(DemoEndToEnd, TheShippedSamplesGetTheVerdictsTheyShow) {
  const Result r = demo("demo", {SAMPLES_DIR});
  ASSERT_EQ(r.code, 0) << r.err;
  std::multiset<std::string> got;
  for (const auto& row : rows(r.out)) {
    std::vector<std::string> cells;
    for (std::size_t at = 0;;) {
      const std::size_t bar = row.find(" | ", at);
      cells.push_back(row.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) break;
      at = bar + 3;
    }
    ASSERT_EQ(cells.size(), 6u) << row;
    got.insert(cells[0] + " | " + cells[2] + " | " + cells[3] + " | " + cells[5]);
  }
  const std::string inbox = "/Personal Folders/Inbox", spam = "/Personal Folders/Spam";
  const std::multiset<std::string> expected = {
      "alice.martin@northwind-labs.example | white | Whitelist | " + inbox,
      "bob@partner-office.example | ham | - | " + inbox,
      "news@riverside-cycling.example | ham | - | " + inbox,
      "sales@cheap-meds-24.example | spam | ScoreSpam | " + spam,
      "security@paypa1-verify.example | spam | FilterSpam | " + spam,
      "deals@bulkmail-promo.example | spam | Blacklist | " + spam,
      "offer@quick-loans.example | ham | - | " + inbox,
      "offer@quick-loans.example | spam | Dupe | " + spam,
      "contato@loja-premiada.example | spam | Language | " + spam,
      "team@coin-growth.example | spam | BLAST | " + spam,
      // A relay chain, an HTML newsletter, attachments and a letter in KOI8-R.
      "tracking@parcel-express.example | ham | - | " + inbox,
      "newsletter@westbrook-library.example | ham | - | " + inbox,
      "jonas.weber@harbor-architects.example | ham | - | " + inbox,
      "olga.smirnova@volga-tours.example | ham | - | " + inbox,
  };
  EXPECT_EQ(got, expected) << r.out;
}

// A Russian user's locale makes the host's code page 1251 (whether or not that locale is
// installed): the add-in reads the KOI8-R letter in Cyrillic, and Russian, one of the demo's
// spam languages, makes it spam.
TEST_F(DemoEndToEnd, UnderARussianLocaleTheKoi8rLetterIsSpamByItsLanguage) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* v = getenv(name)) saved.emplace_back(name, v);
    unsetenv(name);
  }
  setenv("LANG", "ru_RU.UTF-8", 1);
  const Result r = demo("ru", {std::string(SAMPLES_DIR) + "/14-letter-koi8r.eml"});
  unsetenv("LANG");
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> table = rows(r.out);
  ASSERT_EQ(table.size(), 1u) << r.out;
  EXPECT_EQ(table[0],
            "olga.smirnova@volga-tours.example | Фотографии из поездки | spam | Language | "
            "Spamlanguage: Russian ; Score points: 0 | /Personal Folders/Spam")
      << r.out;
}

// velmorant-demo without --spamtag and --spamfolder: every row's verdict and folder are what
// the store holds (spam tagged "[SPAM:" and moved into the spam folder by the add-in).
TEST_F(DemoEndToEnd, DefaultFlagsGiveTheVerdictsTheStoreHolds) {
  // A demo profile made by the script, then the demo program itself on the samples.
  writeFile(dir / "first" / "m.eml",
            message("friend@home.example", "Hello", "first", "A first message"));
  const Result setup = demo("demo", {(dir / "first").string()});
  ASSERT_EQ(setup.code, 0) << setup.err;
  const std::string profile = (dir / "demo" / "profile").string();
  ::setenv("XDG_DATA_HOME", (dir / "demo" / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "demo" / "config").c_str(), 1);
  const Result r =
      finish({std::string(BIN_DIR) + "/velmorant-demo", "--profile", profile, SAMPLES_DIR}, "run");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(r.code, 0) << r.err;
  // Sender, spam or not, folder: of the table's rows...
  std::multiset<std::string> shown;
  for (const auto& row : rows(r.out)) {
    const std::size_t bar = row.find(" | "), folder = row.rfind(" | ");
    const bool spam = row.find(" | spam | ") != std::string::npos;
    shown.insert(row.substr(0, bar) + (spam ? " spam " : " not ") + row.substr(folder + 3));
  }
  // ...and of the store's items (but the first message).
  const Result dump =
      finish({std::string(BIN_DIR) + "/mailhost", "--profile", profile, "dump"}, "dump");
  ASSERT_EQ(dump.code, 0) << dump.err;
  std::multiset<std::string> stored;
  std::string folder, sender;
  bool tagged = false;
  auto item = [&] {
    if (!sender.empty() && sender != "friend@home.example")
      stored.insert(sender + (tagged && folder.ends_with("/Spam") ? " spam " : " not ") + folder);
    sender.clear();
    tagged = false;
  };
  const std::regex folderLine(R"(^folder (.*) items=\d+$)");
  for (const auto& line : lines(dump.out)) {
    std::smatch m;
    if (std::regex_match(line, m, folderLine)) {
      item();
      folder = m[1].str();
    } else if (line.starts_with("  item ")) {
      item();
    } else if (line.starts_with("    0x0C1F001F SenderAddress = \"")) {
      sender = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
    } else if (line.starts_with("    0x0037001F Subject = \"[SPAM:")) {
      tagged = true;
    }
  }
  item();
  EXPECT_EQ(shown, stored) << r.out << dump.out.substr(0, 2000);
  EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                          [](const std::string& s) { return s.find(" spam ") != s.npos; }),
            6)
      << "the samples' spam";
  EXPECT_FALSE(std::regex_search(r.out, std::regex("BLAST L=[0-9.]+; BLAST L="))) << r.out;
}

TEST_F(DemoEndToEnd, MaildirAndMboxGiveTheSameTableAsTheFolder) {
  const fs::path samples = SAMPLES_DIR;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(samples))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  std::string mbox;
  fs::create_directories(dir / "maildir" / "new");
  for (const auto& f : files) {
    fs::copy_file(f, dir / "maildir" / "new" / f.filename(), fs::copy_options::none);
    mbox += "From demo@localhost Mon Jan  1 00:00:00 2024\n" + readFile(f) + "\n";
  }
  fs::create_directories(dir / "maildir" / "cur");
  writeFile(dir / "mbox", mbox);

  std::vector<std::string> tables[3];
  const std::pair<const char*, fs::path> runs[] = {
      {"folder", samples}, {"maildir", dir / "maildir"}, {"mbox", dir / "mbox"}};
  for (int i = 0; i < 3; ++i) {
    const Result r = demo(std::string("demo-") + runs[i].first, {runs[i].second.string()});
    EXPECT_EQ(r.code, 0) << runs[i].first << ": " << r.err;
    tables[i] = rows(r.out);
    EXPECT_EQ(tables[i].size(), files.size()) << runs[i].first << ": " << r.out;
  }
  EXPECT_EQ(tables[1], tables[0]) << "Maildir";
  EXPECT_EQ(tables[2], tables[0]) << "mbox";
}

// Bodies with lines that start with "From " split no message: each mail gets its row.
TEST_F(DemoEndToEnd, MboxWithFromLinesInItsBodiesGivesOneRowPerMail) {
  constexpr int kMails = 150;
  const char* bodies[] = {
      "From the desk of the editor: nothing new.",
      "Hello,\n\nFrom A\n\nFrom B\n\nbye",
      "Quoted:\n\n>From sender@example Mon Jan  1 00:00:00 2024\nend",
      "Forwarded:\nFrom sender@example Mon Jan  1 00:00:00 2024\n> inner\n",
      "From Monday on\n\nFrom a@b.example Mon Jan  1 2024\n",
  };
  std::string mbox;
  for (int i = 0; i < kMails; ++i) {
    mbox += "From sender@example Mon Jan  1 00:00:00 2024\n";
    // Some mails keep the envelope line their own mbox gave them.
    if (i % 7 == 0) mbox += "From list@lists.example  Wed Sep  4 18:34:43 2002\n";
    mbox += message("friend" + std::to_string(i) + "@home.example", "Note " + std::to_string(i),
                    "n" + std::to_string(i), bodies[i % std::size(bodies)]) +
            "\n";
  }
  writeFile(dir / "box.mbox", mbox);
  const Result r = demo("demo", {(dir / "box.mbox").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  std::map<std::string, int> subjects;
  for (const auto& row : rows(r.out)) {
    const std::size_t bar = row.find(" | ");
    ++subjects[row.substr(bar + 3, row.find(" | ", bar + 3) - bar - 3)];
  }
  ASSERT_EQ(subjects.size(), static_cast<std::size_t>(kMails)) << r.out;
  for (int i = 0; i < kMails; ++i)
    EXPECT_EQ(subjects["Note " + std::to_string(i)], 1) << i << "\n" << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

// What does not arrive is named, the exit code says so, and the add-in is not blamed.
TEST_F(DemoEndToEnd, InputThatDoesNotAllArriveIsNamedAndEndsWithOne) {
  const std::string sep = "From sender@example Mon Jan  1 00:00:00 2024\n";
  writeFile(dir / "headerless.mbox", sep + message("friend@home.example", "Good", "good", "Hello") +
                                         "\n" + sep + "\nno header at all, only text\n");
  fs::create_directories(dir / "empty");
  const struct {
    const char* name;
    fs::path mail;
    std::size_t rows;
    std::string err;  // the whole of stderr
  } cases[] = {
      {"a message without header", dir / "headerless.mbox", 1,
       "velmorant-demo: skipped " + (dir / "headerless.mbox").string() +
           "#2: the message at line 10 has no header\n"},
      {"an empty folder", dir / "empty", 0,
       "velmorant-demo: no message to deliver in " + (dir / "empty").string() + "\n"},
  };
  for (const auto& c : cases) {
    const Result r = demo(std::string("demo-") + c.name, {c.mail.string()});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(rows(r.out).size(), c.rows) << c.name << "\n" << r.out;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

TEST_F(DemoEndToEnd, SigtermDuringARunQuitsTheHostAndKeepsTheRestQueued) {
  // A demo profile made by the script, then the demo program itself on many messages.
  const Result setup = demo("demo", {SAMPLES_DIR});
  ASSERT_EQ(setup.code, 0) << setup.err;
  // Enough messages that the run is still under way however late the signal comes.
  constexpr int kMessages = 10000;
  const fs::path mail = blacklistedSpam("mail", kMessages);
  ::setenv("XDG_DATA_HOME", (dir / "demo" / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "demo" / "config").c_str(), 1);
  Child child(
      {std::string(BIN_DIR) + "/velmorant-demo", "--profile", (dir / "demo" / "profile").string(),
       "--spamtag", "[SPAM:", "--spamfolder", "/Personal Folders/Spam", mail.string()},
      dir / "run.out", dir / "run.err");
  // Once the worker judges, the run is stopped in the middle.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (rows(readFile(dir / "run.out")).size() < 5 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  child.signal(SIGTERM);
  const int status = child.wait();
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  const std::string err = readFile(dir / "run.err");
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "ended by a signal or hung; " << err;
  EXPECT_EQ(WEXITSTATUS(status), 143) << err;
  EXPECT_NE(err.find("velmorant-demo: terminated;"), std::string::npos) << err;
  const auto judged = rows(readFile(dir / "run.out")).size();
  EXPECT_LT(judged, static_cast<std::size_t>(kMessages));
  // The add-in stopped with its worker: what it had not judged stays queued for its next
  // start. On a slow machine the signal may come before every file is delivered, so the
  // program's own count of delivered but unjudged messages is the measure; the worker goes
  // on until the host quits, and the program reports after that.
  const std::string marker = "terminated; ";
  const auto at = err.find(marker);
  ASSERT_NE(at, std::string::npos) << err;
  const std::size_t waiting = std::stoul(err.substr(at + marker.size()));
  const std::string out = readFile(dir / "run.out");
  std::smatch delivered;
  ASSERT_TRUE(std::regex_search(out, delivered, std::regex(R"((\d+) message\(s\) in)"))) << out;
  EXPECT_EQ(waiting + judged, std::stoul(delivered[1].str())) << out;
  const std::string pending = readFile(dir / "demo" / "data" / "velmorant ol" / "pending.ent");
  std::set<std::string> queued;  // entry ids of the queued keys
  for (const auto& line : lines(pending)) queued.insert(line.substr(0, line.find("//")));
  EXPECT_EQ(queued.size(), waiting) << pending.substr(0, 200);
  EXPECT_EQ(static_cast<std::size_t>(std::count(pending.begin(), pending.end(), '\n')), waiting);

  // In the store: each delivered message carries the worker's stamp or is queued, never both.
  const Result dump = finish({std::string(BIN_DIR) + "/mailhost", "--profile",
                              (dir / "demo" / "profile").string(), "dump", "--ids"},
                             "dump");
  ASSERT_EQ(dump.code, 0) << dump.err;
  struct Item {
    std::string entryId;
    bool ours = false, stamped = false;
  };
  std::vector<Item> items;
  const std::regex itemLine(R"(^  item \d+ entryid=([0-9A-F]+)$)");
  for (const auto& line : lines(dump.out)) {
    std::smatch m;
    if (std::regex_match(line, m, itemLine))
      items.push_back({m[1].str()});
    else if (!items.empty() && line.find(" MessageId = \"<m") != std::string::npos &&
             line.ends_with("@gen.example>\""))
      items.back().ours = true;
    else if (!items.empty() && line.starts_with("    user \"velmorant-processed\" = "))
      items.back().stamped = true;
  }
  std::size_t ours = 0, stamped = 0;
  for (const auto& item : items) {
    if (!item.ours) continue;
    ++ours;
    stamped += item.stamped;
    EXPECT_NE(item.stamped, queued.count(item.entryId) > 0) << item.entryId;
  }
  EXPECT_EQ(ours, std::stoul(delivered[1].str()));
  EXPECT_EQ(stamped, judged);
}

TEST_F(DemoEndToEnd, TrainingOnBase64SpamLearnsTheWordsTheAddinLearnsFromThem) {
  // Bodies in base64: undecoded, they give words such as "VGhl" and no "zanzibar".
  for (int i = 0; i < 4; ++i) {
    const std::string body =
        "The zanzibar expedition leaves on Tuesday with quartzite samples "
        "and the amethyst report number " +
        std::to_string(i) + ".\n";
    writeFile(dir / "b64" / ("m" + std::to_string(i) + ".eml"),
              "From: Explorer " + std::to_string(i) + " <explorer" + std::to_string(i) +
                  "@expedition.example>\nTo: pat@home.example\nSubject: Expedition news\n"
                  "Message-ID: <x" +
                  std::to_string(i) +
                  "@expedition.example>\n"
                  "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                  "Content-Transfer-Encoding: base64\n\n" +
                  base64(body));
  }
  auto filesIn = [](const fs::path& folder) {
    std::vector<fs::path> out;
    if (fs::exists(folder))
      for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
  };

  // The training tool, on a data folder of its own.
  const fs::path trainData = dir / "train";
  ::setenv("XDG_DATA_HOME", trainData.c_str(), 1);
  const Result trained = finish(
      {std::string(BIN_DIR) + "/velmorant-blasttrain", "--spam", (dir / "b64").string()}, "train");
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_EQ(trained.code, 0) << trained.err;
  EXPECT_EQ(trained.out, "BLAST learned 4 message(s): 4 spam, 0 ham\n");
  const auto byTool = learnedWords(filesIn(trainData / "velmorant ol" / "lsf" / "rotten"));

  // The add-in: its BLAST check rates each message and learns it at once (as spam or as good
  // mail) under the message's id. Those are the learning files that are not the demo's
  // training.
  const Result r = demo("demo", {(dir / "b64").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path lsf = dir / "demo" / "data" / "velmorant ol" / "lsf";
  std::vector<fs::path> checked;
  for (const char* sub : {"rotten", "food"})
    for (const auto& f : filesIn(lsf / sub))
      if (fs::last_write_time(f) > fs::last_write_time(lsf / "blast.dat")) checked.push_back(f);
  ASSERT_EQ(checked.size(), 4u) << r.out;
  const auto byAddin = learnedWords(checked);

  EXPECT_GT(byTool.count("zanzibar"), 0u);
  EXPECT_EQ(byTool.count("VGhl"), 0u);
  EXPECT_EQ(byTool, byAddin);
}

TEST_F(DemoEndToEnd, HelpOnStdoutAndUsageErrorsOnStderr) {
  const std::string bin = BIN_DIR;
  const std::string run = std::string(SAMPLES_DIR) + "/../run";
  struct Case {
    std::vector<std::string> argv;
    int code;
    const char* usage;  // the start of the usage text, on stdout for 0 and on stderr for 2
  } cases[] = {
      {{bin + "/velmorant-demo", "--help"}, 0, "usage: velmorant-demo"},
      {{bin + "/velmorant-demo", "--profile", "p"}, 2, "usage: velmorant-demo"},
      {{bin + "/velmorant-demo", "--profile", "p", "--timeout", "x", "m"}, 2, "velmorant-demo:"},
      {{bin + "/velmorant-blasttrain", "-h"}, 0, "usage: velmorant-blasttrain"},
      {{bin + "/velmorant-blasttrain"}, 2, "usage: velmorant-blasttrain"},
      {{bin + "/velmorant-blasttrain", "spam"}, 2, "velmorant-blasttrain: unknown argument"},
      {{bin + "/mailhost", "--help"}, 0, "usage: mailhost"},
      {{bin + "/mailhost", "deliver"}, 2, "usage: mailhost"},
      {{"/bin/bash", run, "--help"}, 0, "usage: ./run"},
      {{"/bin/bash", run, "--learn-spam"}, 2, "run: --learn-spam needs a path"},
      {{"/bin/bash", run, "a", "b"}, 2, "run: one MAIL path at most"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const Result r = finish(c.argv, "help" + std::to_string(++n));
    const std::string what = c.argv.back();
    EXPECT_EQ(r.code, c.code) << what << ": " << r.err;
    EXPECT_TRUE((c.code == 0 ? r.out : r.err).starts_with(c.usage))
        << what << ": " << r.out << r.err;
    EXPECT_TRUE((c.code == 0 ? r.err : r.out).empty()) << what;
  }
}
