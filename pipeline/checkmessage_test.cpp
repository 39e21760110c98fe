// The message check on the real road: messages delivered into the mail host, a worker
// connected to it, and the check run on their keys; the assertions read the store.
#include "pipeline/checkmessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <filesystem>
#include <thread>

#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/steppingclock_testutil.h"
#include "core/base/testutil.h"
#include "core/base/userinilock_testutil.h"
#include "core/engines/blastlock.h"
#include "core/engines/blastrater.h"
#include "core/engines/blasttestutil.h"
#include "core/engines/dnsresponder_testutil.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"
#include "core/mail/headerobject.h"
#include "core/mail/outlookfolders.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/checktestutil.h"
#include "pipeline/removeoldspamu.h"
#include "pipeline/spamactions.h"
#include "pipeline/workerthread.h"

namespace vel {
namespace {

// ---------------------------------------------------------------- verdicts and actions

TEST_F(CheckTest, BlacklistedSpamIsTaggedMarkedReadMovedAndCounted) {
  // A wildcard entry matching every sender of the domain; the reason line quotes it.
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  // distribution=1 files moved spam into day subfolders under the target, as the folder path below
  // shows.
  userIni("markread=1\r\nmovetofolder=1\r\ntargetfolder=" + top +
          "/Spam\r\n[extraoptionsmorespam]\r\ndistribution=1\r\n[blacklist]\r\nenabled=1\r\n");
  start();
  // run delivers the message, checks it and returns the item found afterwards, or nullptr when it
  // is gone.
  auto m = run(eml("Seller <seller@spam.example>", "Offer", "s1@spam.example"));
  ASSERT_NE(m, nullptr);
  // With no spamid the default tag "**SPAM** " goes before the subject.
  EXPECT_EQ(m->Subject(), "**SPAM** Offer");
  EXPECT_FALSE(m->UnRead());
  EXPECT_EQ(folderPath(m), top + "/Spam/2024/01/15");
  EXPECT_EQ(prop(m, kPropSpamReason), "Blacklist-Entry *@spam.example\r\n");
  // The stamp carries the fake clock's time, written with the results.
  EXPECT_EQ(prop(m, kPropProcessed), "2024-01-15 12:00:00");
  EXPECT_NE(prop(m, kPropID), "<none>");
  // The move leaves the Inbox empty.
  EXPECT_EQ(host.folder(mailhost::olFolderInbox)->Items()->Count(), 0);
  // One check counts one message, one spam, and one entry each for the sender's domain, the day
  // and the weekday.
  EXPECT_EQ(stat("Messages", "Count"), 1);
  EXPECT_EQ(stat("Messages", "Spam"), 1);
  EXPECT_EQ(stat("From-domains", "spam.example"), 1);
  EXPECT_EQ(stat("SpamByDay", "2024-01-15"), 1);
  EXPECT_EQ(stat("SpamByWeekday", "Monday"), 1);
}

// Both lists match the sender.
TEST_F(CheckTest, WhitelistedMailIsLeftInPlaceAndCounted) {
  test::writeFile(data() + kWhitelistOn, "alice@example.org\r\n");
  test::writeFile(data() + kBlacklistOn, "*@example.org\r\n");
  userIni("movetofolder=1\r\ntargetfolder=" + top + "/Spam\r\n[whitelist]\r\nenabled=1\r\n"
          "[blacklist]\r\nenabled=1\r\n");
  start();
  auto m = run(eml("Alice <alice@example.org>", "Lunch", "w1@example.org"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Subject(), "Lunch") << "the whitelist wins over the blacklist";
  EXPECT_TRUE(m->UnRead());
  EXPECT_EQ(folderPath(m), top + "/Inbox");
  // Only the whitelist line: the blacklist step is skipped once a white entry is found.
  EXPECT_EQ(prop(m, kPropSpamReason), "Whitelist-Entry alice@example.org\r\n");
  EXPECT_EQ(stat("Messages", "Whitelisted"), 1);
  EXPECT_EQ(stat("Messages", "Spam"), 0);
}

TEST_F(CheckTest, DuplicatesAreSpamOrDeletedAtOnce) {
  // Two rounds, each with its own user.ini, worker and message ids, so the second round's first
  // message is new to the duplicate database.
  for (bool instant : {false, true}) {
    SCOPED_TRACE(instant);
    userIni(std::string("[dupechecker]\r\nenabled=1\r\ninstantdeldupes=") + (instant ? "1" : "0") +
            "\r\n");
    start();
    const std::string mid = std::string("d@") + (instant ? "i" : "k") + ".example";
    auto first = run(eml("a@example.org", instant ? "DupA" : "DupB", mid));
    ASSERT_NE(first, nullptr);
    // The first copy finds nothing in the database and gets no reason.
    EXPECT_EQ(prop(first, kPropSpamReason), "<none>");
    auto again = run(eml("a@example.org", instant ? "DupA2" : "DupB2", mid));
    if (instant) {
      EXPECT_EQ(again, nullptr) << "deleted at once";
      // This count comes from the first round's duplicate; an instantly deleted one counts no
      // spam.
      EXPECT_EQ(stat("Messages", "Spam"), 1) << "only the first round's spam counts";
    } else {
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(again->Subject(), "**SPAM** DupB2");
      EXPECT_EQ(prop(again, kPropSpamReason), "Dupe-Check \r\n");
      EXPECT_EQ(stat("Messages", "Spam"), 1);
    }
    // The worker is disconnected and dropped so the next start() builds one with the next round's
    // settings.
    w->ExitOLConnection();
    w.reset();
  }
}

// Markers x the program's user properties x check flags: is the message judged?
TEST_F(CheckTest, ProcessingMatrix) {
  // One row: the stamp and user property put on the item, the key's marker, the check flags, the
  // item's sensitivity and importance, and whether a verdict is expected.
  struct Case {
    const char* name;
    bool processed, user;
    std::string marker;
    int flags, sensitivity, importance;
    bool judged;
  };
  // Traces: "checked before" has a non-empty stamp, so nothing is judged until "!" or "[" forces
  // it; "not spam by user" stays unjudged unless "!" or "+"; with skip-unread and skip-read both
  // set every message is skipped, yet user spam is still judged.
  const Case cases[] = {
      {"new", false, false, "", 0, 0, 1, true},
      {"checked before", true, false, "", 0, 0, 1, false},
      {"checked before, re-check", true, false, "!", 0, 0, 1, true},
      {"checked before, requeued", true, false, "[", 0, 0, 1, true},
      {"checked before, user spam", true, false, "+", 0, 0, 1, true},
      {"not spam by user", false, true, "", 0, 0, 1, false},
      {"not spam by user, re-check", false, true, "!", 0, 0, 1, true},
      {"not spam by user, then consider as spam", false, true, "+", 0, 0, 1, true},
      {"flags: skip unread", false, false, "", 0x01, 0, 1, false},
      {"flags: skip read", false, false, "", 0x02, 0, 1, true},
      {"flags 0x03 spare user spam", false, false, "+", 0x03, 0, 1, true},
      {"flags: private", false, false, "", 0x04, 2, 1, false},
      {"flags: personal", false, false, "", 0x80, 1, 1, false},
      {"flags: confidential", false, false, "", 0x08, 3, 1, false},
      {"flags: confidential not set", false, false, "", 0x08, 0, 1, true},
      {"flags: low", false, false, "", 0x20, 0, 0, false},
      {"flags: normal", false, false, "", 0x40, 0, 1, false},
      {"flags: high", false, false, "", 0x10, 0, 2, false},
      {"flags: high, item normal", false, false, "", 0x10, 0, 1, true},
  };
  // Every sender of the domain is blacklisted, so a judged message always gets a tag and the
  // verdict can be read from the subject.
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts the worker with its own checkflags.
    userIni("[blacklist]\r\nenabled=1\r\n[special]\r\ncheckflags=" + std::to_string(c.flags) +
            "\r\n");
    start();
    const std::string subject = "Case" + std::to_string(++n);
    auto item = deliver(eml("x@spam.example", subject, subject + "@spam.example"));
    item->SetSensitivity(c.sensitivity);
    item->SetImportance(c.importance);
    // "old" is a non-empty stamp, which marks the message as checked before.
    if (c.processed) item->UserProperties()->Add(kPropProcessed)->SetValue("old");
    if (c.user) item->UserProperties()->Add(kPropUser)->SetValue("1");
    item->Save();
    // The marker goes in front of the key, as the worker's queue carries it.
    check->CheckMessageItem(*w, c.marker + keyOf(item));
    auto m = find(subject);
    ASSERT_NE(m, nullptr);
    // Judged means the subject changed.
    EXPECT_EQ(m->Subject() != subject, c.judged) << m->Subject();
    w->ExitOLConnection();
    w.reset();
  }
}

TEST_F(CheckTest, ReasonsGrowOverRechecksAndTheTagIsWrittenOnce) {
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  // The tag fills in the detector's name.
  userIni("spamid=[SPAM $spamdetector]\r\n[blacklist]\r\nenabled=1\r\n");
  start();
  auto item = deliver(eml("x@spam.example", "Again", "r@spam.example"));
  const std::string key = keyOf(item);
  // The first check is a plain one, the next two are re-checks with "!".
  for (int i = 0; i < 3; ++i) check->CheckMessageItem(*w, (i ? "!" : "") + key);
  auto m = find("Again");
  ASSERT_NE(m, nullptr);
  // The subject already begins with the tag this message gets, so the re-checks do not tag it
  // again.
  EXPECT_EQ(m->Subject(), "[SPAM Blacklist] Again");
  EXPECT_EQ(prop(m, kPropSpamReason),
            "Blacklist-Entry *@spam.example\r\nBlacklist-Entry *@spam.example\r\n"
            "Blacklist-Entry *@spam.example\r\n")
      << "each check appends its reason on lines of its own";
}

TEST_F(CheckTest, UserSpamOnAMessageMarkedNotSpamIsActedOn) {
  userIni("markread=1\r\n");
  start();
  auto item = deliver(eml("friend@example.org", "Mine", "u@example.org"));
  // The user property says not spam; the "+" marker overrides it.
  item->UserProperties()->Add(kPropUser)->SetValue("1");
  item->Save();
  check->CheckMessageItem(*w, "+" + keyOf(item));
  auto m = find("Mine");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Subject(), "**SPAM** Mine");
  EXPECT_FALSE(m->UnRead());
  EXPECT_EQ(prop(m, kPropSpamReason), "Considered as spam by user. \r\n");
  // Counted under Detectors as By User.
  EXPECT_EQ(stat("Detectors", "By User"), 1);
}

TEST_F(CheckTest, AForeignIdIsReplacedByANewOne) {
  userIni("");
  start();
  auto item = deliver(eml("a@example.org", "Ids", "id@example.org"));
  // A stored id that is no valid message id and contains path separators.
  item->UserProperties()->Add(kPropID)->SetValue("../../etc/passwd");
  item->Save();
  check->CheckMessageItem(*w, keyOf(item));
  auto m = find("Ids");
  ASSERT_NE(m, nullptr);
  const std::string id = prop(m, kPropID);
  // Replaced by a new id, because the id names learning files.
  EXPECT_NE(id, "../../etc/passwd");
  EXPECT_EQ(id.find('/'), std::string::npos);
  EXPECT_FALSE(id.empty());
  // A valid id is kept.
  check->CheckMessageItem(*w, "!" + keyOf(m));
  EXPECT_EQ(prop(find("Ids"), kPropID), id);
}

TEST_F(CheckTest, ItemsThatAreGoneOrInTheOutboxAreDropped) {
  userIni("");
  start();
  // An item in the Outbox is refused when opened, so no stamp is written.
  auto out = host.addMail(host.folder(mailhost::olFolderOutbox), "Outgoing");
  check->CheckMessageItem(*w, keyOf(out));
  EXPECT_EQ(prop(out, kPropProcessed), "<none>");
  // A key naming no item fails to open and counts nothing.
  check->CheckMessageItem(*w, "00DEADBEEF//00FF");
  EXPECT_EQ(stat("Messages", "Count"), 0);
}

TEST_F(CheckTest, AMessageCountsOnceForEachTimeItIsChecked) {
  userIni("");
  start();
  auto item = deliver(eml("a@example.org", "Twice", "t@example.org"));
  check->CheckMessageItem(*w, keyOf(item));
  // Announced again (its new-mail mark was not cleared): skipped by its stamp.
  check->CheckMessageItem(*w, keyOf(item));
  // The second announcement found a non-empty stamp and counted nothing.
  EXPECT_EQ(stat("Messages", "Count"), 1);
  // The user's re-check judges it again.
  check->CheckMessageItem(*w, "!" + keyOf(item));
  EXPECT_EQ(stat("Messages", "Count"), 2);
}

TEST_F(CheckTest, AKeyWithoutStoreIsOpened) {
  userIni("");
  start();
  auto item = deliver(eml("a@example.org", "NoStore", "ns@example.org"));
  // The requeue marker with a bare entry id: the empty store id still opens the item, and the
  // stamp shows it was checked.
  check->CheckMessageItem(*w, "[" + item->EntryID());
  EXPECT_EQ(prop(find("NoStore"), kPropProcessed), "2024-01-15 12:00:00");
}

TEST_F(CheckTest, InstantDeletionCountsNoSpam) {
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  // instantdelete removes blacklisted spam instead of keeping it.
  userIni("instantdelete=1\r\n[blacklist]\r\nenabled=1\r\n");
  start();
  EXPECT_EQ(run(eml("x@spam.example", "Gone", "g@spam.example")), nullptr);
  // The message counts, the spam does not.
  EXPECT_EQ(stat("Messages", "Count"), 1);
  EXPECT_EQ(stat("Messages", "Spam"), 0);
}

TEST_F(CheckTest, SpamFolderDistribution) {
  struct Case {
    int distribution, distritype;
    std::string sub;
  };
  // Each case names the path expected under the target folder: none without distribution, day
  // levels for 1, a single folder with spaces for distritype 1, two levels for 2 and 3.
  const Case cases[] = {{0, 0, ""}, {1, 0, "/2024/01/15"}, {1, 1, "/2024 01 15"},
                        {2, 0, "/2024/03"},  {3, 0, "/2024/01"}};
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    userIni("movetofolder=1\r\ntargetfolder=" + top +
            "/Junk\r\n[blacklist]\r\nenabled=1\r\n[extraoptionsmorespam]\r\ndistribution=" +
            std::to_string(c.distribution) + "\r\ndistritype=" + std::to_string(c.distritype) +
            "\r\n");
    start();
    const std::string subject = "Dist" + std::to_string(++n);
    auto m = run(eml("x@spam.example", subject, subject + "@x"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(folderPath(m), top + "/Junk" + c.sub);
    w->ExitOLConnection();
    w.reset();
  }
}

// ---------------------------------------------------------------- scoring and DNS blocklists

class DnsblCheckTest : public CheckTest {
 protected:
  // A resolver that asks the responder, with the zone "bl.test" under the name "TestBL".
  // No answer meets the query time-out, however slowly the responder runs.
  void useResponder(const std::string& zoneName = "TestBL+extra") {
    // The resolver asks the local responder on its port.
    auto r = std::make_unique<THostResolverThread>(
        data() + "dnsbllist", 4, 2, false,
        ResolverSettings{"127.0.0.1:" + std::to_string(dns.port()), 10000, 2});
    r->AddDNSBL(zoneName, "bl.test", TDNSBLZone::kIP4);
    // Replaces the worker's resolver so DNSBL lookups go to the responder.
    w->Engines().Resolver = std::move(r);
  }
  // Looks the address up until the answer is in the cache (the responder is local).
  void warm(const std::string& ip) {
    // Polls up to 5000 times a millisecond apart, so the wait ends after about five seconds at
    // most.
    for (int i = 0; i < 5000 && w->Engines().Resolver->testip(ip) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  testutil::DnsResponder dns;
};

TEST_F(DnsblCheckTest, HitsMissesMinimumAndScore) {
  struct Case {
    const char* name;
    int hitminimum, scoreperhit, negativ;
    bool listed, spam;
  };
  // Traces: one listed hit meets a minimum of 1 and is spam; with a minimum of 2 one hit is not
  // enough; with -50 points per hit against a threshold of -40, AddScore's running test turns the
  // same single hit into spam.
  const Case cases[] = {
      {"listed", 1, 0, -9999, true, true},
      {"not listed", 1, 0, -9999, false, false},
      {"below the minimum", 2, 0, -9999, true, false},
      {"below the minimum, spam by score", 2, -50, -40, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh address per case, so no cached answer carries over.
    const std::string ip = "203.0.113." + std::to_string(++n);
    // A listed address is queried with its octets reversed under the zone.
    if (c.listed) dns.list(std::to_string(n) + ".113.0.203.bl.test");
    userIni("[scoring]\r\nenabled=1\r\nnegativscore=" + std::to_string(c.negativ) +
            "\r\n[activednsbls]\r\nTestBL=TestBL\r\n[dnsbl]\r\nenabled=1\r\nhitminimum=" + std::to_string(c.hitminimum) +
            "\r\nscoreperhit=" + std::to_string(c.scoreperhit) +
            "\r\n[special]\r\nprocessingorder=DNSBLs\r\n");
    start();
    useResponder();
    warm(ip);
    const std::string subject = "Bl" + std::to_string(n);
    // The message arrives through the case's relay address.
    auto m = run(eml("a@example.org", subject, subject + "@x", "body\r\n", ip));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject() != subject, c.spam);
    const std::string reason = prop(m, kPropSpamReason);
    // The DNSBL reason line appears for every listed case, spam or not.
    EXPECT_EQ(reason.find("DNSBL: " + ip + " TestBL \r\n") != std::string::npos, c.listed)
        << reason;
    w->ExitOLConnection();
    w.reset();
  }
  // Three listed cases, each with one hit and one DNSBL detector count.
  EXPECT_EQ(stat("Dnsbl-hits", "TestBL"), 3);
  EXPECT_EQ(stat("Detectors", "DNSBL"), 3);
  // Scoring is on in every case; the three without points land in the bucket holding 0.
  EXPECT_EQ(stat("Scoring", "Points from 0 to 99"), 3);
  EXPECT_EQ(stat("Scoring", "Points from -100 to -1"), 1) << "-50 has a bucket of its own";
}

TEST_F(DnsblCheckTest, WhileOthersWaitAPendingMessageIsRequeuedOnceWithItsStoreAndMarker) {
  // The zone never answers, so the check cannot finish its DNSBL step.
  dns.setZone("bl.test", {0, true, false});  // never answers
  userIni("[special]\r\nprocessingorder=DNSBLs\r\n");
  start();
  useResponder();
  auto item = deliver(eml("a@example.org", "Slow", "slow@x", "body\r\n", "203.0.113.9"));
  // Another entry waits, so this message is put back instead of holding the queue.
  w->AddEntry("00OTHER//00", kStampNow);
  // The key starts with a marker byte of its own.
  check->CheckMessageItem(*w, "\xB0" + keyOf(item));
  const auto q = w->PendingSnapshot();
  ASSERT_EQ(q.size(), 2u);
  // Requeued behind the other entry, with "[" in front of its original marker, store and entry id.
  EXPECT_EQ(q[1].Text, "[\xB0" + keyOf(item));
  EXPECT_EQ(find("Slow")->Subject(), "Slow") << "no verdict and no actions yet";
}

// ---------------------------------------------------------------- languages and scoring

namespace {
const std::string kKlingon =
    "qapla batlh tlhIngan maH nuqneH majQa Heghlu'meH QaQ jajvam qapla batlh tlhIngan maH\r\n";
const std::string kVulcan =
    "live long and prosper, the needs of the many outweigh the needs of the few or the one\r\n";

// Writes v as four bytes, lowest first.
void putInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}
// A languages.def with two made-up languages, each learnt from one text.
std::string languagesDef() {
  std::string s;
  // Detection wants a dozen languages: ten made-up others from pseudo-random words.
  std::vector<std::pair<std::string, std::string>> langs = {{"Klingon", kKlingon},
                                                            {"Vulcan", kVulcan}};
  // A fixed seed and a linear congruential step make the ten fill-in languages the same on every
  // run.
  uint32_t seed = 7;
  for (int l = 0; l < 10; ++l) {
    std::string text;
    while (text.size() < 300) {
      for (int k = 0; k < 5; ++k) {
        seed = seed * 1103515245u + 12345u;
        // Letters come from the higher bits of the state.
        text += char('a' + (seed >> 16) % 26);
      }
      text += ' ';
    }
    langs.emplace_back("Other" + std::to_string(l), text);
  }
  // Header fields first, then each language's name and its profile of length-prefixed n-grams.
  putInt(s, 0);
  putInt(s, static_cast<int32_t>(langs.size()));
  for (const auto& [name, text] : langs) {
    // Profiles are built from the text three times over, as the message bodies below are.
    const auto profile = TLanguageCollection::BuildProfile(text + text + text);
    putInt(s, 0);
    putInt(s, static_cast<int32_t>(name.size()));
    s += name;
    s.push_back(1);
    putInt(s, static_cast<int32_t>(profile.size()));
    for (const auto& e : profile) {
      putInt(s, static_cast<int32_t>(e.gram.size()));
      s += e.gram;
    }
  }
  return s;
}
}  // namespace

TEST_F(CheckTest, SpamLanguagesAndScoreBoundaries) {
  // The languages definition is read from the program folder.
  std::filesystem::create_directories(folders.programFolder());
  test::writeFile(folders.programFolder() + kLanguagesDef, languagesDef());
  struct Case {
    const char* name;
    std::string body;
    bool scoring;
    int perhit, negativ;
    bool spam;
    const char* detector;
  };
  // Traces: scoring off leaves a hit that carries points unjudged; -10 against -5 is spam while
  // adding and the final score names ScoreSpam; -10 against -10 waits for the inclusive final
  // test; -10 against -11 stays good.
  const Case cases[] = {
      {"spam language", kKlingon, false, 0, -9999, true, "Language"},
      {"other language", kVulcan, false, 0, -9999, false, ""},
      {"points only, scoring off", kKlingon, false, -10, -5, false, ""},
      {"below the threshold while adding", kKlingon, true, -10, -5, true, "ScoreSpam"},
      {"at the threshold: spam by the final score only", kKlingon, true, -10, -10, true,
       "ScoreSpam"},
      {"above the threshold", kKlingon, true, -10, -11, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the language check runs; with a non-zero scoreperhit its hit adds points instead of
    // giving its own verdict.
    userIni("spamid=[$spamdetector]\r\n[languagecheck]\r\nenabled=1\r\nKlingon=Klingon\r\nscoreperhit=" +
            std::to_string(c.perhit) + "\r\n[scoring]\r\nenabled=" + (c.scoring ? "1" : "0") +
            "\r\nnegativscore=" + std::to_string(c.negativ) +
            "\r\n[special]\r\nprocessingorder=Languages\r\n");
    start();
    const std::string subject = "Lang" + std::to_string(++n);
    auto m = run(eml("a@example.org", subject, subject + "@x", c.body + c.body + c.body));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject(), c.spam ? "[" + std::string(c.detector) + "] " + subject : subject);
    if (c.body == kKlingon) {
      EXPECT_NE(prop(m, kPropSpamReason).find("Spamlanguage: Klingon "), std::string::npos);
    }
    w->ExitOLConnection();
    w.reset();
  }
  // The five Klingon cases each count a language hit, whatever the verdict.
  EXPECT_EQ(stat("Language-hits", "Klingon"), 5);
  EXPECT_EQ(stat("Detectors", "Language"), 5);
  EXPECT_EQ(stat("Detectors", "Scoring"), 1) << "only the running score below the threshold";
}

// Every detector's points reach the final score, whatever the order of the detectors; the
// reason names the real total, each reason line ends in CR LF; a score exactly at a threshold
// decides, and a spam score always names the rules behind it; the tag is written unless the
// subject begins with the tag as this message gets it; automatic whitelisting only works
// while it is switched on; the score is counted in a bucket of its own sign.
TEST_F(CheckTest, ScoresOfEveryDetectorDecideTheVerdict) {
  std::filesystem::create_directories(folders.programFolder());
  test::writeFile(folders.programFolder() + kLanguagesDef, languagesDef());
  std::string loan, cash, agenda, debt;
  {
    // Five subject rules whose hits add their score; the ids are kept for the expected reasons.
    TFilterlist rules;
    const TFilterFlags score = {TFilterFlag::HitIsScore, TFilterFlag::IgnoreCase};
    rules.Add(test::makeRule("subject", "loan", score));
    rules.Add(test::makeRule("subject", "cash", score));
    rules.Add(test::makeRule("subject", "agenda", score));
    rules.Add(test::makeRule("subject", "debt", score));
    rules.Add(test::makeRule("subject", "minutes", score));
    // Against thresholds -5 and 3: cash and debt give -4, no verdict; loan and cash give -5, spam
    // by the final test; minutes gives 3, good by the final test; agenda's 5 passes the white
    // threshold while adding.
    rules[0]->Score = -2;
    rules[1]->Score = -3;
    rules[2]->Score = 5;
    rules[3]->Score = -1;
    rules[4]->Score = 3;
    loan = rules[0]->GetFilterID();
    cash = rules[1]->GetFilterID();
    agenda = rules[2]->GetFilterID();
    debt = rules[3]->GetFilterID();
    rules.savetofile(data() + kFilterDat);
  }
  const std::string scoring =
      "[searchexpre]\r\nenabled=1\r\n[scoring]\r\nenabled=1\r\nnegativscore=-5\r\n"
      "positivescore=3\r\n[languagecheck]\r\nenabled=1\r\nKlingon=Klingon\r\nscoreperhit=-4\r\n";
  const std::string klingon = kKlingon + kKlingon + kKlingon;
  // Only the rules run.
  const std::string rulesOnly = "[special]\r\nprocessingorder=Filters\r\n";
  const char* detector = "[$spamdetector]";
  struct Case {
    const char* name;
    const char* tag;
    std::string ini;      // more user.ini keys
    std::string subject;  // the sender's subject
    std::string body;
    bool seenBefore;     // the sender's earlier mail was checked first
    std::string tagged;  // the subject afterwards
    std::string reason;  // "{loan}", "{agenda}", "{n}" stand for the rules' ids and the case
    const char* bucket;
  };
  // For the language cases: loan's -2 then the language's -4 reach -6, below -5 while adding,
  // hence the running reason first; debt's -1 with -4 ends exactly at -5 and decides only at the
  // end.
  const Case cases[] = {
      {"rule points one above the spam threshold", detector, rulesOnly, "cash and debt",
       "Hello\r\n", false, "cash and debt", "Score points: -4\r\n", "Points from -100 to -1"},
      {"rule points exactly at the spam threshold name their rules", detector, rulesOnly,
       "loan and cash", "Hello\r\n", false, "[ScoreSpam] loan and cash",
       "Spam due to Filter  {loan} {cash}\r\nScore points: -5\r\nSpam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"rule points below the spam threshold name their rules", detector, rulesOnly,
       "loan, cash and debt", "Hello\r\n", false, "[ScoreSpam] loan, cash and debt",
       "Spam due to Filter  {loan} {cash} {debt}\r\nScore points: -6\r\nSpam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"rule points one below the white threshold", detector, rulesOnly, "minutes and debt",
       "Hello\r\n", false, "minutes and debt", "Score points: 2\r\n", "Points from 0 to 99"},
      {"rule points exactly at the white threshold", detector, rulesOnly, "minutes", "Hello\r\n",
       false, "minutes", "Score points: 3\r\nUnSpam due to Scoring\r\n", "Points from 0 to 99"},
      {"rules, then the language", detector, "[special]\r\nprocessingorder=Filters#Languages\r\n",
       "your loan", klingon, false, "[ScoreSpam] your loan",
       "Spam due to -6 score points.\r\nSpamlanguage: Klingon \r\nSpam due to Filter  {loan}\r\n"
       "Score points: -6\r\nSpam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"rules and the language exactly at the threshold", detector,
       "[special]\r\nprocessingorder=Filters#Languages\r\n", "your debt", klingon, false,
       "[ScoreSpam] your debt",
       "Spamlanguage: Klingon \r\nSpam due to Filter  {debt}\r\nScore points: -5\r\n"
       "Spam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"the language, then the rules", detector,
       "[special]\r\nprocessingorder=Languages#Filters\r\n", "your loan", klingon, false,
       "[ScoreSpam] your loan",
       "Spamlanguage: Klingon \r\nSpam due to Filter  {loan}\r\nScore points: -6\r\n"
       "Spam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"rule points above the white threshold", detector, rulesOnly, "agenda", "Hello\r\n", false,
       "agenda",
       "Whitelist due to Filter  {agenda}\r\nScore points: 5\r\nUnSpam due to Scoring\r\n",
       "Points from 0 to 99"},
      {"a subject of its own in asterisks is no tag", "**$spamdetector**", rulesOnly,
       "**NEW** loan, cash, debt", "Hello\r\n", false, "**ScoreSpam** **NEW** loan, cash, debt",
       "Spam due to Filter  {loan} {cash} {debt}\r\nScore points: -6\r\nSpam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"a subject with this message's tag keeps it", "**$spamdetector**", rulesOnly,
       "**ScoreSpam** loan, cash, debt", "Hello\r\n", false, "**ScoreSpam** loan, cash, debt",
       "Spam due to Filter  {loan} {cash} {debt}\r\nScore points: -6\r\nSpam due to Scoring\r\n",
       "Points from -100 to -1"},
      {"automatic whitelisting off: a known sender is not listed", detector,
       "[whitelist]\r\nenabled=1\r\ndoautowhite=0\r\nautowhite=1\r\n", "hello", "Hello\r\n", true,
       "hello", "Score points: 0\r\n", "Points from 0 to 99"},
      {"automatic whitelisting on: a known sender is listed", detector,
       "[whitelist]\r\nenabled=1\r\ndoautowhite=1\r\nautowhite=1\r\n", "hello", "Hello\r\n", true,
       "hello", "Auto-Whitelist-Entry pal{n}@example.org\r\nScore points: 0\r\n",
       "Points from 0 to 99"},
  };
  // Replaces every placeholder in an expected reason with the rule ids or the case number.
  auto fill = [&](std::string text, int n) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{loan}", loan},
                                     {"{cash}", cash},
                                     {"{agenda}", agenda},
                                     {"{debt}", debt},
                                     {"{n}", std::to_string(n)}}) {
      for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    }
    return text;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    userIni("spamid=" + std::string(c.tag) + "\r\n" + scoring + c.ini);
    start();
    // A sender of its own per case, so an auto-white entry from one case cannot reach another.
    const std::string from = "pal" + std::to_string(n) + "@example.org";
    const std::string id = "m" + std::to_string(n);
    // For the auto-white cases an earlier message from the same sender is checked first.
    if (c.seenBefore) run(eml(from, "earlier " + id, "earlier" + id + "@x"));
    // Counted as a difference, because the earlier message also fills a bucket.
    const int64_t before = stat("Scoring", c.bucket);
    auto m = run(eml(from, c.subject + " " + id, id + "@x", c.body));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject(), c.tagged + " " + id);
    EXPECT_EQ(prop(m, kPropSpamReason), fill(c.reason, n));
    // Each case adds exactly one to its bucket.
    EXPECT_EQ(stat("Scoring", c.bucket) - before, 1);
    w->ExitOLConnection();
    w.reset();
  }
}

