// Head items of a message delivered into the mail host's store (the real object model and MAPI
// layer, RFC 822 text imported as the host does).
#include <gtest/gtest.h>

#include "core/base/ansitext.h"
#include "core/engines/filterprocessoroutlook.h"
#include "core/engines/rulestestutil.h"
#include "mailhost/app/hostfixture.h"

namespace vel {
namespace {

using F = TFilterFlag;
using D = TMsgDataMode;
using test::makeRule;

const char* kMessage =
    "Received: from mx.example.org (mx.example.org [192.0.2.7]) by in.example.net\r\n"
    "Received: from relay.example.org (relay [10.0.0.1]) by mx.example.org\r\n"
    "From: \"Cheap Meds\" <offers@pharma.example>\r\n"
    "To: Ann <ann@example.net>\r\n"
    "Cc: Bob <bob@example.net>\r\n"
    "Subject: Best prices on pills\r\n"
    "Reply-To: sales@pharma.example\r\n"
    "Message-ID: <m1@pharma.example>\r\n"
    "X-Mailer: BulkSender 3\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative; boundary=YY\r\n"
    "\r\n"
    "--YY\r\nContent-Type: text/plain\r\n\r\nDear friend,\r\n> unsubscribe below\r\nClick here\r\n"
    "--YY\r\nContent-Type: text/html\r\n\r\n<html><b>Click here</b></html>\r\n--YY--\r\n";

class HostMessage : public ::testing::Test {
 protected:
  mailhost::HostFixture host;
  std::shared_ptr<mailhost::OutlookItem> item = host.deliver(kMessage);
};

TEST_F(HostMessage, HeadItemValues) {
  TOutlookFilterProcessor p("", item, true, true, false);
  struct Case {
    const char* headItem;
    const char* contains;  // the value holds this text
    TMsgDataMode kind;
  };
  const Case cases[] = {
      {"subject", "Best prices on pills", D::OneLine},
      {"FromName", "Cheap Meds", D::OneLine},
      {"FromAddr", "offers@pharma.example", D::OneLine},
      {"from", "\"Cheap Meds\" <offers@pharma.example>", D::OneLine},
      {"to", "ann@example.net", D::OneLine},
      {"cc", "bob@example.net", D::OneLine},
      {"Head", "X-Mailer: BulkSender 3\r\n", D::OneLine},
      {"Body", "Dear friend,", D::OneLine},
      {"Line", "> unsubscribe below", D::Lines},
      {"HTMLBody", "<b>Click here</b>", D::OneLine},
      {"received", "[10.0.0.1]", D::Lines},
      {"Any-Sender", "sales@pharma.example", D::Lines},
      {"Any-Recipient", "bob@example.net", D::Lines},
      {"x-mailer", "BulkSender 3", D::OneLine},
      {"X-MAILER", "BulkSender 3", D::OneLine},
      {"message-id", "<m1@pharma.example>", D::OneLine},
      {"EntireSize", "", D::Number},
      {"HeadSize", "", D::Number},
      {"TextBodySize", "", D::Number},
  };
  for (const Case& c : cases) {
    TFilter r;
    r.HeadItem = c.headItem;
    p.GetHeadData(r);
    EXPECT_NE(r.fMsgData.find(c.contains), std::string::npos) << c.headItem << ": " << r.fMsgData;
    EXPECT_EQ(r.fMsgDataMode, c.kind) << c.headItem;
    if (c.kind == D::Number) {
      int32_t n = -1;
      EXPECT_TRUE(TryStrToInt(r.fMsgData, n)) << c.headItem;
      EXPECT_GT(n, 0) << c.headItem;
    }
  }
  TFilter missing;
  missing.HeadItem = "X-Not-There";
  p.GetHeadData(missing);
  EXPECT_EQ(missing.fMsgData, "");
  EXPECT_EQ(missing.fMsgDataMode, D::OneLine);
}

TEST_F(HostMessage, ARunOverTheMessage) {
  TOutlookFilterProcessor p("", nullptr, false, false, true);
  p.ScoringEnabled = true;
  p.SpamThreshold = -5;
  p.WhiteThreshold = 5;
  auto score = [](std::unique_ptr<TFilter> r, int32_t points) {
    r->Score = points;
    return r;
  };
  p.Filters.Add(
      score(makeRule("subject", "\\bpills?\\b", {F::HitIsScore}, TMatchMode::Equal, true), -3));
  p.Filters.Add(score(
      makeRule("Line", "click here", {F::HitIsScore, F::IgnoreCase}, TMatchMode::StartsWith), -2));
  p.Filters.Add(score(
      makeRule("received", "\\[192\\.0\\.2\\.7\\]", {F::HitIsScore}, TMatchMode::Equal, true), -1));
  p.Filters.Add(score(makeRule("HeadSize", "100000", {F::HitIsScore}, TMatchMode::MoreThan), -10));
  p.Filters.Add(
      makeRule("FromAddr", "pharma.example", {F::InstantDel, F::Stopp}, TMatchMode::EndsWith));
  p.Filters.Add(makeRule("subject", "pills", {F::MarkWhite}, TMatchMode::Contains));

  p.Item = item;  // as the worker does per message
  const TFilterFlags state = p.Execute(false);
  EXPECT_EQ(state, (TFilterFlags{F::ResultHIT, F::HitIsSpam, F::InstantDel, F::Stopp}));
  EXPECT_EQ(p.Score, -6);
  EXPECT_EQ(p.HitFilterIDs, " " + p.Filters[0]->GetFilterID() + " " +
                                p.Filters[1]->GetFilterID() + " " + p.Filters[2]->GetFilterID() +
                                " " + p.Filters[4]->GetFilterID());
  EXPECT_TRUE(p.Filters[5]->LastResult.empty());  // the run stopped before it
}

}  // namespace
}  // namespace vel
