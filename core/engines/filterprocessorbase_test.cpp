/*
 * Exercises the comparisons directly and whole runs through Execute, using MapProcessor, which
 * serves values from its values map and counts each head item's fetches in fetches. Case tables
 * cover the text, line, numeric and regular-expression comparisons. The Execute tests check action
 * order, skipping and stopping, sub-rule chains, thresholds, the per-run value cache, error
 * handling and the bound on examined bytes. Most cases build a fresh processor; some tests follow
 * one processor across several runs.
 */
#include "core/engines/filterprocessorbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/engines/pcre.h"
#include "core/engines/rulestestutil.h"

namespace vel {
namespace {

using F = TFilterFlag;
using test::LogCapture;
using test::makeRule;
using test::MapProcessor;
using M = TMatchMode;

const TFilterFlags kHit{F::ResultHIT};
const TFilterFlags kNoHit{F::ResultNOHIT};
const TFilterFlags kErr{F::Error};

// CompareLine is called without Execute, so neither a TestAll compile nor a CacheOwner takes part.
TEST(CompareLine, TextModes) {
  struct Case {
    TMatchMode mode;
    const char* expr;
    const char* value;
    bool ignoreCase;
    TFilterFlags expected;
  };
  // An empty expression equals only an empty value and is contained in or starts nothing, yet it
  // ends every value through the NUL search. With IgnoreCase "b" and "B" both lower to "b", so
  // MoreThan misses.
  const Case cases[] = {
      {M::Equal, "abc", "abc", false, kHit},
      {M::Equal, "abc", "abcd", false, kNoHit},
      {M::Equal, "", "", false, kHit},
      {M::Contains, "bc", "abcd", false, kHit},
      {M::Contains, "BC", "abcd", false, kNoHit},
      {M::Contains, "BC", "abcd", true, kHit},
      {M::Contains, "\xc4", "x\xe4y", true, kHit},  // Windows-1252 letters fold too
      {M::Contains, "", "abc", false, kNoHit},      // an empty expression occurs nowhere
      {M::StartsWith, "ab", "abc", false, kHit},
      {M::StartsWith, "bc", "abc", false, kNoHit},
      {M::StartsWith, "", "abc", false, kNoHit},
      {M::EndsWith, "bc", "abc", false, kHit},
      {M::EndsWith, "ab", "abc", false, kNoHit},
      {M::EndsWith, "", "abc", false, kHit},  // an empty expression ends every value
      {M::EndsWith, "abcd", "bcd", false, kNoHit},
      {M::LessThan, "b", "a", false, kHit},
      {M::LessThan, "a", "b", false, kNoHit},
      {M::LessThan, "a", "a", false, kNoHit},
      {M::MoreThan, "a", "b", false, kHit},
      {M::MoreThan, "b", "B", true, kNoHit},
      {M::NotContains, "x", "abc", false, kHit},
      {M::NotContains, "b", "abc", false, kNoHit},
      {M::NotContains, "", "abc", false, kHit},
      {M::NotStartsWith, "ab", "abc", false, kNoHit},
      {M::NotStartsWith, "bc", "abc", false, kHit},
      {M::NotEndsWith, "bc", "abc", false, kNoHit},
      {M::NotEndsWith, "ab", "abc", false, kHit},
      {static_cast<M>(9), "abc", "abc", false, kNoHit},  // unknown mode: never a hit
      {static_cast<M>(-1), "abc", "abc", false, kNoHit},
      // "\s" and "\a" in the value stand for a blank and a line feed; not in the expression.
      {M::Equal, "a b", "a\\sb", false, kHit},
      {M::Equal, "a b", "a\\Sb", false, kHit},
      {M::Equal, "a\nb", "a\\ab", false, kHit},
      {M::Equal, "a\\sb", "a\\sb", false, kNoHit},
      {M::Contains, "a\\sb", "xa\\sb", false, kNoHit},
  };
  // One processor serves every case, since a direct text comparison keeps no per-run state.
  MapProcessor p;
  for (const Case& c : cases) {
    auto r = makeRule("subject", c.expr, {F::HitIsSpam}, c.mode);
    // IgnoreCase is an action flag, so it goes into the rule's actions.
    if (c.ignoreCase) r->Actions.include(F::IgnoreCase);
    EXPECT_EQ(p.CompareLine(*r, c.value), c.expected)
        << "mode " << static_cast<int32_t>(c.mode) << " expr '" << c.expr << "' value '" << c.value
        << "'";
  }
}

// "ab\0xab" has six bytes: the needle "ab\0" is found at 0, and 0 is not 6 - 2, so there is no hit
// although the value ends in "ab".
TEST(CompareLine, EndsWithFollowsTheFirstOccurrence) {
  // A value with a NUL inside: the first occurrence of expression + NUL decides.
  MapProcessor p;
  auto r = makeRule("subject", "ab", {}, TMatchMode::EndsWith);
  EXPECT_EQ(p.CompareLine(*r, std::string("ab\0xab", 6)), kNoHit);
  EXPECT_EQ(p.CompareLine(*r, std::string("xab", 3)), kHit);
}

TEST(CompareLine, RegularExpressions) {
  MapProcessor p;
  // The "\\s" here is regex whitespace; escape replacement applies only to text rules.
  auto r = makeRule("subject", "^re:\\s+free", {}, TMatchMode::Equal, true);
  EXPECT_EQ(p.CompareLine(*r, "RE:  FREE stuff"), kHit);  // always caseless, mode ignored
  EXPECT_EQ(p.CompareLine(*r, "fw: free"), kNoHit);

  // Without TestAll nothing is compiled in advance, so the failure comes as an exception from
  // Match, which CompareLine reports as an error.
  for (const char* bad : {"a(", "*a"}) {
    auto b = makeRule("subject", bad, {}, TMatchMode::Equal, true);
    EXPECT_EQ(p.CompareLine(*b, "a"), kErr) << bad;  // without TestAll: the match fails
  }
}

TEST(CompareLine, TestAllCompilesFirstAndStoresTheOffset) {
  MapProcessor p;
  // Under TestAll every rule is evaluated, so the third rule's hit is checked after two compile
  // failures.
  p.Filters.Add(makeRule("subject", "a(", {F::HitIsSpam}, TMatchMode::Equal, true));
  p.Filters.Add(makeRule("subject", "*a", {F::HitIsSpam}, TMatchMode::Equal, true));
  p.Filters.Add(makeRule("subject", "ok", {F::HitIsSpam}, TMatchMode::Equal, true));
  p.values["subject"] = "OK";
  // TestAll makes testAllCompile compile each expression before matching.
  p.Execute(true);
  EXPECT_EQ(p.Filters[0]->LastResult, kErr);
  EXPECT_GT(p.Filters[0]->RegexErrorOffset, 0);
  // PCRE reports offset 0 for "*a": the compile status, not the offset, tells the failure.
  EXPECT_EQ(p.Filters[1]->LastResult, kErr);
  EXPECT_EQ(p.Filters[1]->RegexErrorOffset, 0);
  // The caseless expression "ok" hits "OK".
  EXPECT_TRUE(p.Filters[2]->LastResult.contains(F::ResultHIT));
}

TEST(CompareLines, TextAndRegex) {
  MapProcessor p;
  // The third line is empty.
  const std::vector<std::string> lines = {"first", "Second line", ""};
  struct Case {
    const char* expr;
    TMatchMode mode;
    bool regex;
    TFilterFlags expected;
  };
  // Text rules are case-sensitive here, so "sec" misses and "Sec" hits "Second line"; the regex
  // "^second" hits because matching is caseless.
  const Case cases[] = {
      {"sec", M::StartsWith, false, kNoHit},
      {"Sec", M::StartsWith, false, kHit},
      {"zzz", M::Contains, false, kNoHit},
      {"", M::Equal, false, kHit},  // the empty line equals the empty expression
      {"^second", M::Equal, true, kHit},
      {"^line", M::Equal, true, kNoHit},
  };
  for (const Case& c : cases) {
    auto r = makeRule("line", c.expr, {}, c.mode, c.regex);
    EXPECT_EQ(p.CompareLines(*r, lines), c.expected) << c.expr;
  }
  auto r = makeRule("line", "x", {}, TMatchMode::Contains);
  // With no lines the merged result stays empty, neither hit nor no hit.
  EXPECT_EQ(p.CompareLines(*r, {}), TFilterFlags());
  auto bad = makeRule("line", "a(", {}, TMatchMode::Equal, true);
  // A bad expression is an error for lines as it is for one line.
  EXPECT_EQ(p.CompareLines(*bad, lines), kErr);
}

TEST(CompareNumeric, ModesAndErrors) {
  struct Case {
    const char* expr;
    const char* value;
    TMatchMode mode;
    TFilterFlags expected;
    const char* logStart;  // log line without the identifier, or nullptr
  };
  // As this table expects, TryStrToInt reads the expression " $64" as 100. Empty text, trailing
  // letters and values beyond int32_t fail to parse, and Contains is no numeric mode.
  const Case cases[] = {
      {"100", "100", M::Equal, kHit, nullptr},
      {"100", "99", M::LessThan, kHit, nullptr},
      {"100", "100", M::LessThan, kNoHit, nullptr},
      {"100", "101", M::MoreThan, kHit, nullptr},
      {"100", "101", M::NotContains, kHit, nullptr},
      {" $64", "100", M::Equal, kHit, nullptr},
      {"-5", "-6", M::LessThan, kHit, nullptr},
      {"100", "100", M::Contains, kErr, "Filterprocessor: Error in match option in "},
      {"1x", "100", M::Equal, kErr, "Filterprocessor: internal Error in numerical value in "},
      {"", "100", M::Equal, kErr, "Filterprocessor: internal Error in numerical value in "},
      {"100", "", M::Equal, kErr, "Filterprocessor: Error in numerical value in "},
      {"100", "99999999999", M::Equal, kErr, "Filterprocessor: Error in numerical value in "},
  };
  for (const Case& c : cases) {
    // A fresh log capture per case ties each expected line to its own rule.
    LogCapture log;
    MapProcessor p;
    auto r = makeRule("headsize", c.expr, {}, c.mode);
    EXPECT_EQ(p.CompareNumeric(*r, c.value), c.expected) << c.expr << " " << c.value;
    if (c.logStart) {
      // The rule's identifier completes each expected log line.
      EXPECT_TRUE(log.has(c.logStart + r->GetFilterID())) << c.expr;
    }
  }
  LogCapture log;
  MapProcessor p;
  // A regular-expression rule is refused before anything is parsed.
  auto r = makeRule("headsize", "100", {}, TMatchMode::Equal, true);
  EXPECT_EQ(p.CompareNumeric(*r, "100"), kErr);
  EXPECT_TRUE(log.has("Filterprocessor: Regular expression in " + r->GetFilterID() +
                      " do not work with numerical headers."));
}

TEST(Execute, EmptyListLogsOnlyTheFinalResult) {
  LogCapture log;
  MapProcessor p;
  p.SetLogDetails(true);
  // With no rules the state stays empty and the only detail line is the final result, with no
  // flags after its label.
  EXPECT_EQ(p.Execute(false), TFilterFlags());
  EXPECT_EQ(p.HitFilterIDs, "");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"final filter result: "});
}

