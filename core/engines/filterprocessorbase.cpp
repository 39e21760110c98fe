/*
 * Runs an ordered rule list against one message. Execute walks the rules, and evaluate fetches
 * each rule's value through the subclass's GetHeadData, once per shared owner. It cuts text values
 * to kMaxExaminedBytes and, by the value's mode, dispatches to CompareLine, CompareLines or
 * CompareNumeric. Each hit folds the rule's actions into a run state of flags, adjusts Score and
 * appends the rule's identifier to HitFilterIDs. m_testAll and m_runLines hold per-run state that
 * Execute sets before any comparison; the public Compare methods can also be called on their own,
 * when m_testAll keeps its last value.
 */
#include "core/engines/filterprocessorbase.h"

#include <exception>
#include <limits>

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"
#include "core/base/saturating.h"
#include "core/engines/filter.h"
#include "core/engines/pcre.h"

namespace vel {

namespace {

using F = TFilterFlag;
using M = TMatchMode;

const TFilterFlags kHit{F::ResultHIT};
const TFilterFlags kNoHit{F::ResultNOHIT};
const TFilterFlags kError{F::Error};

// Replaces every two-character escape "\s" (either letter case) by a blank, then every "\a"
// by a line feed. Values without a backslash, the usual case, are left alone.
void replaceEscapes(std::string& value) {
  if (value.find('\\') == std::string::npos) return;
  // The two escapes are replaced in separate passes, "\s" first; in each pass a backslash followed
  // by any other character is copied unchanged.
  for (const auto& [letter, replacement] : {std::pair{'s', ' '}, std::pair{'a', '\n'}}) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size() &&
          (value[i + 1] == letter || value[i + 1] == letter - ('a' - 'A'))) {
        out += replacement;
        // Skips the escape letter so it is not copied after its replacement.
        ++i;
      } else {
        out += value[i];
      }
    }
    value.swap(out);
  }
}

bool occurs(const std::string& value, const std::string& expr) {
  // An empty expression never occurs, so Contains misses and NotContains hits on it.
  return !expr.empty() && value.find(expr) != std::string::npos;
}

bool startsWith(const std::string& value, const std::string& expr) {
  // find scans the whole value but only a match at position 0 counts; an empty expression is never
  // a prefix.
  return !expr.empty() && value.find(expr) == 0;
}

// The first occurrence of expr + NUL in value + NUL starts where expr would end the value.
bool endsWith(const std::string& value, const std::string& expr) {
  std::string needle = expr;
  needle += '\0';
  std::string hay = value;
  hay += '\0';
  // For value "abc" and expression "bc" the needle "bc\0" is found at 1, which equals 3 - 2; an
  // empty expression finds "\0" at 3 = 3 - 0, so it ends every value.
  const size_t pos = hay.find(needle);
  if (pos == std::string::npos) return false;
  // The signed difference is negative when the expression is longer than the value, so no position
  // can equal it.
  return static_cast<int64_t>(pos) ==
         static_cast<int64_t>(value.size()) - static_cast<int64_t>(expr.size());
}

}  // namespace

TBaseFilterProcessor::TBaseFilterProcessor(const std::string& FileName, bool KeepExpired,
                                           bool IncludeInactive, bool DeactivateOnError_)
    : DeactivateOnError(DeactivateOnError_) {
  // Rules are loaded once here, with KeepExpired and IncludeInactive passed on to the list.
  Filters.loadfromfile(FileName, KeepExpired, IncludeInactive, kMergeAppendAll);
}

TBaseFilterProcessor::~TBaseFilterProcessor() = default;

void TBaseFilterProcessor::SetLogDetails(bool Value) {
  // Propagates to the list only on a change; the Compare methods read each rule's own LogDetails.
  if (Value == m_logDetails) return;
  m_logDetails = Value;
  Filters.SetLogDetails(Value);
}

void TBaseFilterProcessor::ClearResults() { Filters.ClearResults(); }

