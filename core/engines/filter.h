// TFilter: one rule ("filter") of the rule engine with its sub-rules and its stored forms
// (record form of filter.dat, INI form).
//
// A new rule has every field zero or empty: inactive, match mode 0, no actions, no expiry.
// Not thread safe: a rule belongs to one list, used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/datetime.h"
#include "core/engines/filterflags.h"

namespace vel {

// Comparison of a plain rule (ignored for regular expressions). The numbers are part of the
// stored forms (filter.dat, INI key "simplematchoption"). A stored number outside 0..8 is
// kept as it is: such a rule never hits as text and is an error as number.
enum class TMatchMode : int32_t {
  Equal = 0,
  Contains = 1,
  StartsWith = 2,
  EndsWith = 3,
  LessThan = 4,
  MoreThan = 5,
  NotContains = 6,
  NotStartsWith = 7,
  NotEndsWith = 8,
};

inline constexpr int kMatchModeCount = 9;

// Kind of a rule's cached head-item value (run time only; the number shows in the log).
enum class TMsgDataMode : uint8_t {
  None = 0,     // nothing fetched yet
  OneLine = 1,  // one line of text
  Lines = 2,    // several lines separated by CR LF
  Number = 3,   // a decimal number
};

class TFilterlist;
class TMemIniFile;
class RecordReader;
class TPCRE;
class TBufStream;

class TFilter {
 public:
  TFilter();
  virtual ~TFilter();
  TFilter(const TFilter&) = delete;
  TFilter& operator=(const TFilter&) = delete;

  // Stored and edited fields.
  bool Active = false;
  std::string HeadItem;
  std::string Expression;
  TFilterFlags Actions;
  TFilterFlags LastResult;  // run time only
  int32_t RegexErrorOffset = 0;  // run time only
  bool IsRegExpr = false;
  TMatchMode MatchMode = TMatchMode::Equal;
  std::string Comment;
  std::string FilterName;
  std::string GroupName;
  int32_t Score = 0;
  std::unique_ptr<TPCRE> Regex;
  // Head-item cache of one run: value, kind, owner.
  std::string fMsgData;
  TMsgDataMode fMsgDataMode = TMsgDataMode::None;
  TFilter* CacheOwner = nullptr;  // not owned: a rule of the same list
  TDateTime Expiration = 0;  // values up to 1.0 mean "never"
  TDateTime ReservedDate = 0;
  // Sub-rules; exists only while it holds at least one rule.
  std::unique_ptr<TFilterlist> SubFilters;
  bool LogDetails = false;  // run time only

  void SetIsRegExpr(bool Value);
  void SetExpression(const std::string& Text);
  // A copy of the stored fields and a deep copy of the sub-rules; no results, cache or Regex.
  std::unique_ptr<TFilter> Clone() const;

  // Record form (filter.dat). ReadData raises on a read error (short file, bad length, nesting
  // too deep); what was read of the record is then undefined and the caller drops it.
  virtual void ReadData(TBufStream& Stream);
  virtual void WriteData(TBufStream& Stream) const;
  // INI form: the keys of one section; sub-rule i in section Section + "." + i.
  virtual void LoadFromIni(TMemIniFile& Ini, const std::string& Section);
  virtual void SaveToIni(TMemIniFile& Ini, const std::string& Section) const;

  // CRC-16 over group, name, expression, head item and expiry date: four upper-case hex digits.
  std::string GetFilterID() const;

  // Deepest sub-rule nesting read from a record or INI form (the top rule is depth 0).
  static constexpr int kMaxSubFilterDepth = 16;
  // INI key of the sub-rule count (part of the INI rule-file format).
  static constexpr const char* kIniKeySubFilter = "subfilter";
  // Most rules (sub-rules included) one INI load creates.
  static constexpr int kMaxIniRules = 100000;

  // INI reading with a shared budget of rules still allowed; raises when it runs out or the
  // nesting is too deep.
  void loadFromIni(TMemIniFile& Ini, const std::string& Section, int depth, int& budget);

 private:
  void readData(RecordReader& in, int depth);
};

}  // namespace vel