TEST(Execute, HitActionsAndTheirOrder) {
  struct Case {
    const char* name;
    TFilterFlags actions;
    int32_t startScore;
    TFilterFlags expectedState;
    TFilterFlags expectedLast;
    int32_t expectedScore;
  };
  // Each rule scores 10 and hits, and ScoringEnabled is off, so no threshold applies. Stopp
  // reaches the state but not LastResult, and RemoveWhite removes the MarkWhite of the same hit.
  // Execute reads none of And, MIME, SubOr and SubExpire.
  const Case cases[] = {
      {"spam", {F::HitIsSpam}, 0, {F::ResultHIT, F::HitIsSpam}, {F::ResultHIT, F::HitIsSpam}, 0},
      {"negate toggles spam off", {F::HitIsSpam, F::Negate}, 0, {F::ResultHIT},
       {F::ResultHIT}, 0},
      {"negate alone marks spam", {F::Negate}, 0, {F::ResultHIT, F::HitIsSpam},
       {F::ResultHIT, F::HitIsSpam}, 0},
      {"white", {F::MarkWhite}, 0, {F::ResultHIT, F::MarkWhite}, {F::ResultHIT, F::MarkWhite}, 0},
      {"remove white wins", {F::MarkWhite, F::RemoveWhite}, 0, {F::ResultHIT, F::RemoveWhite},
       {F::ResultHIT, F::RemoveWhite}, 0},
      {"instant delete and secure", {F::InstantDel, F::Secure}, 0,
       {F::ResultHIT, F::InstantDel, F::Secure}, {F::ResultHIT, F::InstantDel, F::Secure}, 0},
      {"score", {F::HitIsScore}, 3, {F::ResultHIT}, {F::ResultHIT}, 13},
      {"score then reset", {F::HitIsScore, F::ResetScore}, 3, {F::ResultHIT}, {F::ResultHIT}, 0},
      {"score then negate", {F::HitIsScore, F::NegateScore}, 3, {F::ResultHIT}, {F::ResultHIT},
       -13},
      {"stop", {F::Stopp}, 0, {F::ResultHIT, F::Stopp}, {F::ResultHIT}, 0},
      {"stored-only flags do nothing", {F::And, F::MIME, F::SubOr, F::SubExpire}, 0,
       {F::ResultHIT}, {F::ResultHIT}, 0},
  };
  for (const Case& c : cases) {
    MapProcessor p;
    auto r = makeRule("subject", "x", c.actions, M::Contains);
    r->Score = 10;
    p.Filters.Add(std::move(r));
    p.values["subject"] = "x";
    // The start score feeds the worked numbers: 3 + 10 = 13, reset gives 0, negated gives -13.
    p.Score = c.startScore;
    EXPECT_EQ(p.Execute(false), c.expectedState) << c.name;
    EXPECT_EQ(p.Filters[0]->LastResult, c.expectedLast) << c.name;
    EXPECT_EQ(p.Score, c.expectedScore) << c.name;
    EXPECT_EQ(p.HitFilterIDs, " " + p.Filters[0]->GetFilterID()) << c.name;
  }
}