TPCRE& TBaseFilterProcessor::regexOf(TFilter& Rule) {
  // Created on first use and always caseless; the rule keeps it between comparisons.
  if (!Rule.Regex) Rule.Regex = std::make_unique<TPCRE>(false, TPCRE::PCRE_CASELESS);
  // Set on every call, so a change through setRegexCache takes effect at the next comparison.
  Rule.Regex->setReuseCompiled(m_regexCache);
  return *Rule.Regex;
}

bool TBaseFilterProcessor::testAllCompile(TFilter& Rule, TPCRE& Regex) {
  // Outside TestAll nothing is compiled here; a bad expression then surfaces only when Match
  // throws, which the callers turn into an error.
  if (!m_testAll) return true;
  Regex.Compile(Rule.Expression);
  if (Regex.Compiled()) return true;
  // A failed compile can report offset 0, so callers go by the false result, not the offset.
  Rule.RegexErrorOffset = Regex.ErrorOffset();
  return false;
}

TFilterFlags TBaseFilterProcessor::compareText(const TFilter& Rule,
                                               const std::string& Value) const {
  std::string value = Value;
  std::string expr = Rule.Expression;
  // Both sides are lowered with AnsiLowerCase, which also folds Windows-1252 letters.
  if (Rule.Actions.contains(F::IgnoreCase)) {
    value = AnsiLowerCase(value);
    expr = AnsiLowerCase(expr);
  }
  // Escapes are replaced in the value only, after lowering; the expression is compared as written.
  replaceEscapes(value);
  bool hit = false;
  switch (Rule.MatchMode) {
    case M::Equal: hit = value == expr; break;
    case M::Contains: hit = occurs(value, expr); break;
    case M::StartsWith: hit = startsWith(value, expr); break;
    case M::EndsWith: hit = endsWith(value, expr); break;
    // LessThan and MoreThan compare the strings lexicographically, value against expression; e.g.
    // value "a" with expression "b" is a LessThan hit.
    case M::LessThan: hit = value.compare(expr) < 0; break;
    case M::MoreThan: hit = value.compare(expr) > 0; break;
    case M::NotContains: hit = !occurs(value, expr); break;
    case M::NotStartsWith: hit = !startsWith(value, expr); break;
    case M::NotEndsWith: hit = !endsWith(value, expr); break;
    // Unknown modes never hit and are not reported as errors.
    default: hit = false; break;
  }
  return hit ? kHit : kNoHit;
}

TFilterFlags TBaseFilterProcessor::noHitForThisMessage(const TFilter& Rule,
                                                       const std::exception& Limit) {
  // The rule's Active flag is left alone and no Error flag is returned, so DeactivateOnError does
  // not act on a limit.
  Log("Filterprocessor: No hit of filter " + Rule.GetFilterID() + " for this message: " +
      Limit.what());
  return kNoHit;
}

void TBaseFilterProcessor::boundValue(TFilter& Owner) {
  // Numeric values are never cut.
  if (Owner.fMsgDataMode != TMsgDataMode::OneLine && Owner.fMsgDataMode != TMsgDataMode::Lines)
    return;
  if (Owner.fMsgData.size() <= kMaxExaminedBytes) return;
  Log("Filterprocessor: Value of " + Owner.HeadItem + " for filter " + Owner.GetFilterID() +
      " cut to its first " + std::to_string(kMaxExaminedBytes) + " of " +
      std::to_string(Owner.fMsgData.size()) + " bytes for this message");
  // The owner's stored value is cut, so every rule sharing this owner sees the same leading bytes
  // and the log line appears once per fetch.
  Owner.fMsgData.resize(kMaxExaminedBytes);
}

