/*
 * Drives DemoRun on an in-process host fixture, with test threads standing in for the add-in's
 * worker. FakeWorker judges every message at once after all have arrived. InOrderWorker judges one
 * unprocessed message per pass and records the largest backlog it saw. runDemo gathers the exit
 * code, both streams and the count of host quits. The tests cover verdict rows with and without a
 * subject tag, the cap on messages delivered ahead of the worker, escaping that keeps every row at
 * six fields, the exit code of each ending, and a closed output.
 */
#include "addin/demorun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "addin/addintestutil.h"
#include "mailhost/api/outlook.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/checkmessage.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using mailhost::HostFixture;

// Builds a minimal plain-text message with CRLF line ends; DemoRun shows its Subject field as the
// row's subject, so tests match on it.
std::string mail(const std::string& from, const std::string& subject) {
  return "From: " + from + "\r\nTo: me@home.example\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHello\r\n";
}

// One mail file per case (its from and subject) in dir; the number of files.
template <typename Cases>
int writeMails(const test::TempDir& dir, const Cases& cases) {
  int n = 0;
  // Files are named m0.eml, m1.eml and so on in case order; any range whose elements have from and
  // subject will do.
  for (const auto& c : cases)
    test::writeFile(dir.file("m" + std::to_string(n++) + ".eml"), mail(c.from, c.subject));
  return n;
}

// What the add-in's worker leaves on a message it judged.
struct Judgement {
  const char* from;
  const char* subject;
  // Saved as the spam-reason property; DemoRun takes the verdict and detector from it, not from
  // the tag.
  const char* reason;
  const char* tag;  // put before the subject; null: untagged
  bool deleteIt;    // moved to Deleted Items at once
  // The verdict and detector the row must show; "-" matches an empty detector, which DemoRun
  // prints that way.
  const char* verdict;
  const char* detector;
};

// Judges the Inbox's messages from a thread of its own, as the worker does, once all count
// have arrived.
class FakeWorker {
 public:
  // The judgements are moved into the thread's lambda, so the thread owns its copy while the
  // caller's vector may go away.
  FakeWorker(HostFixture& f, std::vector<Judgement> judgements)
      : m_thread([&f, judgements = std::move(judgements), this] {
          try {
            judge(f, judgements);
          } catch (const std::exception& e) {
            m_problem = e.what();
          }
        }) {}
  ~FakeWorker() { problem(); }
  // What went wrong on the thread ("" when nothing); after the thread ended.
  std::string problem() {
    // Setting m_stop first cuts the wait for arrivals short, so an early call returns instead of
    // polling for up to a minute.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_problem;
  }

