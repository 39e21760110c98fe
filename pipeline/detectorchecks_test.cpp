// Detectors and actions of the message check on the real road: the country block, a rule
// that deletes at once, and the subject tag of a private message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"
#include "pipeline/checktestutil.h"
#include "pipeline/geoiptestutil.h"

namespace vel {
namespace {

class DetectorCheckTest : public CheckTest {
 protected:
  int64_t geoStat(const std::string& key) {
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
  const Case cases[] = {
      {"blocked", ".CN.", true},
      {"blocked among others", ".KR.CN.", true},
      {"another country", ".KR.", false},
      {"a code without its dots matches nothing", "cn", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    userIni("spamid=[$spamdetector]\r\n[geoip]\r\nenabled=1\r\nblocked=" + c.blocked +
            "\r\n[special]\r\nprocessingorder=GeoIP\r\n");
    start();
    const std::string subject = "Geo" + std::to_string(++n);
    auto m = run(eml("a@example.org", subject, subject + "@x", "body\r\n", "203.0.113.5"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject(), c.spam ? "[GeoIP] " + subject : subject);
    EXPECT_EQ(prop(m, kPropSpamReason), c.spam ? "Geoip: CN " : "<none>");
    w->ExitOLConnection();
    w.reset();
  }
  EXPECT_EQ(geoStat("CN-0"), 4) << "every found relay is counted, blocked or not";
  EXPECT_EQ(stat("Detectors", "GeoIP"), 2);
}

// Only public relay addresses are looked up, each counted under its place among them.
TEST_F(DetectorCheckTest, GeoIPLooksUpThePublicRelaysInTheirOrder) {
  test::writeFile(data() + kGeoLiteCityDat, test::tinyCityDatabase("CN"));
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
    const int64_t first = geoStat("CN-0"), second = geoStat("CN-1");
    const std::string subject = "Order" + std::to_string(++n);
    auto m = run(received(c.top) + eml("a@example.org", subject, subject + "@x", "body\r\n", c.relay));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject() != subject, c.spam);
    EXPECT_EQ(geoStat("CN-0") - first, c.first);
    EXPECT_EQ(geoStat("CN-1") - second, c.second);
    w->ExitOLConnection();
    w.reset();
  }
}

TEST_F(DetectorCheckTest, ARuleDeletesAtOnceOnlyWhenRulesMayKill) {
  {
    TFilterlist rules;
    rules.Add(test::makeRule("subject", "casino",
                             {TFilterFlag::HitIsSpam, TFilterFlag::InstantDel, TFilterFlag::IgnoreCase},
                             0, true));
    rules.savetofile(data() + kFilterDat);
  }
  auto deletedItems = [&] { return host.folder(mailhost::olFolderDeletedItems)->Items()->Count(); };
  for (bool kill : {false, true}) {
    SCOPED_TRACE(kill);
    userIni(std::string("[searchexpre]\r\nenabled=1\r\nsearchcankill=") + (kill ? "1" : "0") +
            "\r\n[special]\r\nprocessingorder=Filters\r\n");
    start();
    const std::string subject = kill ? "Casino K" : "Casino L";
    const int before = deletedItems();
    auto m = run(eml("a@example.org", subject, subject + "@x"));
    if (kill) {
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
  userIni("[blacklist]\r\nenabled=1\r\n");
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string subject = std::string("Sens ") + c.name;
    auto item = deliver(eml("x@spam.example", subject, subject + "@spam.example"));
    item->SetSensitivity(c.sensitivity);
    item->Save();
    check->CheckMessageItem(*w, keyOf(item));
    auto m = find(subject);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Subject(), "**SPAM** " + subject);
    EXPECT_EQ(m->Sensitivity(), c.sensitivity);
    EXPECT_EQ(prop(m, kPropSpamReason), "Blacklist-Entry *@spam.example");
  }
}

}  // namespace
}  // namespace vel