TFilterFlags TBaseFilterProcessor::CompareLine(TFilter& Rule, const std::string& Value) {
  // The logged values are the raw ones, before lowering or escape replacement.
  if (Rule.LogDetails) {
    Log("Filterprocessor: Compare Line " + Rule.GetFilterID());
    Log("         Values: Msg: " + Value + " Filter: " + Rule.Expression);
  }
  TFilterFlags result;
  if (Rule.IsRegExpr) {
    TPCRE& regex = regexOf(Rule);
    // A compile failure under TestAll returns without a result log line.
    if (!testAllCompile(Rule, regex)) return kError;
    try {
      // For regular expressions MatchMode and IgnoreCase play no part; matching is always
      // caseless.
      result = regex.Match(Rule.Expression, Value) ? kHit : kNoHit;
    } catch (const EPCRELimit& e) {
      result = noHitForThisMessage(Rule, e);
    } catch (const std::exception&) {
      result = kError;
    }
  } else {
    result = compareText(Rule, Value);
  }
  LogFilterResult(Rule.LogDetails, "         Result: ", result);
  return result;
}

TFilterFlags TBaseFilterProcessor::CompareLines(TFilter& Rule,
                                                const std::vector<std::string>& Lines) {
  if (Rule.LogDetails) {
    Log("Filterprocessor: Compare Lines " + Rule.GetFilterID());
    Log("         Values: Msg: " + JoinStrings(Lines, "|"));
    Log("                 Filter: " + Rule.Expression);
  }
  TFilterFlags result;
  if (Rule.IsRegExpr) {
    TPCRE& regex = regexOf(Rule);
    if (!testAllCompile(Rule, regex)) return kError;
    try {
      result = kNoHit;
      for (const std::string& line : Lines) {
        // Any matching line is a hit; an exception on one line ends the loop, so the lines after
        // it are not tried.
        if (regex.Match(Rule.Expression, line)) {
          result = kHit;
          break;
        }
      }
    } catch (const EPCRELimit& e) {
      // A limit on any line makes the whole value a no-hit, even if a later line would match.
      result = noHitForThisMessage(Rule, e);
    } catch (const std::exception&) {
      result = kError;
    }
  } else {
    // Each line adds its own HIT or NOHIT flag, so with no lines the result stays empty, neither
    // hit nor no hit; NotContains hits when any one line lacks the expression.
    for (const std::string& line : Lines) result += compareText(Rule, line);
    // One hitting line is enough: the no-hit flags of the other lines are dropped.
    if (result.contains(F::ResultHIT)) result.exclude(F::ResultNOHIT);
  }
  LogFilterResult(Rule.LogDetails, "         Result: ", result);
  return result;
}

TFilterFlags TBaseFilterProcessor::CompareNumeric(TFilter& Rule, const std::string& Value) {
  if (Rule.LogDetails) {
    Log("Filterprocessor: Compare Numeric " + Rule.GetFilterID());
    Log("         Values: Msg: " + Value + " Filter: " + Rule.Expression +
        " Matchmode: " + std::to_string(static_cast<int32_t>(Rule.MatchMode)));
  }
  if (Rule.IsRegExpr) {
    Log("Filterprocessor: Regular expression in " + Rule.GetFilterID() +
        " do not work with numerical headers.");
    LogFilterResult(Rule.LogDetails, "         Result: ", kError);
    return kError;
  }
  int32_t expr = 0;
  // Parse failures, including numbers outside the int32_t range, return an error without a result
  // log line.
  if (!TryStrToInt(Rule.Expression, expr)) {
    Log("Filterprocessor: internal Error in numerical value in " + Rule.GetFilterID());
    return kError;
  }
  int32_t value = 0;
  if (!TryStrToInt(Value, value)) {
    Log("Filterprocessor: Error in numerical value in " + Rule.GetFilterID());
    return kError;
  }
  bool hit = false;
  switch (Rule.MatchMode) {
    case M::Equal: hit = value == expr; break;
    case M::LessThan: hit = value < expr; break;
    case M::MoreThan: hit = value > expr; break;
    // For numbers NotContains means not equal; StartsWith, EndsWith and the other modes are
    // errors.
    case M::NotContains: hit = value != expr; break;
    default:
      Log("Filterprocessor: Error in match option in " + Rule.GetFilterID());
      return kError;
  }
  const TFilterFlags result = hit ? kHit : kNoHit;
  LogFilterResult(Rule.LogDetails, "         Result: ", result);
  return result;
}

