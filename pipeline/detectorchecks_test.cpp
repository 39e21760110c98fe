// Detectors and actions of the message check on the real road: the country block, a rule
// that deletes at once, the subject tag of a private message, link hosts under a DNS
// blocklist, the wait for a silent blocklist, and the attachment rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "core/engines/dnsresponder_testutil.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"
#include "core/mail/exmailattach.h"
#include "pipeline/checktestutil.h"
#include "pipeline/geoiptestutil.h"

namespace vel {
namespace {

class DetectorCheckTest : public CheckTest {
 protected:
  // Reads one counter from this month's GeoIP statistics file, in the section for today's date,
  // with 0 for a missing key. SaveResults(true) runs first when w is set, so the file holds what
  // the check has counted.
  int64_t geoStat(const std::string& key) {
    if (w) w->SaveResults(true);
    TMemIniFile ini(data() + kStatisticsGeoipFolder + FormatDateTime("yyyy-mm", Now()) + ".ini");
    return ini.ReadInteger(FormatDateTime("yyyy-mm-dd", Now()), key, 0);
  }
};

TEST_F(DetectorCheckTest, GeoIPBlocksTheCountryOfTheRelay) {
  // Every address of this database lies in China.
  test::writeFile(data() + kGeoLiteCityDat, test::tinyCityDatabase("CN"));
  struct Case {
    const char* name;
    std::string blocked;
    bool spam;
  };
  // Blocked is a dot-framed list of codes. ".KR.CN." holds ".CN." and blocks. "cn" has no dots and
  // a different case, so it matches nothing and the CN relay passes.
  const Case cases[] = {
      {"blocked", ".CN.", true},
      {"blocked among others", ".KR.CN.", true},
      {"another country", ".KR.", false},
      {"a code without its dots matches nothing", "cn", false},
  };
  // Numbers the subjects so that each case's message can be told apart from the earlier ones.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The subject tag template takes the detector's name, so a GeoIP hit on "Geo1" gives "[GeoIP]
    // Geo1". Processingorder leaves GeoIP as the only check.
    userIni("spamid=[$spamdetector]\r\n[geoip]\r\nenabled=1\r\nblocked=" + c.blocked +
            "\r\n[special]\r\nprocessingorder=GeoIP\r\n");
    start();
    const std::string subject = "Geo" + std::to_string(++n);
    // The last argument is the relay address, and the tiny database places every address in CN.
    auto m = run(eml("a@example.org", subject, subject + "@x", "body\r\n", "203.0.113.5"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject(), c.spam ? "[GeoIP] " + subject : subject);
    EXPECT_EQ(prop(m, kPropSpamReason), c.spam ? "Geoip: CN \r\n" : "<none>");
    // The worker is closed and dropped after each case, so that the next start() reads that case's
    // user.ini.
    w->ExitOLConnection();
    w.reset();
  }
  // Each of the four messages has one public relay, and it is counted under CN-0 even when CN is
  // not blocked. Only the two blocking cases count as GeoIP detector hits.
  EXPECT_EQ(geoStat("CN-0"), 4) << "every found relay is counted, blocked or not";
  EXPECT_EQ(stat("Detectors", "GeoIP"), 2);
}

// Only public relay addresses are looked up, each counted under its place among them.
TEST_F(DetectorCheckTest, GeoIPLooksUpThePublicRelaysInTheirOrder) {
  test::writeFile(data() + kGeoLiteCityDat, test::tinyCityDatabase("CN"));
  // Builds an extra Received header, which is placed above the message's own. This makes c.top the
  // first relay in header order and c.relay the second.
  auto received = [](const std::string& ip) {
    return "Received: from h (h [" + ip + "]) by mail.example.net; Mon, 15 Jan 2024 11:00:00 +0000\r\n";
  };
  struct Case {
    const char* name;
    std::string top, relay;
    bool spam;
    int64_t first, second;
  };
  const Case cases[] = {
      {"two public relays", "198.51.100.9", "203.0.113.5", true, 1, 1},
      {"a private relay is skipped", "10.0.0.5", "203.0.113.5", true, 1, 0},
      {"only private relays", "192.168.1.2", "10.0.0.5", false, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    userIni("[geoip]\r\nenabled=1\r\nblocked=.CN.\r\n[special]\r\nprocessingorder=GeoIP\r\n");
    start();
    // The statistics file grows from case to case, so the counters are read before the run and
    // only their change is compared.
    const int64_t first = geoStat("CN-0"), second = geoStat("CN-1");
    const std::string subject = "Order" + std::to_string(++n);
    auto m = run(received(c.top) + eml("a@example.org", subject, subject + "@x", "body\r\n", c.relay));
    ASSERT_NE(m, nullptr);
    // No tag template is set here, so any change of the subject means spam.
    EXPECT_EQ(m->Subject() != subject, c.spam);
    EXPECT_EQ(geoStat("CN-0") - first, c.first);
    EXPECT_EQ(geoStat("CN-1") - second, c.second);
    w->ExitOLConnection();
    w.reset();
  }
}

TEST_F(DetectorCheckTest, ARuleDeletesAtOnceOnlyWhenRulesMayKill) {
  {
    // The rule file is written once before any start, with a rule on the subject that both
    // "Casino" subjects are checked against.
    TFilterlist rules;
    rules.Add(test::makeRule("subject", "casino",
                             {TFilterFlag::HitIsSpam, TFilterFlag::InstantDel, TFilterFlag::IgnoreCase},
                             TMatchMode::Equal, true));
    rules.savetofile(data() + kFilterDat);
  }
  auto deletedItems = [&] { return host.folder(mailhost::olFolderDeletedItems)->Items()->Count(); };
  // The same rule runs twice: searchcankill=0 must only tag the message, and searchcankill=1 lets
  // InstantDel move it to the deleted items.
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill);
    userIni(std::string("[searchexpre]\r\nenabled=1\r\nsearchcankill=") + (kill ? "1" : "0") +
            "\r\n[special]\r\nprocessingorder=Filters\r\n");
    start();
    const std::string subject = kill ? "Casino K" : "Casino L";
    const int before = deletedItems();
    auto m = run(eml("a@example.org", subject, subject + "@x"));
    if (kill) {
      // Run returns null here because the message now lies only among the deleted items.
      EXPECT_EQ(m, nullptr) << "not left outside the deleted items";
      EXPECT_EQ(deletedItems(), before + 1);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->Subject(), "**SPAM** " + subject);
      EXPECT_EQ(deletedItems(), before);
    }
    w->ExitOLConnection();
    w.reset();
  }
  // Only the message from the non-killing case stays in the inbox, and only it counts as spam.
  EXPECT_EQ(host.folder(mailhost::olFolderInbox)->Items()->Count(), 1);
  EXPECT_EQ(stat("Messages", "Spam"), 1) << "a deleted message is not counted as spam";
}