TEST(Execute, MarkedMessagesSkipRulesOfTheSameMark) {
  // Without TestAll, rule 1 is skipped because rule 0 already marked spam, and its LastResult is
  // cleared. Rule 2 carries Stopp, so the mark does not skip it, and its hit ends the run before
  // rule 3. Under TestAll every rule runs.
  for (bool testAll : {false, true}) {
    MapProcessor p;
    p.values["subject"] = "x";
    p.Filters.Add(makeRule("subject", "x", {F::HitIsSpam}));
    p.Filters.Add(makeRule("subject", "x", {F::HitIsSpam}));
    p.Filters.Add(makeRule("subject", "x", {F::HitIsSpam, F::Stopp}));
    p.Filters.Add(makeRule("subject", "x", {F::HitIsSpam}));
    p.Execute(testAll);
    EXPECT_TRUE(p.Filters[0]->LastResult.contains(F::ResultHIT));
    EXPECT_EQ(p.Filters[1]->LastResult.empty(), !testAll) << testAll;
    EXPECT_TRUE(p.Filters[2]->LastResult.contains(F::ResultHIT));
    // Rule 2 stops the run, except with TestAll.
    EXPECT_EQ(p.Filters[3]->LastResult.empty(), !testAll) << testAll;
  }
}

TEST(Execute, InactiveRulesRunOnlyWithTestAll) {
  MapProcessor p;
  p.values["subject"] = "x";
  p.Filters.Add(makeRule("subject", "x", {F::MarkWhite}));
  p.Filters[0]->Active = false;
  // Without TestAll the inactive rule is skipped and the state stays empty; under TestAll the same
  // processor evaluates it and gets its white mark.
  EXPECT_EQ(p.Execute(false), TFilterFlags());
  EXPECT_EQ(p.Execute(true), (TFilterFlags{F::ResultHIT, F::MarkWhite}));
}