TEST_F(CheckTest, TheMailSoundPlaysAtMostEveryFiveMinutes) {
  const std::string sound = data() + "ding.wav";
  test::writeFile(sound, "RIFF");
  std::vector<std::string> played;
  // Sounds are recorded instead of played.
  check->PlaySound = [&](const std::string& f) { played.push_back(f); };
  userIni("[extraoptionsmorespam]\r\nplaymailsound=1\r\nmailsound=" + sound + "\r\n");
  start();
  run(eml("a@example.org", "S1", "s1@x"));
  // One minute later, inside the five-minute pause: no sound.
  fake.advanceMs(60 * 1000);
  run(eml("a@example.org", "S2", "s2@x"));
  EXPECT_EQ(played.size(), 1u);
  // Six minutes after the first sound: it plays again.
  fake.advanceMs(5 * 60 * 1000);
  run(eml("a@example.org", "S3", "s3@x"));
  EXPECT_EQ(played, (std::vector<std::string>{sound, sound}));
}

TEST_F(DnsblCheckTest, FeedbackRecordsTheRelayUnderTheDetector) {
  // Feedback loop and dupe checker on; only the filters run.
  userIni("[feedbackloop]\r\nenabled=1\r\n[activednsbls]\r\nTestBL=TestBL\r\n[dnsbl]\r\nenabled=1\r\n"
          "[dupechecker]\r\nenabled=1\r\n[special]\r\nprocessingorder=Filters\r\n");
  start();
  useResponder();
  run(eml("a@example.org", "F1", "f@x", "body\r\n", "203.0.113.77"));
  // Same message id through the same relay: the second copy is a duplicate.
  auto m = run(eml("a@example.org", "F2", "f@x", "body\r\n", "203.0.113.77"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Subject(), "**SPAM** F2");
  // The relay is now listed in the resolver, its hit naming the duplicate detector.
  EXPECT_EQ(w->Engines().Resolver->testip("203.0.113.77"), THostResolverThread::kListed);
  EXPECT_EQ(w->Engines().Resolver->GetHitDNSBLs("203.0.113.77"), "F:Dupe");
}

TEST_F(CheckTest, MessageSecurityOnATextBodyKeepsItsLinesAndAngleBrackets) {
  startSecuringBlacklisted();
  // The body to secure: a javascript: link, an angle-bracketed line and a plain one.
  auto m = run(eml("x@spam.example", "Sec", "sec@x",
                   "Click javascript:go() now\r\n<keep this>\r\nline two\r\n"));
  ASSERT_NE(m, nullptr);
  const std::string body = m->Body();
  // Securing puts an x before javascript: and keeps the line ends and the brackets.
  EXPECT_NE(body.find("Click xjavascript:go() now\r\n<keep this>\r\nline two"), std::string::npos)
      << body;
}

// Judging reads the first MiB of a body; securing reads and rewrites the whole of it.
TEST_F(CheckTest, LargeBodiesAreJudgedByTheirStartAndSecuredWhole) {
  VEL_SKIP_BULK_TEST_UNDER_TSAN();
  startSecuringBlacklisted();
  std::string lines;
  while (lines.size() < (3u << 20)) lines += "plenty of words on a line\r\n";
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
  } cases[] = {
      {"text", "text/plain", "Click javascript:go() now\r\n" + lines + "tail javascript:end()\r\n"},
      {"html", "text/html",
       "<html><body><p>Click javascript:go() now</p>\r\n" + lines +
           "<p>tail javascript:end()</p></body></html>\r\n"},
  };
  for (const Case& c : cases) {
    auto item = deliver("From: x@spam.example\r\nTo: bob@example.net\r\nSubject: Big " +
                        std::string(c.name) + "\r\nContent-Type: " + c.contentType +
                        "\r\n\r\n" + c.body);
    const TMessageBodies judged = ReadMessageBodies(item);
    // Judging reads at most kJudgedBodyBytes of either body.
    EXPECT_LE(judged.Plain.size(), kJudgedBodyBytes) << c.name;
    EXPECT_LE(judged.Html.size(), kJudgedBodyBytes) << c.name;
    check->CheckMessageItem(*w, keyOf(item));
    auto m = find("Big " + std::string(c.name));
    ASSERT_NE(m, nullptr) << c.name;
    const std::string body = c.contentType == "text/html" ? m->HTMLBody() : m->Body();
    EXPECT_NE(body.find("Click xjavascript:go() now"), std::string::npos) << c.name;
    // The link after the bulk was rewritten too, so securing covered the whole body.
    EXPECT_NE(body.find("tail xjavascript:end()"), std::string::npos) << c.name;
    // The secured body is still longer than the filler alone.
    EXPECT_GT(body.size(), lines.size()) << c.name;
  }
}