TFilterFlags TBaseFilterProcessor::evaluate(TFilter& Rule) {
  // A rule with a CacheOwner shares the value fetched for that owner; an owner whose mode is still
  // None is fetched now, and later rules with the same owner reuse its fMsgData.
  TFilter* owner = Rule.CacheOwner;
  if (owner == nullptr) {
    owner = &Rule;
    // A rule without an owner fetches its value on every evaluation, so lines split from its
    // previous value are dropped first.
    m_runLines.erase(owner);
    GetHeadData(Rule);
    boundValue(Rule);
  } else if (owner->fMsgDataMode == TMsgDataMode::None) {
    m_runLines.erase(owner);
    GetHeadData(*owner);
    boundValue(*owner);
  }
  TFilterFlags result;
  switch (owner->fMsgDataMode) {
    case TMsgDataMode::OneLine: result = CompareLine(Rule, owner->fMsgData); break;
    case TMsgDataMode::Lines: {
      // The lines of a value are split once per run, whatever number of rules compare them.
      auto it = m_runLines.find(owner);
      if (it == m_runLines.end()) it = m_runLines.emplace(owner, SplitLines(owner->fMsgData)).first;
      result = CompareLines(Rule, it->second);
      break;
    }
    case TMsgDataMode::Number: result = CompareNumeric(Rule, owner->fMsgData); break;
    // A mode left at None, e.g. when GetHeadData set nothing, logs this and leaves the result
    // empty.
    default: Log("tfilterprocessor.execute CRITICAL ERROR IN DATAPROCESSING"); break;
  }
  // Only the Error flag deactivates; the rule stays in the list but later runs evaluate it only
  // under TestAll.
  if (DeactivateOnError && result.contains(F::Error)) {
    Log("Filterprocessor: Error in filter " + Rule.GetFilterID() +
        ", deactivated during runtime.");
    Rule.Active = false;
  }
  return result;
}

void TBaseFilterProcessor::addScore(int64_t Value) {
  // The score saturates at the 32-bit bounds instead of wrapping.
  Score = saturatingAdd(Score, Value);
}