TEST_F(DetectorCheckTest, PrivateSpamGetsItsSubjectTag) {
  test::writeFile(data() + kBlacklistOn, "*@spam.example\r\n");
  struct Case {
    const char* name;
    int sensitivity;
  };
  const Case cases[] = {
      {"normal", mailhost::olNormal},
      {"private", mailhost::olPrivate},
  };
  // The settings are the same for both cases, so one start serves them both.
  userIni("[blacklist]\r\nenabled=1\r\n");
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string subject = std::string("Sens ") + c.name;
    // The message is delivered, then its sensitivity is set and saved before the check runs by
    // key. This way the check sees the private flag, which must survive tagging.
    auto item = deliver(eml("x@spam.example", subject, subject + "@spam.example"));
    item->SetSensitivity(c.sensitivity);
    item->Save();
    check->CheckMessageItem(*w, keyOf(item));
    auto m = find(subject);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject(), "**SPAM** " + subject);
    EXPECT_EQ(m->Sensitivity(), c.sensitivity);
    EXPECT_EQ(prop(m, kPropSpamReason), "Blacklist-Entry *@spam.example\r\n");
  }
}

// ---------------------------------------------------------------- DNS blocklists

class DnsblDetectorTest : public CheckTest {
 protected:
  // A resolver that asks the responder, with the link zone "url.test" named "TestURL".
  // The query timeout runs on the real clock while the check waits on the fake one.
  void useUrlZone(int queryTimeoutMs = 10000) {
    // Points the resolver at the local responder's port and uses the given query timeout in
    // milliseconds.
    auto r = std::make_unique<THostResolverThread>(
        data() + "dnsbllist", 4, 2, false,
        ResolverSettings{"127.0.0.1:" + std::to_string(dns.port()), queryTimeoutMs, 2});
    r->AddDNSBL("TestURL", "url.test", TDNSBLZone::kURL);
    w->Engines().Resolver = std::move(r);
    // Set by hand together with the resolver, because the URL zone is added after start().
    w->Engines().UrlZonesPresent = true;
  }
  // Looks the name up until the answer is in the cache (the responder is local).
  void warm(const std::string& name) {
    // Polls at most 5000 times with 1 ms sleeps and stops quietly when no answer comes. The test's
    // later checks then show the failure.
    for (int i = 0; i < 5000 && w->Engines().Resolver->testip(name) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  testutil::DnsResponder dns;
};

TEST_F(DnsblDetectorTest, ALinkHostListedUnderAUrlZoneMakesSpamButNeverWhitelists) {
  const std::string relay = "203.0.113.50";
  // Links are looked up by their registered name, not by the whole host name.
  const std::string host = "bad-host.example";
  test::writeFile(data() + kTldTxt, "example\r\n");
  dns.list(host + ".url.test");
  struct Case {
    const char* name;
    std::string whitelist, blacklist, reason;
    bool spam;
  };
  // A white mask on the link host does not lift the URL zone's verdict, while the same mask as a
  // black mask decides on its own. A white relay makes the message good.
  const Case cases[] = {
      {"listed link host", "", "", "DNSBL: " + host + " TestURL ", true},
      {"a white mask for the link host", host + "\r\n", "", "DNSBL: " + host + " TestURL ",
       true},
      {"the same mask blacklists it", "", host + "\r\n", "Blacklist-Entry " + host, true},
      {"a white relay", relay + "\r\n", "", "Whitelist-Entry " + relay, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeFile(data() + kWhitelistOn, c.whitelist);
    test::writeFile(data() + kBlacklistOn, c.blacklist);
    userIni("[whitelist]\r\nenabled=1\r\n[blacklist]\r\nenabled=1\r\n[activednsbls]\r\n"
            "TestURL=TestURL\r\n[dnsbl]\r\nenabled=1\r\nhitminimum=1\r\n"
            "[special]\r\nprocessingorder=DNSBLs\r\n");
    start();
    useUrlZone();
    // Warming first puts the answer in the cache, so the check does not wait on the resolver.
    warm(host);
    const std::string subject = "Url" + std::to_string(++n);
    auto m = run(eml("a@example.org", subject, subject + "@x",
                     "Cheap pills at http://www." + host + "/buy?now=1 today\r\n", relay));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject() != subject, c.spam);
    const std::string reason = prop(m, kPropSpamReason);
    // Tested with find because the reason can hold more than the expected entry.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    w->ExitOLConnection();
    w.reset();
  }
  // Only the two cases that the URL zone decides count as its hits.
  EXPECT_EQ(stat("Dnsbl-hits", "TestURL"), 2);
}

TEST_F(DnsblDetectorTest, AZoneThatNeverAnswersIsGivenUpAfterAHundredSeconds) {
  dns.setZone("url.test", {0, true, false});  // never answers
  test::writeFile(data() + kTldTxt, "example\r\n");
  userIni("[activednsbls]\r\nTestURL=TestURL\r\n[dnsbl]\r\nenabled=1\r\nhitminimum=1\r\n"
          "[special]\r\nprocessingorder=DNSBLs\r\n");
  start();
  // c-ares must not give up first, however slowly the fake clock's waits run on a busy machine.
  useUrlZone(600000);
  // Measured on the fake clock, which the check's waiting advances.
  const int64_t before = fake.monotonicMs();
  auto m = run(eml("a@example.org", "Silent", "silent@x",
                   "See http://www.slow-host.example/page\r\n", "203.0.113.51"));
  const int64_t waited = fake.monotonicMs() - before;
  EXPECT_GE(waited, kDnsblWaitMs);
  // The wait must reach kDnsblWaitMs and stop within one second after it.
  EXPECT_LT(waited, kDnsblWaitMs + 1000) << "the check stops waiting at its limit";
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Subject(), "Silent") << "no verdict without an answer";
  EXPECT_EQ(prop(m, kPropSpamReason), "<none>");
  EXPECT_EQ(stat("Detectors", "DNSBL"), 0);
  EXPECT_TRUE(w->PendingSnapshot().empty()) << "not requeued: nothing else was waiting";
}

// ---------------------------------------------------------------- attachment rules

TEST_F(CheckTest, AttachmentRulesExportAndDeleteByExtension) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::string rule;
    std::vector<std::string> exported;  // under files/
    bool kept;
  };
  // Extaction 1 deletes, 2 exports and 3 does both. Securetype=1 gives the export a ".txt" suffix,
  // so "tool.exe" is saved as "tool.exe.txt".
  const Case cases[] = {
      {"no rule", "", {}, true},
      {"delete", "extaction=1\r\n", {}, false},
      {"export", "extaction=2\r\n", {"tool.exe"}, true},
      {"export and delete, made safe", "extaction=3\r\nsecuretype=1\r\n", {"tool.exe.txt"},
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The files folder is emptied so that the list below holds only this case's exports.
    fs::remove_all(data() + kFilesFolder);
    // Only the [ext.exe] section holds a rule, so notes.txt is kept in every case.
    userIni("[ext.exe]\r\n" + c.rule);
    start();
    const std::string subject = "Att" + std::to_string(++n);
    const std::string body =
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain\r\n\r\nSee the attachments.\r\n"
        "--b1\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"tool.exe\"\r\n\r\nMZ binary\r\n"
        "--b1\r\nContent-Type: text/plain\r\n"
        "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nnotes\r\n"
        "--b1--\r\n";
    std::string raw = eml("a@example.org", subject, subject + "@x", "");
    // The MIME headers belong to the message header: move them before the blank line.
    const size_t end = raw.find("\r\n\r\n");
    // Keeps the header up to and including its last CRLF and drops the blank line. The body then
    // starts with the MIME headers, and its own blank line ends the header.
    raw = raw.substr(0, end + 2) + body;
    auto m = run(raw);
    ASSERT_NE(m, nullptr);
    std::vector<std::string> files;
    if (fs::exists(data() + kFilesFolder)) {
      for (const auto& e : fs::recursive_directory_iterator(data() + kFilesFolder))
        if (e.is_regular_file()) {
          files.push_back(e.path().filename().string());
          // Every exported file, renamed or not, starts with the attachment's 9 bytes "MZ binary".
          EXPECT_EQ(test::readFile(e.path().string()).substr(0, 9), "MZ binary");
        }
    }
    EXPECT_EQ(files, c.exported);
    TExMailAttach view(m);
    std::vector<std::string> names;
    for (int i = 0; i < view.GetCount(); ++i) names.push_back(view.GetName(i));
    // Sorted because only the set of remaining attachments matters, not their order.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> kept = {"notes.txt", "tool.exe"};
    const std::vector<std::string> rest = {"notes.txt"};
    EXPECT_EQ(names, c.kept ? kept : rest);
    w->ExitOLConnection();
    w.reset();
  }
}

}  // namespace
}  // namespace vel