TEST(Execute, SubRuleChains) {
  struct Case {
    const char* name;
    std::vector<std::string> subExprs;
    bool hit;
  };
  // Sub-rule 1 is inactive and sub-rule 2 has IgnoreCase, so "bob" matches "BOB"; a miss anywhere
  // in the chain drops the main rule's hit, its spam mark and its score.
  const Case cases[] = {
      {"all hit", {"alice", "bob"}, true},
      {"first misses", {"nobody", "bob"}, false},
      {"last misses", {"alice", "nobody"}, false},
  };
  for (const Case& c : cases) {
    MapProcessor p;
    p.values["subject"] = "x";
    p.values["from"] = "alice";
    p.values["to"] = "BOB";
    auto r = makeRule("subject", "x", {F::HitIsSpam, F::HitIsScore}, TMatchMode::Contains);
    r->Score = 5;
    r->SubFilters = std::make_unique<TFilterlist>();
    auto s1 = makeRule("from", c.subExprs[0], {F::MarkWhite}, TMatchMode::Contains);
    s1->Active = false;  // sub-rules run whatever their flag
    r->SubFilters->Add(std::move(s1));
    // Only IgnoreCase counts.
    auto s2 = makeRule("to", c.subExprs[1], {F::IgnoreCase}, TMatchMode::Contains);
    r->SubFilters->Add(std::move(s2));
    p.Filters.Add(std::move(r));
    const TFilterFlags state = p.Execute(false);
    EXPECT_EQ(state.contains(F::ResultHIT), c.hit) << c.name;
    EXPECT_EQ(state.contains(F::HitIsSpam), c.hit) << c.name;
    // A sub-rule's MarkWhite is never applied.
    EXPECT_FALSE(state.contains(F::MarkWhite)) << c.name;
    EXPECT_EQ(p.Score, c.hit ? 5 : 0) << c.name;
    // Execute never writes a sub-rule's LastResult.
    EXPECT_TRUE((*p.Filters[0]->SubFilters)[0]->LastResult.empty()) << c.name;
  }
}