TEST_F(CheckTest, LinkHostsAreBlacklistedButNeverWhitelisted) {
  // The process reads its list of top-level domains once: this one knows "example".
  test::writeFile(data() + kTldTxt, "com\r\nexample\r\n");
  // One link host matches only the whitelist, the other the blacklist.
  test::writeFile(data() + kWhitelistOn, "*popular.example\r\n");
  test::writeFile(data() + kBlacklistOn, "*evil.example\r\n");
  userIni("[whitelist]\r\nenabled=1\r\n[blacklist]\r\nenabled=1\r\n[special]\r\nprocessingorder=DNSBLs\r\n");
  start();
  // Lets the link hosts be looked up.
  w->Engines().UrlZonesPresent = true;
  auto white = run(eml("a@example.org", "Link1", "l1@x", "see http://www.popular.example/x\r\n"));
  ASSERT_NE(white, nullptr);
  // A whitelisted link host gives no reason and no whitelist count.
  EXPECT_EQ(prop(white, kPropSpamReason), "<none>");
  EXPECT_EQ(stat("Messages", "Whitelisted"), 0);
  auto black = run(eml("a@example.org", "Link2", "l2@x",
                       "see http://www.popular.example/ and http://www.evil.example/\r\n"));
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->Subject(), "**SPAM** Link2");
  // The blacklisted host decides even beside the whitelisted one.
  EXPECT_EQ(prop(black, kPropSpamReason), "Blacklist-Entry *evil.example\r\n");
}

