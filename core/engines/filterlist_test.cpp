/*
 * Tests TFilterlist: the record and INI stored forms with their expiry, inactive and merge rules,
 * plus the in-memory list operations, result clearing, LogDetails and the head-item cache. The
 * FilterlistFile fixture gives each test a temporary folder and a fake clock, so Now() in the test
 * and in the loaders return the same time and expiry cases fall exactly on their boundary. Rules
 * come from named(), an active subject rule with the given group, name and expression, and exprs()
 * reduces a list to its expressions so that order can be compared.
 */
#include "core/engines/filterlist.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/bufstream.h"
#include "core/base/clock.h"
#include "core/base/inifiles.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using F = TFilterFlag;
using test::LogCapture;
using test::TempDir;

// The default expiration of 0 means no expiry, since any value up to 1.0 does.
std::unique_ptr<TFilter> named(const std::string& group, const std::string& name,
                               const std::string& expr, bool active = true,
                               TDateTime expiration = 0) {
  auto r = std::make_unique<TFilter>();
  r->Active = active;
  r->GroupName = group;
  r->FilterName = name;
  r->HeadItem = "subject";
  r->SetExpression(expr);
  r->Expiration = expiration;
  return r;
}

std::vector<std::string> exprs(const TFilterlist& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]->Expression);
  return v;
}

class FilterlistFile : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir.file("filter.dat");
  // The fake clock stands behind Now() for the whole test, so Now() - 1 and Now() fall exactly
  // where the loaders compare.
  FakeClock fake{EncodeDateTime(2024, 6, 1, 12, 0, 0, 0)};
  ScopedClock useClock{fake};
};

TEST_F(FilterlistFile, RecordFileRoundTrip) {
  TFilterlist list;
  list.Add(named("A", "one", "x"));
  auto two = named("B", "two", "y", false, 50000);
  two->Actions = {F::MarkWhite, F::Secure};
  two->ReservedDate = 44000;
  two->SubFilters = std::make_unique<TFilterlist>();
  two->SubFilters->Add(named("", "sub", "z"));
  list.Add(std::move(two));
  list.savetofile(file);

  TFilterlist back;
  // Loaded with KeepExpired and IncludeInactive, so neither expiry nor the inactive flag can drop
  // a rule.
  back.loadfromfile(file, true, true, kMergeAppendAll);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1]->Actions, (TFilterFlags{F::MarkWhite, F::Secure}));
  EXPECT_EQ(back[1]->ReservedDate, 44000);
  EXPECT_EQ(back[1]->Expiration, 50000);
  ASSERT_TRUE(back[1]->SubFilters);
  EXPECT_EQ((*back[1]->SubFilters)[0]->Expression, "z");
  // Written again, the bytes are the same.
  const std::string first = test::readFile(file);
  // Saving the loaded list again must give identical bytes, which shows that a load keeps every
  // field that was written.
  back.savetofile(file);
  EXPECT_EQ(test::readFile(file), first);
}

TEST_F(FilterlistFile, ExpiryAndInactiveRules) {
  const TDateTime now = Now();
  TFilterlist list;
  list.Add(named("G", "live", "live"));
  list.Add(named("G", "expired", "expired", true, now - 1));
  list.Add(named("G", "expires now", "now", true, now));
  list.Add(named("G", "future", "future", true, now + 1));
  list.Add(named("G", "never", "never", true, 1.0));  // up to 1.0 means never
  list.Add(named("G", "off", "off", false));
  list.savetofile(file);

  struct Case {
    bool keepExpired, includeInactive;
    std::vector<std::string> expected;
  };
  // now - 1 and now have both expired, because expiry counts from Now >= Expiration, and 1.0 never
  // expires. KeepExpired alone adds nothing, because the kept rules are made inactive and
  // IncludeInactive is false. Only both flags bring them back.
  const Case cases[] = {
      {false, false, {"live", "future", "never"}},
      {true, false, {"live", "future", "never"}},  // expired ones become inactive first
      {false, true, {"live", "future", "never", "off"}},
      {true, true, {"live", "expired", "now", "future", "never", "off"}},
  };
  for (const Case& c : cases) {
    TFilterlist l;
    l.loadfromfile(file, c.keepExpired, c.includeInactive, kMergeAppendAll);
    EXPECT_EQ(exprs(l), c.expected) << c.keepExpired << c.includeInactive;
  }
  TFilterlist kept;
  // With both flags, the expired rule comes back inactive and in the Expired Filters group, while
  // the future rule stays active.
  kept.loadfromfile(file, true, true, kMergeAppendAll);
  EXPECT_FALSE(kept[1]->Active);
  EXPECT_EQ(kept[1]->GroupName, "Expired Filters");
  EXPECT_TRUE(kept[3]->Active);
}