TEST(Execute, Thresholds) {
  struct Case {
    const char* name;
    TFilterFlags actions;
    int32_t ruleScore;
    int32_t start;
    TFilterFlags expected;
    bool secondRuns;
  };
  // With thresholds -5 and 5 the checks are strict: -6 marks spam, -5 nothing, 6 white and 5
  // nothing. The second rule runs unless the first stopped the run, and a scoring Stopp rule stops
  // only past a threshold.
  const Case cases[] = {
      {"below spam threshold", {F::HitIsScore}, -6, 0, {F::ResultHIT, F::HitIsSpam}, true},
      {"at the spam threshold", {F::HitIsScore}, -5, 0, {F::ResultHIT}, true},
      {"above white threshold", {F::HitIsScore}, 6, 0, {F::ResultHIT, F::MarkWhite}, true},
      {"at the white threshold", {F::HitIsScore}, 5, 0, {F::ResultHIT}, true},
      {"score and stop does not stop on the hit", {F::HitIsScore, F::Stopp}, 1, 0,
       {F::ResultHIT}, true},
      {"score and stop stops past the threshold", {F::HitIsScore, F::Stopp}, -9, 0,
       {F::ResultHIT, F::HitIsSpam, F::Stopp}, false},
      {"no hit still compares", {F::HitIsScore}, 0, 20, {F::MarkWhite}, true},
  };
  for (const Case& c : cases) {
    MapProcessor p;
    p.ScoringEnabled = true;
    p.SpamThreshold = -5;
    p.WhiteThreshold = 5;
    p.Score = c.start;
    p.values["subject"] = "hit";
    // Only the name starting with 'n' gets an expression that misses, so its white mark comes from
    // the start score of 20 alone.
    auto r = makeRule("subject", c.name[0] == 'n' ? "miss" : "hit", c.actions, M::Contains);
    r->Score = c.ruleScore;
    p.Filters.Add(std::move(r));
    // The second rule's LastResult is set whenever it runs, so a non-empty one shows that it ran.
    p.Filters.Add(makeRule("to", "never", {F::HitIsScore}, TMatchMode::Contains));
    EXPECT_EQ(p.Execute(false), c.expected) << c.name;
    EXPECT_EQ(!p.Filters[1]->LastResult.empty(), c.secondRuns) << c.name;
  }
}

TEST(Execute, ScoreSaturates) {
  MapProcessor p;
  p.values["subject"] = "x";
  auto r = makeRule("subject", "x", {F::HitIsScore}, TMatchMode::Contains);
  // 2000000000 + 2000000000 exceeds int32_t and stops at 2147483647 instead of wrapping.
  r->Score = 2000000000;
  p.Filters.Add(std::move(r));
  p.Score = 2000000000;
  p.Execute(false);
  EXPECT_EQ(p.Score, 2147483647);
}

TEST(Execute, HeadItemsAreFetchedOncePerRunAndAgainNextRun) {
  MapProcessor p;
  p.values["subject"] = "one";
  // Head items that differ only in letter case, and the sub-rule's "subject", share one fetched
  // value, so subject is fetched once per run.
  p.Filters.Add(makeRule("Subject", "one", {F::HitIsScore}, TMatchMode::Contains));
  p.Filters.Add(makeRule("SUBJECT", "one", {F::HitIsScore}, TMatchMode::Contains));
  auto r = makeRule("to", "x", {F::HitIsScore}, TMatchMode::Contains);
  r->SubFilters = std::make_unique<TFilterlist>();
  r->SubFilters->Add(makeRule("subject", "two", {}, TMatchMode::Contains));
  p.values["to"] = "x";
  p.Filters.Add(std::move(r));
  p.Execute(false);
  EXPECT_EQ(p.fetches["subject"], 1);
  EXPECT_EQ(p.fetches["to"], 1);
  // In the first run the sub-rule's "two" misses "one", so the chain fails.
  EXPECT_FALSE(p.Filters[2]->LastResult.contains(F::ResultHIT));

  // The next message: values are fetched again, sub-rules included.
  p.values["subject"] = "two";
  // The second run fetches again, and the sub-rule then hits.
  p.Execute(false);
  EXPECT_EQ(p.fetches["subject"], 2);
  EXPECT_FALSE(p.Filters[0]->LastResult.contains(F::ResultHIT));
  EXPECT_TRUE(p.Filters[2]->LastResult.contains(F::ResultHIT));
}