// m_testAll must be set before the first comparison because testAllCompile reads it.
TFilterFlags TBaseFilterProcessor::Execute(bool TestAll) {
  m_testAll = TestAll;
  // Lines split in an earlier run belong to the earlier message.
  m_runLines.clear();
  Filters.buildheaditemcache(TestAll);
  TFilterFlags state;
  bool stopped = false;
  HitFilterIDs.clear();

  for (int i = 0; i < Filters.Count(); ++i) {
    // Once stopped, later rules are neither evaluated nor passed to OnFilterDone, and their
    // LastResult is not cleared.
    if (stopped) continue;
    TFilter& rule = *Filters[i];
    const TFilterFlags actions = rule.Actions;
    rule.LastResult.clear();
    bool run = rule.Active;
    // Rules with Stopp are never skipped; other rules skip when the run already carries the spam
    // or white mark they would set.
    if (run && !actions.contains(F::Stopp)) {
      if ((actions.contains(F::HitIsSpam) && state.contains(F::HitIsSpam)) ||
          (actions.contains(F::MarkWhite) && state.contains(F::MarkWhite))) {
        run = false;
      }
    }
    // TestAll evaluates skipped and inactive rules as well.
    if (run || TestAll) {
      if (m_logDetails) LogFilterResult(true, "exec filter " + rule.GetFilterID(), {});
      TFilterFlags res;
      try {
        res = evaluate(rule);
      } catch (const std::exception&) {
        Log("tfilterprocessor.execute Exception in Filter");
        // An exception leaves an empty result: no hit, and no Error flag, so the rule is not
        // deactivated.
        res.clear();
      }

      // Sub-rules run only after the rule itself hit, in list order and whatever their Active
      // flag; their actions are not applied and their LastResult is never set.
      if (rule.SubFilters && res.contains(F::ResultHIT)) {
        for (int s = 0; s < rule.SubFilters->Count(); ++s) {
          // HIT is dropped before each sub-rule, so the chain hits only if every sub-rule hits;
          // the first miss, or an exception after HIT was dropped, ends it as no hit.
          res.exclude(F::ResultHIT);
          try {
            res += evaluate(*(*rule.SubFilters)[s]);
          } catch (const std::exception&) {
            Log("tfilterprocessor.execute Exception in SubFilter");
            break;
          }
          if (!res.contains(F::ResultHIT)) break;
        }
      }
      rule.LastResult = res;

      if (res.contains(F::ResultHIT)) {
        HitFilterIDs += " " + rule.GetFilterID();
        state.include(F::ResultHIT);
        // The score is added before ResetScore and NegateScore below, e.g. 3 + 10 then negated
        // gives -13.
        if (actions.contains(F::HitIsScore)) addScore(rule.Score);
        // A scoring rule with Stopp does not stop on its hit; it can stop only through the
        // thresholds below.
        if (actions.contains(F::Stopp) && !actions.contains(F::HitIsScore) && !TestAll) {
          state.include(F::Stopp);
          stopped = true;
        }
        for (F f : {F::HitIsSpam, F::MarkWhite, F::InstantDel, F::Secure}) {
          if (actions.contains(f)) {
            state.include(f);
            rule.LastResult.include(f);
          }
        }
        // Applied after HitIsSpam was included: HitIsSpam with Negate leaves the mark off, Negate
        // alone sets it, and a Negate hit also clears a mark set by an earlier rule.
        if (actions.contains(F::Negate)) {
          state.toggle(F::HitIsSpam);
          rule.LastResult.toggle(F::HitIsSpam);
        }
        if (actions.contains(F::RemoveWhite)) {
          state.include(F::RemoveWhite);
          rule.LastResult.include(F::RemoveWhite);
        }
        if (actions.contains(F::ResetScore)) Score = 0;
        // Negating the lowest int32_t would overflow, so it maps to the highest.
        if (actions.contains(F::NegateScore)) Score = Score == std::numeric_limits<int32_t>::min()
                                                          ? std::numeric_limits<int32_t>::max()
                                                          : -Score;
        LogFilterResult(m_logDetails, "FilterProcessState: ", state);
      }

      // Runs after every evaluated rule, hit or not, so once RemoveWhite is in the state no later
      // MarkWhite survives.
      if (state.contains(F::RemoveWhite)) {
        state.exclude(F::MarkWhite);
        rule.LastResult.exclude(F::MarkWhite);
      }

      // Thresholds are checked after every evaluated rule, even without a hit; the comparisons are
      // strict, so a score equal to a threshold marks nothing.
      if (ScoringEnabled) {
        if (m_logDetails) {
          LogFilterResult(true, "Filter uses Scoring: " + std::to_string(Score) + " points.", {});
        }
        if (Score < SpamThreshold) {
          // The current rule's Stopp ends the run once the score is past a threshold, except under
          // TestAll.
          if (actions.contains(F::Stopp) && !TestAll) {
            stopped = true;
            state.include(F::Stopp);
          }
          // A spam mark removes the white mark, and the white branch below does the reverse.
          state = state + TFilterFlags{F::HitIsSpam} - TFilterFlags{F::MarkWhite};
          LogFilterResult(m_logDetails, "Filter marks message as spam.", state);
        } else if (Score > WhiteThreshold) {
          if (actions.contains(F::Stopp) && !TestAll) {
            stopped = true;
            state.include(F::Stopp);
          }
          state = state + TFilterFlags{F::MarkWhite} - TFilterFlags{F::HitIsSpam};
          LogFilterResult(m_logDetails, "Filter marks message as white.", state);
        }
      }
    }
    // Called for every position reached, skipped and inactive rules included.
    if (OnFilterDone) OnFilterDone(*this, i);
  }
  LogFilterResult(m_logDetails, "final filter result: ", state);
  // Split lines are released after the run.
  m_runLines.clear();
  return state;
}

}  // namespace vel