TEST_F(FilterlistFile, MergeModes) {
  TFilterlist incoming;
  incoming.Add(named("spam", "rule", "new version"));
  incoming.Add(named("Other", "fresh", "fresh"));
  incoming.savetofile(file);

  struct Case {
    int32_t mode;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {kMergeAppendAll, {"old", "keep", "new version", "fresh"}},
      {kMergeReplace, {"keep", "new version", "fresh"}},  // replaced rule goes to the end
      {kMergeAppendNew, {"old", "keep", "fresh"}},        // names compare without case
      {7, {"old", "keep"}},                               // unknown mode: nothing merged
  };
  for (const Case& c : cases) {
    TFilterlist list;
    list.Add(named("Spam", "Rule", "old"));
    list.Add(named("Spam", "Keep", "keep"));
    list.loadfromfile(file, false, false, c.mode);
    EXPECT_EQ(exprs(list), c.expected) << "mode " << c.mode;
  }
}

TEST_F(FilterlistFile, MissingFileLeavesTheList) {
  TFilterlist list;
  list.Add(named("A", "a", "a"));
  // Mode 0 is kMergeAppendAll. Both the absent and the empty file name return before reading
  // anything.
  list.loadfromfile(dir.file("none.dat"), true, true, 0);
  list.loadfromfile("", true, true, 0);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(FilterlistFile, FailedSaveKeepsTheOldFile) {
  TFilterlist list;
  list.Add(named("A", "a", "a"));
  list.savetofile(file);
  const std::string before = test::readFile(file);
  LogCapture log;
  TFilterlist other;
  other.Add(named("B", "b", "b"));
  // Creating a file in a folder that does not exist throws inside savetofile, which logs the
  // exception. The earlier file is expected to stay byte-identical.
  other.savetofile(dir.file("no such folder/filter.dat"));
  EXPECT_TRUE(log.has("TFilterlist.savetofile Exception"));
  EXPECT_EQ(test::readFile(file), before);
}

TEST_F(FilterlistFile, IniFileRoundTripKeepsOtherSections) {
  const std::string ini = dir.file("rules.ini");
  test::writeFile(ini, "[unrelated]\r\nkey=value\r\n");
  TFilterlist list;
  auto a = named("G1", "first", " blank edges ");
  a->Comment = "x\r\ny";
  a->SubFilters = std::make_unique<TFilterlist>();
  a->SubFilters->Add(named("", "s", "sub expr"));
  list.Add(std::move(a));
  list.Add(named("G2", "second", "two", false));
  // The file already holds an unrelated section, which the save must keep next to the rule
  // sections. The rule sections are named index/name/group, with the sub-rule at parent plus ".0".
  list.SaveToIniFile(ini);

  TMemIniFile check(ini);
  EXPECT_EQ(check.ReadString("unrelated", "key", ""), "value");
  EXPECT_TRUE(check.SectionExists("0/first/G1"));
  EXPECT_TRUE(check.SectionExists("0/first/G1.0"));
  EXPECT_TRUE(check.SectionExists("1/second/G2"));

  TFilterlist back;
  back.LoadFromIniFile(ini, true, true, kMergeAppendAll);
  // "unrelated" is read as an (empty, inactive) rule as every section is; the sub-rule
  // section is not.
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[0]->Expression, "");
  EXPECT_EQ(back[1]->Expression, " blank edges ");
  EXPECT_EQ(back[1]->Comment, "x\r\ny");
  ASSERT_TRUE(back[1]->SubFilters);
  EXPECT_EQ((*back[1]->SubFilters)[0]->Expression, "sub expr");
  EXPECT_EQ(back[2]->Expression, "two");
}

TEST_F(FilterlistFile, IniSubRuleSectionsAreNotReadAsRules) {
  TMemIniFile ini;
  // Sub-rule sections listed before their parent, a section that only looks like one (index
  // beyond the count) and a nested chain.
  ini.SetText(
      "[p.0]\r\nactive=1\r\nexpression=half\r\nheaditem=to\r\n"
      "[p]\r\nactive=1\r\nexpression=parent\r\nheaditem=subject\r\nsubfilter=1\r\n"
      "[p.1]\r\nactive=1\r\nexpression=lookalike\r\nheaditem=cc\r\n"
      "[q]\r\nactive=1\r\nexpression=q\r\nheaditem=from\r\nsubfilter=1\r\n"
      "[q.0]\r\nexpression=q0\r\nsubfilter=1\r\n"
      "[q.0.0]\r\nactive=1\r\nexpression=q00\r\n");
  TFilterlist list;
  // p.0 comes before p in the file yet is taken as p's sub-rule. p.1 lies beyond p's count of 1
  // and becomes a top-level rule. q.0 has no active line, yet it is expected to load as q's
  // sub-rule, carrying its own sub-rule q.0.0.
  list.LoadFromIniStream(ini, false, false, kMergeAppendAll);
  EXPECT_EQ(exprs(list), (std::vector<std::string>{"parent", "lookalike", "q"}));
  ASSERT_TRUE(list[0]->SubFilters);
  EXPECT_EQ((*list[0]->SubFilters)[0]->Expression, "half");
  EXPECT_EQ((*(*list[2]->SubFilters)[0]->SubFilters)[0]->Expression, "q00");
}