const std::string kBlastSpamWords = "viagra cheap pills casino winner jackpot\r\n";
const std::string kBlastHamWords = "meeting agenda project lunch report minutes\r\n";

// Six learning files of each kind (named s0.. and h0..) and the database built from them.
void seedBlastData(const std::string& data) {
  std::filesystem::create_directories(data + kRottenFolder);
  std::filesystem::create_directories(data + kFoodFolder);
  for (int i = 0; i < 6; ++i) {
    // Six learning files for each class, the spam ones under the rotten folder and the good ones
    // under the food folder.
    blasttest::writeLearningFile(data + kRottenFolder + "s" + std::to_string(i), "s", 45000,
                                 kBlastSpamWords);
    blasttest::writeLearningFile(data + kFoodFolder + "h" + std::to_string(i), "h", 45000,
                                 kBlastHamWords);
  }
  // The database is built from both folders and saved where the worker loads it.
  TBlastWordlistBuilder db(data + kRottenFolder, data + kFoodFolder);
  ASSERT_TRUE(db.SaveToFile(data + kBlastDat));
}

TEST_F(CheckTest, BlastRatesAndLearnsEachCheckedMessageDirectly) {
  const std::string& spamWords = kBlastSpamWords;
  const std::string& hamWords = kBlastHamWords;
  ASSERT_NO_FATAL_FAILURE(seedBlastData(data()));
  // The tag shows the BLAST reason.
  userIni("spamid=[$spamreason]\r\n[tsalb]\r\nenabled=1\r\nminamount=1\r\n"
          "[special]\r\nprocessingorder=BLAST\r\n");
  start();
  // The BLAST engine was loaded from the seeded database.
  ASSERT_NE(w->Engines().fBlastGraham, nullptr);
  auto spam = run(eml("a@example.org", "B1", "b1@x", spamWords + spamWords));
  auto ham = run(eml("a@example.org", "B2", "b2@x", hamWords + hamWords));
  ASSERT_NE(spam, nullptr);
  ASSERT_NE(ham, nullptr);
  // The rating may round to exactly one or stay just below it.
  EXPECT_TRUE(spam->Subject() == "[BLAST L=1.0000] B1" || spam->Subject().starts_with("[BLAST L=0.9")) << spam->Subject();
  // Good mail keeps its subject.
  EXPECT_EQ(ham->Subject(), "B2");
  // Each checked message is learnt at once, under its id, in the folder of its verdict.
  EXPECT_TRUE(std::filesystem::exists(data() + kRottenFolder + prop(spam, kPropID)));
  EXPECT_TRUE(std::filesystem::exists(data() + kFoodFolder + prop(ham, kPropID)));
  // Only the spam counts as a BLAST detection.
  EXPECT_EQ(stat("Detectors", "BLAST"), 1);
}