 private:
  void judge(HostFixture& f, const std::vector<Judgement>& judgements) {
    auto inbox = f.folder(mailhost::olFolderInbox);
    auto deleted = f.folder(mailhost::olFolderDeletedItems);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 5 ms until the Inbox holds one message per judgement, a stop, or 60 s; then
    // judges whatever is there.
    while (inbox->Items()->Count() < static_cast<int>(judgements.size()) && !m_stop &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Collecting the items before any move keeps the 1-based loop from skipping items as moves
    // shrink the Inbox.
    std::vector<std::shared_ptr<mailhost::OutlookItem>> items;
    for (int i = 1; i <= inbox->Items()->Count(); ++i) items.push_back(inbox->Items()->Item(i));
    for (auto& item : items) {
      const std::string subject = item->Subject();
      for (const Judgement& j : judgements) {
        // Messages are matched to judgements by subject, so subjects within one case list must be
        // distinct.
        if (subject != j.subject) continue;
        if (j.deleteIt) {  // deleted at once, nothing saved on it
          item->Move(deleted);
          break;
        }
        // With tag "[SPAM:Blacklist]" the subject becomes "[SPAM:Blacklist] Cheap pills"; under
        // spamTag "[SPAM:" DemoRun splits off detector "Blacklist" and rest "Cheap pills".
        if (j.tag) item->SetSubject(std::string(j.tag) + " " + j.subject);
        item->UserProperties()->Add(kPropSpamReason)->SetValue(mailhost::Variant(j.reason));
        item->UserProperties()->Add(kPropProcessed)->SetValue(mailhost::Variant("1"));
        // One Save writes reason and stamp together, the state DemoRun's content check takes as
        // done when no move is due.
        item->Save();
        break;
      }
    }
  }

  std::atomic<bool> m_stop{false};
  std::string m_problem;
  // Declared last, so m_stop and m_problem are built before the thread starts using them.
  std::thread m_thread;
};

// quits counts calls of the quitHost callback; only the signal endings should make any.
struct Outcome {
  int code = 0;
  std::string out, err;
  int quits = 0;
};

// Every poll of pendingSignal returns signal, so a nonzero one ends the run at the top of its
// first loop turn, before any delivery.
Outcome runDemo(HostFixture& f, const DemoRun::Options& o, int signal = 0) {
  Outcome r;
  std::ostringstream out, err;
  DemoRun demo(
      o, f.hostPtr(), [&r] { ++r.quits; }, [signal] { return signal; }, out, err);
  r.code = demo.run();
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Each judged message gets a row with the verdict the add-in recorded in its reason, with the
// subject tag given or not (and no spam folder): tagged or not, spam is never taken for ham,
// and BLAST's level is not given twice.
TEST(DemoRun, EachJudgedMessageGetsItsVerdictRow) {
  // The Filter hit case goes to Deleted Items with nothing saved, so its spam verdict comes from
  // the folder alone.
  const std::vector<Judgement> cases = {
      {"friend@home.example", "Lunch", "Whitelist-Entry friend@home.example", nullptr, false,
       "white", "Whitelist"},
      {"ads@spam.example", "Cheap pills", "Blacklist-Entry ads@spam.example", "[SPAM:Blacklist]",
       false, "spam", "Blacklist"},
      {"worm@spam.example", "Open me", "Filter hit", nullptr, true, "spam", "-"},
      {"news@list.example", "Weekly news", "Score points: 0", nullptr, false, "ham", "-"},
      {"team@coin.example", "Grow your coins", "BLAST L=1.0000", nullptr, false, "spam", "BLAST"},
      {"shop@loja.example", "Promocao", "Spamlanguage: Portuguese ", nullptr, false, "spam",
       "Language"},
  };
  // Runs with prefix "[SPAM:", under which the Blacklist tag is recognized, and with an empty
  // prefix, under which splitTag never matches.
  for (const char* tag : {"[SPAM:", ""}) {
    SCOPED_TRACE(tag);
    test::AddinEnvironment env;
    HostFixture f;
    test::TempDir dir;
    writeMails(dir, cases);
    DemoRun::Options o;
    o.spamTag = tag;
    o.timeoutS = 60;
    o.mail = {fs::path(dir.path())};
    Outcome r;
    {
      // The block ends the worker's thread, and its problem is checked, before the output is
      // examined.
      FakeWorker worker(f, cases);
      r = runDemo(f, o);
      EXPECT_EQ(worker.problem(), "");
    }
    EXPECT_EQ(r.code, 0) << r.err;
    for (const Judgement& c : cases) {
      const std::string start =
          std::string(c.from) + " | " + c.subject + " | " + c.verdict + " | " + c.detector + " | ";
      // Only the start of each row is matched, up to the reason column.
      EXPECT_NE(r.out.find(start), std::string::npos) << c.subject << "\n" << r.out;
    }
    // The BLAST row's reason is its reason line alone, with no level added, followed directly by
    // the Inbox folder column.
    EXPECT_NE(r.out.find(" | BLAST L=1.0000 | /Personal Folders/Inbox"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("6 message(s) in "), std::string::npos) << r.out;
    // Detectors print in std::map byte order, so "BLAST" precedes "Blacklist".
    EXPECT_NE(r.out.find("spam by detector: BLAST 1, Blacklist 1, Language 1"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.quits, 0) << "the run leaves the host to its caller";
  }
}

// Judges the Inbox's messages one at a time, in order, as they come; notes the most messages
// it ever found delivered and not judged yet.
class InOrderWorker {
 public:
  // m_reason is declared before m_thread, so it is built before the thread reads it.
  InOrderWorker(HostFixture& f, int count, std::string reason = "No spam found")
      : m_reason(std::move(reason)), m_thread([&f, count, this] {
          try {
            judge(f, count);
          } catch (const std::exception& e) {
            m_problem = e.what();
          }
        }) {}
  ~InOrderWorker() { problem(); }
  std::string problem() {
    if (m_thread.joinable()) m_thread.join();
    return m_problem;
  }
  // Joins first, so the maximum read is final and not raced with the thread.
  int mostWaiting() {
    problem();
    return m_mostWaiting;
  }

 private:
  void judge(HostFixture& f, int count) {
    auto inbox = f.folder(mailhost::olFolderInbox);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // judged advances only when a message was stamped; a pass with nothing unprocessed just waits
    // and rescans.
    for (int judged = 0; judged < count && std::chrono::steady_clock::now() < giveUp;) {
      std::shared_ptr<mailhost::OutlookItem> next;
      int waiting = 0;
      for (int i = 1; i <= inbox->Items()->Count(); ++i) {
        auto item = inbox->Items()->Item(i);
        // A message counts as waiting until it bears the processed property, the one this worker
        // adds.
        if (item->UserProperties()->Item(kPropProcessed)) continue;
        ++waiting;
        if (!next) next = item;
      }
      // Samples the backlog before each judgement; the test bounds it by maxWaiting.
      m_mostWaiting = std::max(m_mostWaiting, waiting);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!next) continue;
      next->UserProperties()->Add(kPropSpamReason)->SetValue(mailhost::Variant(m_reason));
      next->UserProperties()->Add(kPropProcessed)->SetValue(mailhost::Variant("1"));
      next->Save();
      ++judged;
    }
  }

  const std::string m_reason;
  std::string m_problem;
  int m_mostWaiting = 0;
  std::thread m_thread;
};

// With 30 messages and maxWaiting 4, DemoRun must stay at most four ahead of the worker; a maximum
// of at least 1 shows a backlog was seen.
TEST(DemoRun, DeliversOnlyAFewMessagesAheadOfTheWorker) {
  test::AddinEnvironment env;
  HostFixture f;
  test::TempDir dir;
  constexpr int kCount = 30;
  for (int i = 0; i < kCount; ++i)
    test::writeFile(dir.file("m" + std::to_string(i) + ".eml"),
                    mail("friend@home.example", "Note " + std::to_string(i)));
  DemoRun::Options o;
  o.mail = {fs::path(dir.path())};
  o.maxWaiting = 4;
  Outcome r;
  int mostWaiting = 0;
  {
    InOrderWorker worker(f, kCount);
    r = runDemo(f, o);
    EXPECT_EQ(worker.problem(), "");
    mostWaiting = worker.mostWaiting();
  }
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("30 message(s) in "), std::string::npos) << r.out;
  // Every reason reads "No spam found", so all 30 are ham; the summary head ends in ":" before "
  // 30 ham".
  EXPECT_NE(r.out.find(": 30 ham"), std::string::npos) << r.out;
  EXPECT_GE(mostWaiting, 1);
  EXPECT_LE(mostWaiting, o.maxWaiting);
}

// Whatever a mail brings, its row has six fields in their order: a "|" inside a field is
// written "\|", a format character (which would reorder or hide text) as \u{XXXX}.
TEST(DemoRun, HostileTextsNeitherForgeNorReorderARow) {
  // Each case gives raw header text and the expected sender and subject columns; the second plain
  // subject imitates a whole row and must stay one field.
  const struct {
    const char* from;     // the From field
    const char* subject;  // the Subject field
    const char* sender;   // the row's fields
    const char* shown;
  } cases[] = {
      {"a@home.example", "=?utf-8?q?Injected_|_spam_|_X?=", "a@home.example",
       "Injected \\| spam \\| X"},
      {"b@home.example", "x | spam | Blacklist | - | /Personal Folders/Spam", "b@home.example",
       "x \\| spam \\| Blacklist \\| - \\| /Personal Folders/Spam"},
      {"c@home.example", "=?utf-8?q?invoice_=E2=80=AEfdp.exe?=", "c@home.example",
       "invoice \\u{202E}fdp.exe"},
      {"d@home.example",
       "=?utf-8?q?=E2=81=A6left=E2=81=A9_zero=E2=80=8Bwidth=EF=BB=BF_mark=E2=80=8E?=",
       "d@home.example", "\\u{2066}left\\u{2069} zero\\u{200B}width\\u{FEFF} mark\\u{200E}"},
      {"e@home.example", "=?iso-8859-1?q?soft=ADhyphen_=E9t=E9?=", "e@home.example",
       "soft\\u{00AD}hyphen \xC3\xA9t\xC3\xA9"},
      {"f@home.example", "ends in a backslash \\", "f@home.example", "ends in a backslash \\"},
      {"\"Pipe\" <pipe|x@home.example>", "pipe in the sender", "pipe\\|x@home.example",
       "pipe in the sender"},
  };
  test::AddinEnvironment env;
  HostFixture f;
  test::TempDir dir;
  const int n = writeMails(dir, cases);
  DemoRun::Options o;
  o.mail = {fs::path(dir.path())};
  Outcome r;
  {
    // The reason itself holds a "|", so the reason column must show it escaped as well.
    InOrderWorker worker(f, n, "No spam found | white");
    r = runDemo(f, o);
    EXPECT_EQ(worker.problem(), "");
  }
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(r.out);
  // Rows are split on " | " as a reader of the output would; an escaped bar reads " \| ", so it
  // never splits, while an unescaped one would add cells.
  for (std::string line; std::getline(lines, line);) {
    // Skips the summary and any other line without a separator.
    if (line.find(" | ") == std::string::npos) continue;
    std::vector<std::string>& cells = rows.emplace_back();
    for (std::size_t at = 0;;) {
      const std::size_t bar = line.find(" | ", at);
      cells.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
      if (bar == std::string::npos) break;
      at = bar + 3;
    }
  }
  // Exactly one row per mail: no injected text may add a row.
  ASSERT_EQ(rows.size(), std::size(cases)) << r.out;
  for (const auto& c : cases) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& cells) {
      return !cells.empty() && cells[0] == c.sender;
    });
    ASSERT_NE(row, rows.end()) << c.sender << "\n" << r.out;
    const std::vector<std::string> expected = {
        c.sender, c.shown, "ham", "-", "No spam found \\| white", "/Personal Folders/Inbox"};
    EXPECT_EQ(*row, expected) << c.sender;
  }
}