TEST_F(FilterlistFile, IniExpiryUsesEitherSeparator) {
  TMemIniFile ini;
  const TDateTime past = Now() - 2;
  // The expiration is written with a comma instead of a point. Rule a is expected to be dropped as
  // expired, so the comma form must still be read.
  ini.SetText("[a]\r\nactive=1\r\nexpression=a\r\nexpiration=" +
              StringReplace(FloatToStr(past), ".", ",") + "\r\n[b]\r\nactive=1\r\nexpression=b\r\n");
  TFilterlist list;
  list.LoadFromIniStream(ini, false, false, kMergeAppendAll);
  EXPECT_EQ(exprs(list), (std::vector<std::string>{"b"}));
}

TEST(TFilterlist, ListOperations) {
  TFilterlist list;
  for (const char* e : {"a", "b", "c", "d"}) list.Add(named("G", e, e));
  // Exchange swaps the ends. Move counts NewIndex after taking the rule out. IndexOfName finds
  // "G"/"d" from "g"/"D" because the name key ignores case.
  list.Exchange(0, 3);
  EXPECT_EQ(exprs(list), (std::vector<std::string>{"d", "b", "c", "a"}));
  list.Move(0, 3);
  EXPECT_EQ(exprs(list), (std::vector<std::string>{"b", "c", "a", "d"}));
  list.Delete(1);
  EXPECT_EQ(exprs(list), (std::vector<std::string>{"b", "a", "d"}));
  EXPECT_EQ(list.IndexOfExpression("a"), 1);
  EXPECT_EQ(list.IndexOfExpression("A"), -1);  // case-sensitive
  TFilter probe;
  probe.GroupName = "g";
  probe.FilterName = "D";
  EXPECT_EQ(list.IndexOfName(probe), 2);
  EXPECT_THROW(list.Delete(7), std::out_of_range);
  auto copy = list.Clone();
  EXPECT_EQ(exprs(*copy), exprs(list));
  // The clone holds new rule objects, so the pointers differ even though the expressions match.
  EXPECT_NE((*copy)[0], list[0]);
}

TEST(TFilterlist, ClearResultsAndLogDetails) {
  TFilterlist list;
  auto r = named("G", "a", "a");
  r->LastResult = {F::ResultHIT};
  r->SubFilters = std::make_unique<TFilterlist>();
  r->SubFilters->Add(named("", "s", "s"));
  (*r->SubFilters)[0]->LastResult = {F::Error};
  list.Add(std::move(r));
  // ClearResults reaches into sub-rule lists, while SetLogDetails below sets only the top-level
  // rules.
  list.ClearResults();
  EXPECT_TRUE(list[0]->LastResult.empty());
  EXPECT_TRUE((*list[0]->SubFilters)[0]->LastResult.empty());
  list.SetLogDetails(true);
  EXPECT_TRUE(list[0]->LogDetails);
  EXPECT_FALSE((*list[0]->SubFilters)[0]->LogDetails);  // sub-rules keep theirs
}

TEST(TFilterlist, HeadItemCacheOwners) {
  TFilterlist list;
  auto a = named("G", "a", "a");
  a->HeadItem = "Subject";
  a->SubFilters = std::make_unique<TFilterlist>();
  a->SubFilters->Add(named("", "s", "s"));
  (*a->SubFilters)[0]->HeadItem = "from";
  list.Add(std::move(a));
  auto off = named("G", "off", "off", false);
  off->HeadItem = "to";
  off->fMsgDataMode = TMsgDataMode::OneLine;  // stale from an earlier run
  off->SubFilters = std::make_unique<TFilterlist>();
  off->SubFilters->Add(named("", "offsub", "x"));
  (*off->SubFilters)[0]->fMsgDataMode = TMsgDataMode::Lines;
  list.Add(std::move(off));
  auto b = named("G", "b", "b");
  b->HeadItem = "SUBJECT";
  list.Add(std::move(b));
  auto c = named("G", "c", "c");
  c->HeadItem = "From";
  list.Add(std::move(c));
  auto d = named("G", "d", "d");
  d->HeadItem = "to";
  list.Add(std::move(d));

  // The Subject rule owns SUBJECT without regard to case. Its "from" sub-rule owns the later From
  // rule. The inactive "to" rule is skipped, so the later "to" rule owns nothing, and the stale
  // data modes of the skipped rule and its sub-rule are reset anyway.
  list.buildheaditemcache(false);
  EXPECT_EQ(list[0]->CacheOwner, nullptr);
  EXPECT_EQ(list[2]->CacheOwner, list[0]);
  EXPECT_EQ(list[3]->CacheOwner, (*list[0]->SubFilters)[0]);  // sub-rules count after parent
  EXPECT_EQ(list[4]->CacheOwner, nullptr);  // the inactive rule owns nothing
  EXPECT_EQ(list[1]->fMsgDataMode, TMsgDataMode::None);
  // Skipped sub-rules are reset too.
  EXPECT_EQ((*list[1]->SubFilters)[0]->fMsgDataMode, TMsgDataMode::None);

  // With IncludeInactive, the inactive "to" rule, entered earlier in the list, becomes the owner
  // of the later one.
  list.buildheaditemcache(true);
  EXPECT_EQ(list[4]->CacheOwner, list[1]);
}

}  // namespace
}  // namespace vel