// "Delete all BLAST data" holds the BLAST data lock: a message checked meanwhile gets its
// learning file only after the delete, never one that the delete misses.
TEST_F(CheckTest, TheDirectLearningFileWaitsForTheBlastDataLock) {
  ASSERT_NO_FATAL_FAILURE(seedBlastData(data()));
  userIni("[tsalb]\r\nenabled=1\r\nminamount=1\r\n[special]\r\nprocessingorder=BLAST\r\n");
  start();
  ASSERT_NE(w->Engines().fBlastGraham, nullptr);
  auto item = deliver(eml("a@example.org", "L1", "l1@x", kBlastHamWords + kBlastHamWords));
  const std::string key = keyOf(item);
  auto learned = [this] {
    size_t n = 0;
    for (const char* folder : {kRottenFolder, kFoodFolder})
      for (const auto& f : std::filesystem::directory_iterator(data() + folder))
        n += f.path().filename().string().size() > 2;  // not one of the seeded files
    return n;
  };
  std::thread checking;
  {
    TBlastDataLock lock(data());
    // Held as a delete of all BLAST data holds it.
    ASSERT_TRUE(lock.TryLock());
    // The check runs on another thread and must wait at its learning step.
    checking = std::thread([this, key] { check->CheckMessageItem(*w, key); });
    // Long enough for the check to reach its learning step on a busy machine.
    for (int i = 0; i < 40 && learned() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(learned(), 0u) << "written while the lock was held";
  }
  // Leaving the scope released the lock; the check then writes its file.
  checking.join();
  // Exactly one file, named after the message id, in the good folder.
  EXPECT_EQ(learned(), 1u);
  EXPECT_TRUE(std::filesystem::exists(data() + kFoodFolder + prop(find("L1"), kPropID)));
}

TEST_F(CheckTest, WithSearchAnywayARuleTurnsAWhitelistedMessageIntoSpam) {
  {
    TFilterlist rules;
    // A rule on the subject whose hit is spam.
    rules.Add(test::makeRule("subject", "casino", {TFilterFlag::HitIsSpam, TFilterFlag::IgnoreCase},
                             TMatchMode::Equal, true));
    rules.savetofile(data() + kFilterDat);
  }
  test::writeFile(data() + kWhitelistOn, "alice@example.org\r\n");
  for (bool anyway : {false, true}) {
    SCOPED_TRACE(anyway);
    userIni(std::string("[whitelist]\r\nenabled=1\r\n[searchexpre]\r\nenabled=1\r\nsearchanyway=") +
            (anyway ? "1" : "0") + "\r\n[special]\r\nprocessingorder=GeoIP#Filters\r\n");
    start();
    const std::string subject = anyway ? "Casino A" : "Casino B";
    auto m = run(eml("alice@example.org", subject, subject + "@x"));
    ASSERT_NE(m, nullptr);
    // Without searchanyway the whitelist ends the check before the filters; with it UpdateDone
    // keeps going until the filters have run, and their hit makes the message spam.
    EXPECT_EQ(m->Subject(), anyway ? "**SPAM** " + subject : subject);
    EXPECT_EQ(prop(m, kPropSpamReason).find("Spam due to Filter  ") != std::string::npos, anyway)
        << prop(m, kPropSpamReason);
    w->ExitOLConnection();
    w.reset();
  }
  // Only the searchanyway round counts a filter detection.
  EXPECT_EQ(stat("Detectors", "Filters"), 1);
}

TEST_F(CheckTest, ScriptsRunAfterAnyVerdictAndTheirResultDecides) {
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  struct Case {
    const char* name;
    int result;
    std::string from;
    bool spam;
    const char* reason;
  };
  // Result 1 is wanted, -1 spam, 0 no verdict; the blacklist ends the check before the detectors,
  // yet the first entry of the loop, the script, still runs and its result decides.
  const Case cases[] = {
      {"wanted beats the blacklist", 1, "x@spam.example", false, "Whitelist due to Scripting\r\n"},
      {"spam", -1, "a@example.org", true, "Blacklist due to Scripting\r\n"},
      {"no verdict", 0, "a@example.org", false, "<none>"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(data() + kScriptsFolder);
    // The main script returns the case's result.
    test::writeFile(data() + kScriptsFolder + "main.ols",
                    "function main:integer; begin result:=" + std::to_string(c.result) + "; end;");
    userIni("[blacklist]\r\nenabled=1\r\n[usescripting]\r\nenabled=1\r\n"
            "[special]\r\nprocessingorder=Scripting#Filters\r\n");
    start();
    const std::string subject = "Script" + std::to_string(++n);
    auto m = run(eml(c.from, subject, subject + "@x"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject() != subject, c.spam);
    const std::string reason = prop(m, kPropSpamReason);
    // The script's reason line ends the reason text.
    EXPECT_TRUE(reason.ends_with(c.reason)) << reason;
    w->ExitOLConnection();
    w.reset();
  }
}

// Mended: a script stopped by its time bound or by the worker's stop request leaves the
// message to the other detectors, and the worker goes on with the next one.
TEST_F(CheckTest, AStoppedScriptLeavesTheMessageToTheOtherDetectors) {
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  std::filesystem::create_directories(data() + kScriptsFolder);
  // The script loops forever inside try/except; the except branch's result of 1 must not become a
  // verdict, so the blacklist entry stands.
  test::writeFile(data() + kScriptsFolder + "main.ols",
                  "function main:integer;\nbegin\n  try\n    while true do ;\n  except\n"
                  "    result:=1;\n  end;\nend;");
  userIni("[blacklist]\r\nenabled=1\r\n[usescripting]\r\nenabled=1\r\n"
          "[special]\r\nprocessingorder=Scripting#Filters\r\n");
  struct Case {
    const char* name;
    bool stopRequest;
    const char* stop;
  } cases[] = {{"time bound", false, "ETimeLimit"}, {"stop request", true, "ECancelled"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::SteppingClock ticks(100);
    ScopedClock scoped(ticks);
    start();
    // The stop flag as RequestStop raises it, without starting the worker's thread.
    if (c.stopRequest) const_cast<std::atomic<bool>&>(w->StopFlag()) = true;
    const std::string subject = "Stopped" + std::to_string(++n);
    // A blacklisted sender.
    auto spam = run(eml("x@spam.example", subject, subject + "@x"));
    ASSERT_NE(spam, nullptr);
    EXPECT_EQ(spam->Subject(), "**SPAM** " + subject);
    EXPECT_EQ(prop(spam, kPropSpamReason), "Blacklist-Entry *@spam.example\r\n");
    const std::string logged = logText();
    // The log names the script and the function where it stopped, followed by the kind of stop.
    const size_t at = logged.rfind("main.ols stopped in main");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(logged.find(c.stop, at), std::string::npos);
    // The next message is checked normally: unjudged and stamped.
    auto next = run(eml("a@example.org", subject + "b", subject + "b@x"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Subject(), subject + "b");
    EXPECT_NE(prop(next, kPropProcessed), "<none>");
    w->ExitOLConnection();
    w.reset();
  }
}

// Mended: a message that drives the scripts into a bound gets no script verdict, and the
// scripts stay loaded for the messages after it.
TEST_F(CheckTest, ARunawayScriptOnOneMessageLeavesScriptingOn) {
  VEL_SKIP_BULK_TEST_UNDER_TSAN();
  std::filesystem::create_directories(data() + kScriptsFolder);
  test::writeFile(data() + kScriptsFolder + "main.ols",
                  "function main:integer;\nbegin\n  result:=executescripts;\nend;\n");
  test::writeFile(data() + kScriptsFolder + "judge.ols",
                  "var keep: string;\n"
                  "function SpamEvaluation:integer;\nvar s: string; i: integer;\nbegin\n"
                  "  s:=OLMsg('o.subject');\n"
                  "  if Pos('Loop', s) > 0 then while true do ;\n"
                  "  if Pos('Memory', s) > 0 then begin\n"
                  "    keep:='x';\n    for i:=1 to 40 do keep:=keep + keep;\n  end;\n"
                  "  result:=-1;\nend;\n");
  userIni("[usescripting]\r\nenabled=1\r\n[special]\r\nprocessingorder=Scripting\r\n");
  test::SteppingClock ticks(100);
  ScopedClock scoped(ticks);
  start();
  const struct {
    const char* subject;
    const char* stop;  // the bound named in the logs; nullptr: a verdict
  } cases[] = {
      {"Normal one", nullptr},
      {"Loop", "ETimeLimit"},
      {"Memory", "EMemoryLimit"},
      {"Normal two", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    const std::string id = "runaway" + std::to_string(++n) + "@x";
    auto m = run(eml("a@example.org", c.subject, id));
    ASSERT_NE(m, nullptr);
    // A stopped script gives no verdict, and both the program log and the scripts' own log name
    // the stop.
    if (c.stop) {
      EXPECT_EQ(m->Subject(), c.subject);
      EXPECT_EQ(prop(m, kPropSpamReason), "<none>");
      const std::string logged = logText();
      const size_t at = logged.rfind("judge.ols stopped in SpamEvaluation");
      ASSERT_NE(at, std::string::npos) << logged;
      EXPECT_NE(logged.find(c.stop, at), std::string::npos);
      std::string scriptLog;
      for (const auto& f : std::filesystem::directory_iterator(data() + kScriptsFolder + "logs"))
        scriptLog += test::readFile(f.path().string());
      EXPECT_NE(scriptLog.find(std::string("Script judge stopped in SpamEvaluation")),
                std::string::npos)
          << scriptLog;
      EXPECT_NE(scriptLog.find(c.stop), std::string::npos) << scriptLog;
    } else {
      EXPECT_EQ(m->Subject(), std::string("**SPAM** ") + c.subject);
      EXPECT_EQ(prop(m, kPropSpamReason), "Blacklist due to Scripting\r\n");
    }
    // Scripting stays on and the scripts stay loaded after each stop.
    ASSERT_NE(w->Engines().ScriptEngine, nullptr);
    EXPECT_NE(w->Engines().ScriptEngine->MainScript(), nullptr) << "the scripts stay loaded";
    EXPECT_TRUE(w->Config().ScriptingEnabled);
  }
  EXPECT_LT(w->Engines().ScriptEngine->MemoryInUse(), size_t(1) << 20)
      << "what filled the memory bound is not held";
}

// Good mail deletes its stored copy; only a copy that exists and stays is logged.
TEST_F(CheckTest, OnlyAStoredCopyThatStaysIsLoggedForGoodMail) {
  userIni("fullrestoreavail=1\r\n");
  start();
  const std::string failed = "TWorker.CheckMessageItem SaveMessageToFile deleting nospam failed.";
  // Flushes the logger and counts how often the line appears across all log files.
  auto logged = [&] {
    FlushLogger();
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(folders.dir().path() + "logs"))
      all += test::readFile(f.path().string());
    int times = 0;
    for (size_t at = all.find(failed); at != std::string::npos; at = all.find(failed, at + 1))
      ++times;
    return times;
  };
  auto item = deliver(eml("a@example.org", "Good", "good@x"));
  check->CheckMessageItem(*w, keyOf(item));
  EXPECT_EQ(logged(), 0) << "no copy was ever stored";
  // A stored copy is named by the message id and its ending.
  const std::string copy = GetOrgMsgsFolder() + prop(find("Good"), kPropID) + kStoredCopyEnding;
  std::filesystem::create_directories(GetOrgMsgsFolder());
  test::writeFile(copy, "copy");
  check->CheckMessageItem(*w, "!" + keyOf(item));
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(logged(), 0) << "the copy went";
  test::writeFile(copy, "copy");
  {
    // Removing a file with that ending fails with EACCES.
    FailingFileService refused(FailingFileService::kRemove, EACCES, kStoredCopyEnding);
    ScopedFileService use(refused);
    check->CheckMessageItem(*w, "!" + keyOf(item));
    EXPECT_EQ(refused.failures(), 1);
  }
  EXPECT_EQ(test::readFile(copy), "copy");
  EXPECT_EQ(logged(), 1) << "a copy the file system refuses to delete";
  std::filesystem::remove(copy);
  // A directory with content under the copy's name cannot be deleted either.
  std::filesystem::create_directories(copy + "/stays");
  check->CheckMessageItem(*w, "!" + keyOf(item));
  EXPECT_EQ(logged(), 2) << "a copy that cannot be deleted";
}

// A message checked for the first time gets its id from this check, so no stored copy can
// bear its name: nothing is deleted for it. A check again (the id read back) deletes.
TEST_F(CheckTest, GoodMailWithANewIdHasNoStoredCopyToDelete) {
  userIni("fullrestoreavail=1\r\n");
  start();
  auto item = deliver(eml("a@example.org", "Good", "good@x"));
  // Every delete of a stored copy would fail and be counted.
  FailingFileService removes(FailingFileService::kRemove, EACCES, kStoredCopyEnding);
  {
    ScopedFileService use(removes);
    // First check: the id is made here, so no delete is tried.
    check->CheckMessageItem(*w, keyOf(item));
  }
  EXPECT_EQ(removes.failures(), 0) << "no delete was tried";
  EXPECT_FALSE(prop(find("Good"), kPropID).empty());
  {
    ScopedFileService use(removes);
    // Re-check: the id is read back, a copy may exist, and the delete is tried.
    check->CheckMessageItem(*w, "!" + keyOf(item));
  }
  EXPECT_EQ(removes.failures(), 1) << "the id was read back: a copy may exist";
}

// The shipped samples give the same verdicts whether their files end lines in CR LF or LF:
// the header-based checks (an upstream spam flag, duplicates, the message id) still see
// every header.
TEST_F(CheckTest, SamplesWithLfLineEndsGetTheVerdictsOfTheirCrLfOriginals) {
  const std::filesystem::path samples = std::filesystem::path(VEL_TEST_SOURCE_DIR) / "../samples";
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(samples))
    if (f.path().extension() == ".eml") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  // At least eight samples.
  ASSERT_GE(files.size(), 8u);
  const std::string shippedRules = test::readFile(samples.string() + "/../data/filter.dat");
  // One line per sample: subject afterwards, folder and reason.
  auto table = [&](bool lf, const std::string& round) {
    // Each round starts from fresh data, lists and rules, so the first round leaves nothing
    // behind.
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    test::writeFile(data() + kFilterDat, shippedRules);
    test::writeFile(data() + kWhitelistOn, "alice.martin@northwind-labs.example\r\n");
    test::writeFile(data() + kBlacklistOn, "deals@bulkmail-promo.example\r\n");
    userIni("spamid=[$spamdetector]\r\nmovetofolder=1\r\ntargetfolder=" + top +
            "/Spam\r\n[searchexpre]\r\nenabled=1\r\n[scoring]\r\nenabled=1\r\nnegativscore=-5\r\n"
            "positivescore=3\r\n[whitelist]\r\nenabled=1\r\n[blacklist]\r\nenabled=1\r\n"
            "[dupechecker]\r\nenabled=1\r\n");
    start();
    std::vector<std::string> rows;
    for (const auto& file : files) {
      std::string raw = test::readFile(file.string());
      // The LF round strips every CR from the raw message.
      if (lf) std::erase(raw, '\r');
      auto item = deliver(raw);
      const std::string subject = item->Subject();
      check->CheckMessageItem(*w, keyOf(item));
      auto m = find(subject);
      if (!m) {
        // An item missing after its check is recorded as gone.
        rows.push_back(subject + " | gone");
        continue;
      }
      rows.push_back(m->Subject() + " | " + folderPath(m) + " | " + prop(m, kPropSpamReason));
      // This round's items no longer end with their subject.
      m->SetSubject(m->Subject() + round);
      m->Save();
    }
    w->ExitOLConnection();
    w.reset();
    return rows;
  };
  const std::vector<std::string> crlf = table(false, " #1");
  const std::vector<std::string> lf = table(true, " #2");
  // Both rounds give the same rows.
  EXPECT_EQ(lf, crlf);
  auto has = [&](const std::string& text) {
    return std::any_of(lf.begin(), lf.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has("[FilterSpam] Your account has been limited")) << "the upstream spam flag";
  EXPECT_TRUE(has("Dupe-Check")) << "the second loan offer";
  EXPECT_TRUE(has("[ScoreSpam] Cheap V1agra")) << "judged by its score";
}

// ---------------------------------------------------------------- the old-spam clean-up

TEST_F(CheckTest, OldSpamIsRemovedOncePerDayAndEmptyFoldersFollow) {
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  // Spam is moved into day folders and deleted after ten days.
  userIni("movetofolder=1\r\ntargetfolder=" + top + "/Spam\r\nautodelete=1\r\nautodeletevalue=10\r\n"
          "[blacklist]\r\nenabled=1\r\n[extraoptionsmorespam]\r\ndistribution=1\r\n");
  start();
  ASSERT_NE(run(eml("x@spam.example", "Old", "o@x")), nullptr);
  // The host stamps delivery by its own clock (January 17th).
  fake.set(EncodeDateTime(2024, 1, 29, 12, 0, 0, 0));
  // Twelve days after delivery, past the limit of ten: the message and its emptied day folder go.
  RemoveOldSpam(*host.ns(), false, -1);
  EXPECT_EQ(find("Old"), nullptr);
  const std::string dayFolder = GetFolderEntryID(top + "/Spam/2024/01/15", "", true);
  EXPECT_TRUE(dayFolder.empty()) << "the emptied day folder goes in the same run";
  EXPECT_FALSE(GetFolderEntryID(top + "/Spam/2024/01", "", true).empty())
      << "its month folder in the next";
  TMemIniFile ini(data() + kUserIni);
  // The run's day is written, so later runs on the same day skip.
  EXPECT_EQ(ini.ReadInteger("dailyruns", "zapspam", 0), DayNumber(DateOf(Now())));

  ASSERT_NE(run(eml("x@spam.example", "Old2", "o2@x")), nullptr);
  // Later the same day the unforced run does nothing.
  fake.set(EncodeDateTime(2024, 1, 29, 18, 0, 0, 0));
  RemoveOldSpam(*host.ns(), false, -1);
  EXPECT_NE(find("Old2"), nullptr) << "once a day";
  // Forced with 0 days, the newer message goes too.
  RemoveOldSpam(*host.ns(), true, 0);
  EXPECT_EQ(find("Old2"), nullptr) << "forced with 0 days";
}

TEST_F(CheckTest, TheDayOfTheOldSpamRunIsWrittenOntoAnotherWritersSave) {
  userIni("movetofolder=1\r\ntargetfolder=" + top +
          "/Spam\r\nautodelete=1\r\nautodeletevalue=10\r\n");
  start();
  // Another writer saves user.ini during the run; its key and the run's day both survive.
  test::RunBesideUserIniRival([this] { RemoveOldSpam(*host.ns(), false, -1); });
  EXPECT_TRUE(test::UserIniHasRivalKey());
  EXPECT_EQ(TMemIniFile(data() + kUserIni).ReadInteger("dailyruns", "zapspam", 0),
            DayNumber(DateOf(Now())));
}

TEST_F(CheckTest, StoredCopiesOlderThanTwoDaysGoEvenWithoutAutodelete) {
  userIni("");
  const std::string orgmsgs = GetOrgMsgsFolder();
  // Only files with the stored-copy ending are removed.
  test::writeFile(orgmsgs + "abc.-m-s-g-", "x");
  test::writeFile(orgmsgs + "keep.txt", "x");
  const TDateTime written = UnixToDateTime(double(std::time(nullptr)));
  // One day after writing, the copy is kept.
  fake.set(written + 1);
  RemoveOldSpam(*host.ns(), false, -1);
  EXPECT_TRUE(std::filesystem::exists(orgmsgs + "abc.-m-s-g-"));
  // Three days after writing, the copy goes and the other file stays.
  fake.set(written + 3);
  RemoveOldSpam(*host.ns(), false, -1);
  EXPECT_FALSE(std::filesystem::exists(orgmsgs + "abc.-m-s-g-"));
  EXPECT_TRUE(std::filesystem::exists(orgmsgs + "keep.txt"));
}

}  // namespace
}  // namespace vel