// Each case runs on a fresh host with no worker, so only skips, delivery failures, the 1 s timeout
// or a signal can end it.
TEST(DemoRun, EndingsGiveTheirExitCodes) {
  test::AddinEnvironment env;
  test::TempDir dir;
  // An enveloped S/MIME message gets a class other than IPM.Note, so DemoRun prints a skipped row
  // instead of waiting for the worker.
  test::writeFile(dir.file("smime.eml"),
                  "From: signer@secure.example\nSubject: Signed\nMIME-Version: 1.0\n"
                  "Content-Type: application/pkcs7-mime; smime-type=enveloped-data\n"
                  "Content-Transfer-Encoding: base64\n\nMIAGCSqGSIb3DQEHA6CAMIACAQAxggHX\n");
  fs::create_directories(dir.file("empty"));
  // An mbox whose only message has no header; the problem names the file and message number, as
  // "box.mbox#1".
  test::writeFile(dir.file("box.mbox"), "From a@b.example Mon Jan  1 00:00:00 2024\nno header\n");
  test::writeFile(dir.file("plain.eml"), mail("a@home.example", "Never judged"));
  const struct {
    const char* name;
    std::vector<fs::path> mail;
    int signal;
    int code;
    const char* out;  // a part of the output
    const char* err;  // a part of the problems written
    int quits;
  } cases[] = {
      {"a message never handed to the worker",
       {dir.file("smime.eml")},
       0,
       0,
       "signer@secure.example | Signed | skipped | - | class IPM.Note.SMIME",
       "",
       0},
      {"a missing file",
       {dir.file("smime.eml"), dir.file("gone.eml")},
       0,
       1,
       "1 message(s) or file(s) could not be delivered",
       "skipped ",
       0},
      {"a message without header",
       {dir.file("box.mbox")},
       0,
       1,
       "1 message(s) or file(s) could not be delivered",
       "box.mbox#1: the message at line 1 has no header",
       0},
      {"nothing to deliver", {dir.file("empty")}, 0, 1, "", "no message to deliver", 0},
      {"not judged in time",
       {dir.file("plain.eml")},
       0,
       1,
       "1 message(s) in ",
       "not every message was judged; the add-in's log is in /addin/logs/",
       0},
      {"SIGTERM", {dir.file("smime.eml")}, SIGTERM, 128 + SIGTERM, "0 message(s)", "terminated", 1},
      {"SIGINT", {dir.file("smime.eml")}, SIGINT, 128 + SIGINT, "0 message(s)", "interrupted", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFixture f;
    DemoRun::Options o;
    o.mail = c.mail;
    o.timeoutS = 1;  // no worker judges here
    // A fixed log path, so the expected error text can name it.
    o.addinLog = "/addin/logs/";
    const Outcome r = runDemo(f, o, c.signal);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Only messages left unjudged point to the add-in.
    EXPECT_EQ(r.err.find("not every message") != std::string::npos,
              std::string(c.name) == "not judged in time")
        << r.err;
    // quitHost runs only on the signal path, before the summary is written.
    EXPECT_EQ(r.quits, c.quits);
  }
}

// An output stream already in a bad state ends the run with 1 at the end of its first loop turn,
// before any verdict.
TEST(DemoRun, AClosedOutputStopsTheRun) {
  test::AddinEnvironment env;
  test::TempDir dir;
  test::writeFile(dir.file("a.eml"), mail("a@home.example", "A"));
  HostFixture f;
  DemoRun::Options o;
  o.mail = {dir.file("a.eml")};
  std::ostringstream out, err;
  out.setstate(std::ios::badbit);
  DemoRun demo(
      o, f.hostPtr(), [] {}, [] { return 0; }, out, err);
  EXPECT_EQ(demo.run(), 1);
  EXPECT_NE(err.str().find("the output was closed"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace vel