TEST(Execute, LineValuesOfOneRunDoNotLeakIntoTheNext) {
  MapProcessor p;
  p.Filters.Add(makeRule("line", "spam", {F::HitIsScore}, TMatchMode::StartsWith));
  p.Filters.Add(makeRule("LINE", "ham", {F::HitIsScore}, TMatchMode::StartsWith));
  // Each line is compared on its own: "spam here" starts with "spam", whatever follows on the next
  // line.
  p.values["line"] = "lines:spam here\r\nmore";
  p.Execute(false);
  EXPECT_TRUE(p.Filters[0]->LastResult.contains(F::ResultHIT));
  EXPECT_FALSE(p.Filters[1]->LastResult.contains(F::ResultHIT));
  p.values["line"] = "lines:text\r\nham there";
  p.Execute(false);
  EXPECT_FALSE(p.Filters[0]->LastResult.contains(F::ResultHIT));
  EXPECT_TRUE(p.Filters[1]->LastResult.contains(F::ResultHIT));
  // One fetch per run serves both rules, and the second run's results show that lines split in the
  // first run are not reused.
  EXPECT_EQ(p.fetches["line"], 2);
}

TEST(Execute, DeactivateOnErrorAndErrorsOfTheRun) {
  LogCapture log;
  MapProcessor p;
  p.DeactivateOnError = true;
  // The numeric value "abc" fails to parse; with DeactivateOnError that error switches the rule
  // off, and the run returns an empty state since nothing hit.
  p.values["headsize"] = "num:abc";
  p.Filters.Add(makeRule("headsize", "10", {F::HitIsSpam}, TMatchMode::Equal));
  const std::string id = p.Filters[0]->GetFilterID();
  EXPECT_EQ(p.Execute(false), TFilterFlags());
  EXPECT_FALSE(p.Filters[0]->Active);
  EXPECT_TRUE(log.has("Filterprocessor: Error in filter " + id + ", deactivated during runtime."));
}

// Throws for one head item and fetches nothing for another, so that Execute's exception handling
// and the unknown-mode branch of evaluate both run.
class ThrowingProcessor : public MapProcessor {
 public:
  void GetHeadData(TFilter& Rule) override {
    if (Rule.HeadItem == "boom") throw std::runtime_error("boom");
    if (Rule.HeadItem == "none") return;  // leaves kind 0
    MapProcessor::GetHeadData(Rule);
  }
};

TEST(Execute, ExceptionsAndMissingValuesAreLoggedAndGoOn) {
  LogCapture log;
  ThrowingProcessor p;
  p.values["subject"] = "x";
  p.Filters.Add(makeRule("boom", "x", {F::MarkWhite}, TMatchMode::Contains));
  p.Filters.Add(makeRule("none", "x", {F::MarkWhite}, TMatchMode::Contains));
  auto r = makeRule("subject", "x", {F::HitIsSpam}, TMatchMode::Contains);
  r->SubFilters = std::make_unique<TFilterlist>();
  r->SubFilters->Add(makeRule("boom", "x", {}, TMatchMode::Contains));
  p.Filters.Add(std::move(r));
  p.Filters.Add(makeRule("subject", "x", {F::InstantDel}, TMatchMode::Contains));
  // Rule 0 throws and rule 1 has no value, so neither adds its white mark. Rule 2 hits, but its
  // sub-rule throws, which ends the chain with no hit and no spam mark. Rule 3 still runs and adds
  // InstantDel.
  EXPECT_EQ(p.Execute(false), (TFilterFlags{F::ResultHIT, F::InstantDel}));
  EXPECT_TRUE(log.has("tfilterprocessor.execute Exception in Filter"));
  EXPECT_TRUE(log.has("tfilterprocessor.execute CRITICAL ERROR IN DATAPROCESSING"));
  EXPECT_TRUE(log.has("tfilterprocessor.execute Exception in SubFilter"));
  // After the sub-rule exception the result holds no flags at all.
  EXPECT_TRUE(p.Filters[2]->LastResult.empty());
}

