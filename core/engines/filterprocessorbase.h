// TBaseFilterProcessor: runs an ordered rule list against one message and returns the result
// state (spam, white, stop, instant delete, secure) with a running score and the identifiers of
// the rules that hit. Where the values come from is left to GetHeadData of a subclass.
//
// Used by one thread at a time; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/engines/filterflags.h"
#include "core/engines/filterlist.h"

namespace vel {

class TFilter;

class TBaseFilterProcessor {
 public:
  using TFilterDoneEvent = std::function<void(TBaseFilterProcessor& Sender, int Index)>;

  // Loads FileName (when not empty and present) with merge mode 0.
  TBaseFilterProcessor(const std::string& FileName, bool KeepExpired, bool IncludeInactive,
                       bool DeactivateOnError);
  virtual ~TBaseFilterProcessor();
  TBaseFilterProcessor(const TBaseFilterProcessor&) = delete;
  TBaseFilterProcessor& operator=(const TBaseFilterProcessor&) = delete;

  TFilterlist Filters;
  bool DeactivateOnError = false;
  TFilterDoneEvent OnFilterDone;
  std::string HitFilterIDs;  // " " + identifier per hit of the last run
  int32_t WhiteThreshold = 0;
  int32_t SpamThreshold = 0;
  int32_t Score = 0;  // set by the caller before a run, read after it
  bool ScoringEnabled = false;

  bool LogDetails() const { return m_logDetails; }
  void SetLogDetails(bool Value);
  void ClearResults();

  // One run over the current message. TestAll: inactive rules too, no early stop, every
  // regular expression compiled first.
  virtual TFilterFlags Execute(bool TestAll);
  // Sets Rule.fMsgData and Rule.fMsgDataMode (one line, lines or number).
  virtual void GetHeadData(TFilter& Rule) = 0;

  // Comparisons of one rule against a value (also used by the builder's preview).
  TFilterFlags CompareLine(TFilter& Rule, const std::string& Value);
  TFilterFlags CompareLines(TFilter& Rule, const std::vector<std::string>& Lines);
  TFilterFlags CompareNumeric(TFilter& Rule, const std::string& Value);

  // Every rule examines at most this much of a text value (a hostile message's 1 MB header
  // line costs no more than a normal one).
  static constexpr size_t kMaxExaminedBytes = 256 * 1024;

  // Keep each rule's compiled expression between comparisons (on by default). Off compiles
  // every expression anew for every comparison; results are the same.
  void setRegexCache(bool Value) { m_regexCache = Value; }
  bool regexCache() const { return m_regexCache; }

 private:
  TFilterFlags evaluate(TFilter& Rule);
  // Cuts the text value just fetched for Owner to kMaxExaminedBytes, with one log line.
  void boundValue(TFilter& Owner);
  // A match stopped by a bound on this message's value: no hit, one log line naming the rule
  // and the bound; the rule stays active.
  static TFilterFlags noHitForThisMessage(const TFilter& Rule, const std::exception& Limit);
  TFilterFlags compareText(const TFilter& Rule, const std::string& Value) const;
  TPCRE& regexOf(TFilter& Rule);
  // False (with the rule's error offset stored) when TestAll is on and the expression fails.
  bool testAllCompile(TFilter& Rule, TPCRE& Regex);
  void addScore(int64_t Value);

  bool m_logDetails = false;
  bool m_testAll = false;  // of the current run
  // Lines of the several-line values fetched in the current run, by owning rule.
  std::unordered_map<const TFilter*, std::vector<std::string>> m_runLines;
  bool m_regexCache = true;
};

}  // namespace vel
