// The shipped default rule file data/filter.dat is written by our own writer from the table
// below. Run this test with VEL_WRITE_DEFAULT_FILTERS=1 to rewrite the file after a change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/base/testutil.h"
#include "core/engines/filterlist.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using F = TFilterFlag;

const std::string kShipped = std::string(VEL_TEST_SOURCE_DIR) + "/../../data/filter.dat";

struct DefaultRule {
  const char* group;
  const char* name;
  bool active;
  const char* headItem;
  const char* expression;
  bool regex;
  int32_t matchMode;
  TFilterFlags actions;
  int32_t score;
  const char* comment;
};

// Scores are negative for spam signs (the spam threshold is a lower bound) and only count
// while scoring is switched on.
const DefaultRule kDefaults[] = {
    {"Upstream filters",
     "Flagged by a spam filter upstream",
     true,
     "X-Spam-Flag",
     "yes",
     false,
     0,
     {F::HitIsSpam, F::IgnoreCase, F::Stopp},
     0,
     "A server-side filter already marked the message as spam."},
    {"Upstream filters",
     "Spam status says yes",
     true,
     "X-Spam-Status",
     "^yes\\b",
     true,
     0,
     {F::HitIsSpam},
     0,
     ""},
    {"Scoring",
     "Pharmacy words in the subject",
     true,
     "subject",
     "\\b(v[i1!|]agra|c[i1!|]alis|pharmacy|xanax|valium)\\b",
     true,
     0,
     {F::HitIsScore},
     -5,
     ""},
    {"Scoring",
     "Money offers",
     true,
     "Body",
     "\\b(100% free|risk[- ]free|no credit check|act now|limited time offer)\\b",
     true,
     0,
     {F::HitIsScore},
     -3,
     ""},
    {"Scoring",
     "Click here",
     true,
     "Body",
     "click here",
     false,
     1,
     {F::HitIsScore, F::IgnoreCase},
     -2,
     ""},
    {"Scoring",
     "Undisclosed recipients",
     true,
     "Head",
     "(?m)^to:[^\\r\\n]*undisclosed[-_ ]?recipients",
     true,
     0,
     {F::HitIsScore},
     -3,
     "The To header names no recipient (a group such as undisclosed-recipients:;)."},
    {"Scoring",
     "No message id",
     true,
     "message-id",
     "",
     false,
     0,
     {F::HitIsScore},
     -2,
     "The message carries no Message-ID header."},
    {"Scoring", "Subject shouts", true, "subject", "!!!", false, 1, {F::HitIsScore}, -2, ""},
    {"Scoring",
     "Quoted reply",
     true,
     "Line",
     ">",
     false,
     2,
     {F::HitIsScore},
     3,
     "A line that quotes an earlier message is a sign of a real conversation."},
    {"Scoring",
     "HTML only",
     true,
     "content-type",
     "^text/html",
     true,
     0,
     {F::HitIsScore},
     -2,
     "The message is HTML alone, without the plain text part that mail programs write."},
    {"Scoring", "Huge header", true, "HeadSize", "20000", false, 5, {F::HitIsScore}, -1, ""},
    {"Examples",
     "Mailing list passes",
     false,
     "list-id",
     "\\S",
     true,
     0,
     {F::MarkWhite, F::Stopp},
     0,
     "Example: lets every message of a mailing list pass.\r\nSwitch it on to use it."},
};

std::unique_ptr<TFilterlist> buildDefaults() {
  auto list = std::make_unique<TFilterlist>();
  for (const DefaultRule& d : kDefaults) {
    auto r = std::make_unique<TFilter>();
    r->GroupName = d.group;
    r->FilterName = d.name;
    r->Active = d.active;
    r->HeadItem = d.headItem;
    r->SetIsRegExpr(d.regex);
    r->SetExpression(d.expression);
    r->MatchMode = d.matchMode;
    r->Actions = d.actions;
    r->Score = d.score;
    r->Comment = d.comment;
    list->Add(std::move(r));
  }
  return list;
}

TEST(DefaultFilters, ShippedFileIsWhatOurWriterWrites) {
  test::TempDir dir;
  const std::string fresh = dir.file("filter.dat");
  buildDefaults()->savetofile(fresh);
  if (const char* w = std::getenv("VEL_WRITE_DEFAULT_FILTERS"); w && std::string(w) == "1") {
    buildDefaults()->savetofile(kShipped);
  }
  EXPECT_EQ(test::readFile(kShipped), test::readFile(fresh))
      << "run with VEL_WRITE_DEFAULT_FILTERS=1 to rewrite data/filter.dat";
}

TEST(DefaultFilters, ShippedRulesLoadAndCompile) {
  TFilterlist list;
  list.loadfromfile(kShipped, false, true, kMergeAppendAll);
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(kDefaults)));
  test::MapProcessor p;
  list.Clear();
  p.Filters.loadfromfile(kShipped, false, true, kMergeAppendAll);
  p.values["subject"] = "Cheap VIAGRA!!!";
  p.values["body"] = "Click HERE for 100% free stuff";
  p.values["content-type"] = "text/html; charset=utf-8";
  p.values["head"] = "From: a@b\r\nTo: undisclosed-recipients:;\r\n";
  p.values["headsize"] = "num:800";
  p.values["line"] = "lines:hello";
  p.values["message-id"] = "<1@x>";
  p.Execute(true);
  for (int i = 0; i < p.Filters.Count(); ++i) {
    EXPECT_FALSE(p.Filters[i]->LastResult.contains(F::Error)) << p.Filters[i]->FilterName;
  }
  p.Score = 0;
  p.Execute(false);
  EXPECT_EQ(p.Score, -5 - 3 - 2 - 3 - 2 - 2);
}

}  // namespace
}  // namespace vel
