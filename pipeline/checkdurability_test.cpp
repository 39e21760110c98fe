// Nothing lost when the mail host is killed in the middle of a check or its store's disk is
// full: the key stays queued until the check's results are saved, a check cut short is done
// again, one whose results were saved is only finished, and each message counts once.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/testutil.h"
#include "mailhost/store/sqlitedb.h"
#include "pipeline/checkjournal.h"
#include "pipeline/checktestutil.h"

namespace vel {
namespace {

class DurabilityTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
    userIni("movetofolder=1\r\ntargetfolder=" + top + "/Spam\r\n[blacklist]\r\nenabled=1\r\n");
  }
  void TearDown() override {
    mailhost::SimulateFullDisk(false);
    CheckTest::TearDown();
  }
  std::string log() {
    FlushLogger();
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
      text += test::readFile(f.path().string());
    return text;
  }
  std::string statsFile() const {
    return data() + kStatisticsFolder + FormatDateTime("yyyy-mm", Now()) + ".ini";
  }
  // Steps the worker until it waits again.
  void work() {
    for (int i = 0; i < 20; ++i) {
      w->Step();
      if (w->CurrentRunMode() == TRMWaiting) return;
    }
    FAIL() << "the worker does not come to rest";
  }
  // The message ends judged once: tagged, in the spam folder, one reason, counted once.
  void expectJudgedOnce(const std::string& subject) {
    auto m = find(subject);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(folderPath(m), top + "/Spam");
    EXPECT_EQ(m->Subject(), "**SPAM** " + subject);
    EXPECT_EQ(prop(m, kPropSpamReason), "Blacklist-Entry *@spam.example\r\n");
    EXPECT_TRUE(prop(m, kPropProcessed).starts_with("2024-01-15 12:00:"))
        << prop(m, kPropProcessed);
    EXPECT_EQ(stat("Messages", "Count"), 1);
    EXPECT_EQ(stat("Messages", "Spam"), 1);
    EXPECT_EQ(stat("From-domains", "spam.example"), 1);
    EXPECT_EQ(w->PendingCount(), 0);
  }
};

TEST_F(DurabilityTest, WithTheStoreDiskFullTheKeyStaysQueuedAndIsJudgedOnceSpaceReturns) {
  start();
  auto item = deliver(eml("Seller <seller@spam.example>", "Offer", "f1@spam.example"));
  const std::string key = keyOf(item);
  item.reset();
  mailhost::SimulateFullDisk(true);
  w->AddEntry(key, kStampNow);
  work();
  EXPECT_EQ(w->PendingCount(), 1) << "not taken off the queue";
  EXPECT_EQ(test::readFile(data() + kPendingEnt), key + "\r\n");
  const std::string text = log();
  EXPECT_NE(text.find("TWorker.CheckMessageItem Exception Save DisID: store: step: database or "
                      "disk is full"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("TWorker.CheckMessageItem Exception MI.save failed: store: step: database "
                      "or disk is full"),
            std::string::npos)
      << text;
  EXPECT_EQ(stat("Messages", "Count"), 0) << "a check without saved results counts nothing";
  auto m = find("Offer");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(folderPath(m), top + "/Inbox");
  EXPECT_EQ(prop(m, kPropProcessed), "<none>");
  m.reset();

  // Still full at the first retry; space returns before the second.
  fake.advanceMs(kSaveRetryFirstMs + 1);
  work();
  EXPECT_EQ(w->PendingCount(), 1);
  mailhost::SimulateFullDisk(false);
  fake.advanceMs(2 * kSaveRetryFirstMs + 1);
  work();
  expectJudgedOnce("Offer");
  EXPECT_EQ(test::readFile(data() + kPendingEnt), "");
}

// A kill at each point of a check; the next start finishes it and counts the message once.
TEST_F(DurabilityTest, AfterAKillAtAnyPointOfACheckTheMessageIsJudgedAndCountedOnce) {
  enum Point {
    BeforeCheck,
    AfterIdSave,
    AfterRecord,
    AfterSave,
    AfterCommit,
    AfterMove,
    AfterStatistics
  };
  const struct {
    Point at;
    const char* name;
  } cases[] = {{BeforeCheck, "queued, not checked"},
               {AfterIdSave, "id saved, results not"},
               {AfterRecord, "journal record written, results not saved"},
               {AfterSave, "results saved, no commit line"},
               {AfterCommit, "results saved and committed, not moved"},
               {AfterMove, "moved, statistics not written"},
               {AfterStatistics, "statistics written, key still in pending.ent"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string subject = std::string("Offer ") + c.name;
    start();
    auto item = deliver(
        eml("Seller <seller@spam.example>", subject, "k" + std::to_string(c.at) + "@spam.example"));
    std::string key = keyOf(item);
    if (c.at == AfterIdSave || c.at == AfterRecord) {
      item->UserProperties()->Add(kPropProcessed, mailhost::olText);
      item->UserProperties()->Add(kPropID, mailhost::olText)->SetValue(w->NewMessageID());
      item->Save();
    }
    item.reset();
    // The whole check with its statistics written.
    if (c.at >= AfterSave) {
      check->CheckMessageItem(*w, key);
      w->SaveResults(true);
    }
    // The kill: this worker does nothing more (its end would save what it holds, so it ends
    // first), and the files are brought back to the state a kill at that point leaves.
    w->ExitOLConnection();
    w.reset();
    if (c.at == AfterRecord)
      test::writeFile(data() + kCheckJournal, "R\t" + key + "\t1\t2024-01-15 12:00:00\t@" +
                                                  statsFile() + "\tMessages=Count\n");
    if (c.at >= AfterSave) {
      std::string journal = test::readFile(data() + kCheckJournal);
      ASSERT_NE(journal.find("\nW\t"), std::string::npos) << journal;
      if (c.at < AfterStatistics) std::filesystem::remove(statsFile());  // never written
      if (c.at == AfterSave) journal.resize(journal.find("\nC\t") + 1);  // no commit line
      if (c.at <= AfterCommit) {
        auto m = find(subject);
        auto back =
            mailhost::QueryInterface<MailItem>(m->Move(host.folder(mailhost::olFolderInbox)));
        const std::string moved = keyOf(back);
        for (size_t at; (at = journal.find(key)) != std::string::npos;)
          journal.replace(at, key.size(), moved);
        key = moved;
      }
      test::writeFile(data() + kCheckJournal, journal);
    }
    test::writeFile(data() + kPendingEnt, key + "\r\n");

    start();
    expectJudgedOnce(subject);

    // Clean slate for the next case.
    w->ExitOLConnection();
    w.reset();
    if (auto m = find(subject)) m->Delete();
    std::filesystem::remove(statsFile());
    std::filesystem::remove(data() + kCheckJournal);
    std::filesystem::remove_all(data() + "mids");
  }
}

}  // namespace
}  // namespace vel