TEST(Execute, OnFilterDoneForEveryPositionUntilTheStop) {
  MapProcessor p;
  p.values["subject"] = "x";
  p.Filters.Add(makeRule("subject", "no", {F::HitIsSpam}, TMatchMode::Contains));
  // The inactive rule 0 is still passed to OnFilterDone.
  p.Filters[0]->Active = false;
  p.Filters.Add(makeRule("subject", "x", {F::Stopp}, TMatchMode::Contains));
  p.Filters.Add(makeRule("subject", "x", {F::HitIsSpam}, TMatchMode::Contains));
  std::vector<int> seen;
  p.OnFilterDone = [&seen](TBaseFilterProcessor&, int i) { seen.push_back(i); };
  p.Execute(false);
  // Rule 1 stops the run, so position 2 is never reported.
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

TEST(Execute, DetailLog) {
  LogCapture log;
  MapProcessor p;
  p.values["subject"] = "Hello";
  p.values["line"] = "lines:a\r\nb";
  // Details are switched on after the rules are added, yet the rules still log their comparisons,
  // as the expected lines show.
  p.Filters.Add(makeRule("subject", "hello", {F::HitIsSpam, F::IgnoreCase}, TMatchMode::Equal));
  p.Filters.Add(makeRule("line", "b", {F::HitIsSpam, F::Stopp}, TMatchMode::Equal));
  p.SetLogDetails(true);
  p.Execute(false);
  const std::string id0 = p.Filters[0]->GetFilterID();
  const std::string id1 = p.Filters[1]->GetFilterID();
  // The Compare line shows the raw values "Hello" and "hello", before IgnoreCase lowers them, and
  // a value's lines are joined with "|". Rule 1 runs despite the spam mark because it carries
  // Stopp, and its hit ends the run before the final line.
  const std::vector<std::string> expected = {
      "exec filter " + id0,
      "Filterprocessor: Compare Line " + id0,
      "         Values: Msg: Hello Filter: hello",
      "         Result: ResultHIT",
      "FilterProcessState: HitIsSpam ResultHIT",
      "exec filter " + id1,
      "Filterprocessor: Compare Lines " + id1,
      "         Values: Msg: a|b",
      "                 Filter: b",
      "         Result: ResultHIT",
      "FilterProcessState: HitIsSpam Stopp ResultHIT",
      "final filter result: HitIsSpam Stopp ResultHIT",
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST(Execute, RegexCacheGivesTheSameResultsAsCompilingAnew) {
  const char* subjects[] = {"Re: cheap pills", "meeting at 10", "FREE $$$", "", "x\\sy"};
  auto build = [](MapProcessor& p) {
    // Each rule scores 1 on a hit. "a(" never compiles and is an error on every run, and a text
    // rule closes the list, so both paths run under both settings.
    const char* patterns[] = {"^re:", "pills?$", "\\$\\$\\$", "^$", "a(", "x y", "free|cheap"};
    for (const char* pat : patterns) {
      p.Filters.Add(makeRule("subject", pat, {F::HitIsScore}, TMatchMode::Equal, true));
      p.Filters[p.Filters.Count() - 1]->Score = 1;
    }
    p.Filters.Add(makeRule("subject", "cheap", {F::HitIsScore}, TMatchMode::Contains));
  };
  MapProcessor cached, fresh;
  build(cached);
  build(fresh);
  // This processor compiles every expression anew at each comparison.
  fresh.setRegexCache(false);
  // Two rounds over five subjects, each with and without TestAll, give twenty runs per processor.
  for (int round = 0; round < 2; ++round) {
    for (const char* s : subjects) {
      for (bool testAll : {false, true}) {
        cached.values["subject"] = s;
        fresh.values["subject"] = s;
        cached.Score = fresh.Score = 0;
        EXPECT_EQ(cached.Execute(testAll), fresh.Execute(testAll)) << s;
        EXPECT_EQ(cached.Score, fresh.Score) << s;
        EXPECT_EQ(cached.HitFilterIDs, fresh.HitFilterIDs) << s;
        for (int i = 0; i < cached.Filters.Count(); ++i) {
          EXPECT_EQ(cached.Filters[i]->LastResult, fresh.Filters[i]->LastResult) << s << i;
        }
      }
    }
  }
  // With the cache each good expression compiled once.
  EXPECT_EQ(cached.Filters[0]->Regex->compileCount(), 1);
  // Over the twenty runs the processor without the cache compiled the first expression many times.
  EXPECT_GT(fresh.Filters[0]->Regex->compileCount(), 10);
}

TEST(Execute, ALimitOnOneMessageIsNoHitOnlyABadExpressionIsSwitchedOff) {
  // Forty letters followed by "!" cannot match the anchored pattern, and the nested alternation
  // backtracks until PCRE's match limit throws.
  const std::string hostile = std::string(40, 'a') + "!";
  const struct Case {
    const char* name;
    const char* expr;
    std::string value;              // of the first message
    TFilterFlags first;             // the rule's result on it
    bool active;                    // the rule afterwards
    std::string line;               // logged ("<id>" stands for the rule's identifier)
    std::string next;               // a second message
    TFilterFlags second;
  } cases[] = {
      {"catastrophic on this value", "^(a|aa|a?a)+$", hostile, kNoHit, true,
       "Filterprocessor: No hit of filter <id> for this message: PCRE/exec: match limit exceeded",
       "aaaa", kHit},
      {"catastrophic on one of the lines", "^(a|aa|a?a)+$", "lines:b\r\n" + hostile + "\r\naa",
       kNoHit, true,
       "Filterprocessor: No hit of filter <id> for this message: PCRE/exec: match limit exceeded",
       "lines:b\r\naa", kHit},
      {"does not compile", "a(", "a(", kErr, false,
       "Filterprocessor: Error in filter <id>, deactivated during runtime.", "a(", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    MapProcessor p;
    // DeactivateOnError is on, so the case can show that only an error, not a limit, switches the
    // rule off.
    p.DeactivateOnError = true;
    p.Filters.Add(makeRule("subject", c.expr, {F::HitIsSpam}, TMatchMode::Equal, true));
    p.Filters.Add(makeRule("subject", "!$", {F::MarkWhite}, TMatchMode::Equal, true));
    TFilter& rule = *p.Filters[0];
    std::string line = c.line;
    // The placeholder <id> in the expected line is replaced by the rule's identifier.
    line.replace(line.find("<id>"), 4, rule.GetFilterID());

    p.values["subject"] = c.value;
    // In the lines case the later line "aa" would match, but the limit on the hostile line ends
    // the loop as no hit.
    p.Execute(false);
    EXPECT_EQ(rule.LastResult, c.first);
    EXPECT_EQ(rule.Active, c.active);
    const std::vector<std::string> lines = log.lines();
    // Each expected line appears exactly once per case.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;

    p.values["subject"] = c.next;
    // On the next message a rule left active hits; the deactivated rule is skipped, and its
    // cleared LastResult has no hit.
    p.Execute(false);
    EXPECT_EQ(rule.LastResult.contains(F::ResultHIT), c.second.contains(F::ResultHIT))
        << "the next message";
  }
}

TEST(Execute, EveryRuleExaminesTheSameBoundedPartOfAValue) {
  const size_t bound = TBaseFilterProcessor::kMaxExaminedBytes;
  // The needle ends at bound - 12, so it survives the cut, while the value is bound + 38 bytes
  // long and is still cut.
  const std::string inside = std::string(bound - 20, 'x') + " needle " + std::string(50, 'y');
  // Here the needle starts past bound + 10 and is cut away.
  const std::string beyond = std::string(bound + 10, 'x') + " needle ";
  // In the lines case the first line alone fills the bound, so the cut removes the CRLF and the
  // needle line.
  const struct Case {
    const char* name;
    std::string value;
    bool hit;
    bool cut;
  } cases[] = {
      {"needle inside the bound", inside, true, true},
      {"needle beyond the bound", beyond, false, true},
      {"needle on a line beyond the bound", "lines:" + std::string(bound, 'x') + "\r\nneedle",
       false, true},
      {"a value within the bound", "a needle here", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    MapProcessor p;
    p.values["textbody"] = c.value;
    // The three rules share one fetched value, since textbody and TextBody differ in case only, so
    // it is cut once and the log names the first rule.
    p.Filters.Add(makeRule("textbody", "needle", {F::HitIsScore}, TMatchMode::Contains));
    // Hits a line that is just "needle" or that contains " needle ".
    p.Filters.Add(makeRule("TextBody", "^needle$| needle ", {F::HitIsScore}, TMatchMode::Equal,
                           true));
    p.Filters.Add(makeRule("textbody", "needle", {F::HitIsScore}, TMatchMode::NotContains));
    p.Execute(false);
    EXPECT_EQ(p.Filters[0]->LastResult.contains(F::ResultHIT), c.hit) << "text";
    EXPECT_EQ(p.Filters[1]->LastResult.contains(F::ResultHIT), c.hit) << "expression";
    EXPECT_EQ(p.Filters[2]->LastResult.contains(F::ResultHIT), !c.hit) << "negated text";
    EXPECT_EQ(p.fetches["textbody"], 1);
    // The expected size leaves out the six bytes of a "lines:" prefix.
    const std::string cut = "Filterprocessor: Value of textbody for filter " +
                            p.Filters[0]->GetFilterID() + " cut to its first " +
                            std::to_string(bound) + " of " +
                            std::to_string(c.value.size() - (c.value.starts_with("lines:") ? 6 : 0)) +
                            " bytes for this message";
    const std::vector<std::string> lines = log.lines();
    // A value within the bound logs no cut.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), cut), c.cut ? 1 : 0) << cut;
  }
}

}  // namespace
}  // namespace vel
