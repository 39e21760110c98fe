/*
 * Holds one rule of the rule engine and converts it to and from its two stored forms. The record
 * form is a tagged byte sequence: ReadData and WriteData walk the fields in one fixed order, then
 * optional sub-rule and date blocks, then a closing tag. Sub-rules are read and written by
 * recursion on the same stream. The INI form gives each rule its own section and each sub-rule the
 * section Section.i, with one shared rule budget and a depth cap. SetIsRegExpr and SetExpression
 * keep the TPCRE holder present exactly while the rule is a regex rule.
 */
#include "core/engines/filter.h"

#include <cstring>
#include <stdexcept>

#include "core/base/ansitext.h"
#include "core/base/bufstream.h"
#include "core/base/crc16.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/engines/filterlist.h"
#include "core/engines/localeformat.h"
#include "core/engines/pcre.h"
#include "core/engines/recordio.h"

namespace vel {

namespace {

// INI keys of one rule; part of the INI rule-file format.
constexpr const char* kKeyActive = "active";
constexpr const char* kKeyExpiration = "expiration";
constexpr const char* kKeyExpression = "expression";
constexpr const char* kKeyFilterName = "filtername";
constexpr const char* kKeyGroupName = "groupname";
constexpr const char* kKeyHeadItem = "headitem";
constexpr const char* kKeyIsRegExpr = "isregexpr";
constexpr const char* kKeyComment = "comment";
constexpr const char* kKeyScore = "score";
constexpr const char* kKeyMatchMode = "simplematchoption";
constexpr const char* kKeyHitAction = "hitaction";
constexpr const char* kKeySubFilter = TFilter::kIniKeySubFilter;
constexpr const char* kCrLfMarker = "//crlf//";

// The ini class trims values; a value with outer blanks (or one that is itself wrapped in
// double quotes) is written inside one pair of double quotes, which reading removes.
std::string quoteIniValue(const std::string& v) {
  // Any byte up to the space counts as blank, so tab, CR and LF do too; e.g. " Subject" is written
  // as "\" Subject\"".
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  const bool outerBlank = !v.empty() && (blank(v.front()) || blank(v.back()));
  // A value already wrapped in quotes gets one more pair, e.g. "\"quoted\"" becomes
  // "\"\"quoted\"\"", so that reading strips only the added pair.
  const bool quoted = v.size() >= 2 && v.front() == '"' && v.back() == '"';
  return outerBlank || quoted ? "\"" + v + "\"" : v;
}

// Strips at most one pair; a lone '"' (size 1) is returned as it is.
std::string unquoteIniValue(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

// A missing key reads as the empty string.
std::string readIniText(const TMemIniFile& ini, const std::string& section, const char* key) {
  return unquoteIniValue(ini.ReadString(section, key, ""));
}

void writeIniText(TMemIniFile& ini, const std::string& section, const char* key,
                  const std::string& value) {
  ini.WriteString(section, key, quoteIniValue(value));
}

}  // namespace

TFilter::TFilter() = default;
TFilter::~TFilter() = default;

// The holder is made only when none exists, with case-insensitive matching, and turning the flag
// off frees it.
void TFilter::SetIsRegExpr(bool Value) {
  if (Value == IsRegExpr) return;
  IsRegExpr = Value;
  if (IsRegExpr) {
    if (!Regex) Regex = std::make_unique<TPCRE>(false, TPCRE::PCRE_CASELESS);
  } else {
    Regex.reset();
  }
}

// Covers rules whose IsRegExpr was assigned directly: the holder appears once an expression is
// set.
void TFilter::SetExpression(const std::string& Text) {
  Expression = Text;
  if (IsRegExpr && !Regex) Regex = std::make_unique<TPCRE>(false, TPCRE::PCRE_CASELESS);
}

// Run-time fields (LastResult, the head-item cache, LogDetails, ReservedDate) are left at their
// defaults.
std::unique_ptr<TFilter> TFilter::Clone() const {
  auto r = std::make_unique<TFilter>();
  r->Active = Active;
  r->Expression = Expression;
  r->Actions = Actions;
  r->HeadItem = HeadItem;
  // Assigned directly, so the clone has no Regex holder even for a regex rule.
  r->IsRegExpr = IsRegExpr;
  r->Comment = Comment;
  r->FilterName = FilterName;
  r->GroupName = GroupName;
  r->Score = Score;
  r->MatchMode = MatchMode;
  r->Expiration = Expiration;
  if (SubFilters) r->SubFilters = SubFilters->Clone();
  return r;
}

std::string TFilter::GetFilterID() const {
  // Score, Active, Comment and Actions are not part of the text, so changing them keeps the ID.
  const std::string text = GroupName + FilterName + Expression + HeadItem + ShortDateText(Expiration);
  return IntToHex(Crc16(text), 4);
}

void TFilter::ReadData(TBufStream& Stream) {
  RecordReader in(Stream);
  readData(in, 0);
}

// depth counts the levels of sub-rule blocks above this record; the top rule is read with 0.
void TFilter::readData(RecordReader& in, int depth) {
  // The opening tag is only compared after the whole record is read, and a mismatch is logged, not
  // raised.
  const uint8_t openTag = in.byte();
  Active = in.byte() != 0;
  SetExpression(in.text());
  const std::string actions = in.text();
  if (actions.empty()) throw ERecordFormat("empty Actions text");
  // A short Actions text counts its missing bytes as zero.
  uint8_t word[4] = {0, 0, 0, 0};
  // Bytes past the fourth are ignored; e.g. the two bytes 09 04 give the word 0x409.
  std::memcpy(word, actions.data(), actions.size() < 4 ? actions.size() : 4);
  Actions = TFilterFlags::fromWord(static_cast<uint32_t>(word[0]) | (word[1] << 8) |
                                   (word[2] << 16) | (static_cast<uint32_t>(word[3]) << 24));
  HeadItem = in.text();
  const bool isRegExpr = in.byte() != 0;
  Comment = in.text();
  FilterName = in.text();
  GroupName = in.text();
  Score = in.int32();
  MatchMode = static_cast<TMatchMode>(in.int32());
  // A damaged or hostile record may hold any double: held within the dates the system knows.
  Expiration = ClampDateTime(in.float64());
  // Dropping the flag first frees any holder left from before the read, so a regex rule always
  // gets a new one.
  SetIsRegExpr(false);
  SetIsRegExpr(isRegExpr);

  // The loop ends only at the closing tag; running out of data inside it ends the read through the
  // reader.
  for (;;) {
    const uint8_t tag = in.byte();
    if (tag == RecordTag::kRecord) break;
    if (tag == RecordTag::kSubFilters) {
      // A block at depth 16 is refused, so the deepest record that can be read sits at depth 16
      // without a block of its own.
      if (depth >= kMaxSubFilterDepth) throw ERecordFormat("sub-rules nested too deep");
      const uint16_t count = in.uint16();
      // A second sub-rule block in the same record adds its rules to the same list.
      if (count > 0 && !SubFilters) SubFilters = std::make_unique<TFilterlist>();
      for (uint16_t i = 0; i < count; ++i) {
        auto sub = std::make_unique<TFilter>();
        sub->readData(in, depth + 1);
        // Sub-rules never keep a group name read from the file.
        sub->GroupName.clear();
        SubFilters->Add(std::move(sub));
      }
      // A wrong closing byte is only logged; the byte is consumed, and reading goes on with the
      // next tag.
      if (in.byte() != RecordTag::kSubFilters) Log("TFilter.ReadData Error in Sig 2");
    } else if (tag == RecordTag::kReservedDate) {
      ReservedDate = in.float64();
      if (in.byte() != RecordTag::kReservedDate) Log("TFilter.ReadData Error in Sig 3");
    }
    // Any other byte is skipped.
  }
  if (openTag != RecordTag::kRecord) Log("TFilter.ReadData Error in Sig 1");
}

void TFilter::WriteData(TBufStream& Stream) const {
  RecordWriter out(Stream);
  out.byte(RecordTag::kRecord);
  out.byte(Active ? 1 : 0);
  out.text(Expression);
  const uint32_t w = Actions.word();
  // Always four bytes, low byte first, so a written Actions text is never the empty text that
  // readData refuses.
  const char word[4] = {static_cast<char>(w & 0xFF), static_cast<char>((w >> 8) & 0xFF),
                        static_cast<char>((w >> 16) & 0xFF), static_cast<char>((w >> 24) & 0xFF)};
  out.text(std::string(word, 4));
  out.text(HeadItem);
  out.byte(IsRegExpr ? 1 : 0);
  out.text(Comment);
  out.text(FilterName);
  out.text(GroupName);
  out.int32(Score);
  out.int32(static_cast<int32_t>(MatchMode));
  out.float64(Expiration);
  if (SubFilters && SubFilters->Count() > 0) {
    // The count is a 16-bit field: more sub-rules than it holds are not written.
    const int count = SubFilters->Count() < 0xFFFF ? SubFilters->Count() : 0xFFFF;
    out.byte(RecordTag::kSubFilters);
    out.uint16(static_cast<uint16_t>(count));
    // Each sub-rule is written by its own writer on the same stream, so its bytes fall between the
    // count and the closing tag.
    for (int i = 0; i < count; ++i) (*SubFilters)[i]->WriteData(Stream);
    out.byte(RecordTag::kSubFilters);
  }
  // Zero or any value up to 1.0 writes no date block at all.
  if (ReservedDate > 1.0) {
    out.byte(RecordTag::kReservedDate);
    out.float64(ReservedDate);
    out.byte(RecordTag::kReservedDate);
  }
  out.byte(RecordTag::kRecord);
}

void TFilter::SaveToIni(TMemIniFile& Ini, const std::string& Section) const {
  // Erasing first keeps keys from an earlier save of this section from surviving as stale values.
  Ini.EraseSection(Section);
  // Only values that differ from a new rule's defaults are written; reading supplies the defaults
  // for missing keys.
  if (Active) Ini.WriteString(Section, kKeyActive, "1");
  if (Expiration > 1.0) Ini.WriteString(Section, kKeyExpiration, FloatToLocaleStr(Expiration));
  if (!Expression.empty()) writeIniText(Ini, Section, kKeyExpression, Expression);
  if (!FilterName.empty()) writeIniText(Ini, Section, kKeyFilterName, FilterName);
  if (!GroupName.empty()) writeIniText(Ini, Section, kKeyGroupName, GroupName);
  if (!HeadItem.empty()) writeIniText(Ini, Section, kKeyHeadItem, HeadItem);
  if (IsRegExpr) Ini.WriteString(Section, kKeyIsRegExpr, "1");
  if (!Comment.empty()) {
    // A CR LF pair would break the INI line, so it is stored as the marker text.
    writeIniText(Ini, Section, kKeyComment, StringReplace(Comment, "\r\n", kCrLfMarker));
  }
  if (Score != 0) Ini.WriteString(Section, kKeyScore, IntToStr(Score));
  if (MatchMode != TMatchMode::Equal) {
    Ini.WriteString(Section, kKeyMatchMode, IntToStr(static_cast<int32_t>(MatchMode)));
  }
  // One key per set flag, e.g. flags 0 and 18 give hitaction0=1 and hitaction18=1.
  for (int i = 0; i < kFilterFlagCount; ++i) {
    if (Actions.contains(static_cast<TFilterFlag>(i))) {
      Ini.WriteString(Section, kKeyHitAction + std::to_string(i), "1");
    }
  }
  if (SubFilters && SubFilters->Count() > 0) {
    Ini.WriteString(Section, kKeySubFilter, IntToStr(SubFilters->Count()));
    for (int i = 0; i < SubFilters->Count(); ++i) {
      (*SubFilters)[i]->SaveToIni(Ini, Section + "." + std::to_string(i));
    }
  }
}

void TFilter::LoadFromIni(TMemIniFile& Ini, const std::string& Section) {
  // One budget for the whole tree: the top rule and every sub-rule below it each take one unit of
  // it.
  int budget = kMaxIniRules;
  loadFromIni(Ini, Section, 0, budget);
}

void TFilter::loadFromIni(TMemIniFile& Ini, const std::string& Section, int depth, int& budget) {
  // The top rule takes the first unit, so the 100001st rule in one load raises.
  if (--budget < 0) throw std::runtime_error("too many rules in the INI form");
  Active = Ini.ReadBool(Section, kKeyActive, false);
  Expiration = ClampDateTime(StrToFloatDef(Ini.ReadString(Section, kKeyExpiration, ""), 0));
  SetExpression(readIniText(Ini, Section, kKeyExpression));
  FilterName = readIniText(Ini, Section, kKeyFilterName);
  GroupName = readIniText(Ini, Section, kKeyGroupName);
  HeadItem = readIniText(Ini, Section, kKeyHeadItem);
  SetIsRegExpr(Ini.ReadBool(Section, kKeyIsRegExpr, false));
  // The marker turns back into CR LF in either letter case, e.g. "one//CRLF//two" gives
  // "one\r\ntwo".
  Comment = StringReplace(readIniText(Ini, Section, kKeyComment), kCrLfMarker, "\r\n", true, true);
  Score = Ini.ReadInteger(Section, kKeyScore, 0);
  // No range check: an unknown number is kept, as the header allows.
  MatchMode = static_cast<TMatchMode>(Ini.ReadInteger(Section, kKeyMatchMode, 0));
  // Flags already set on this rule are cleared, so only the keys read count.
  Actions.clear();
  for (int i = 0; i < kFilterFlagCount; ++i) {
    if (Ini.ReadBool(Section, kKeyHitAction + std::to_string(i), false)) {
      Actions.include(static_cast<TFilterFlag>(i));
    }
  }
  const int32_t count = Ini.ReadInteger(Section, kKeySubFilter, 0);
  if (count > 0) {
    // Checked only when sub-rules exist, so a leaf may sit at depth 16.
    if (depth >= kMaxSubFilterDepth) throw std::runtime_error("sub-rules nested too deep");
    // The record form can't hold more either.
    if (count > 0xFFFF) throw std::runtime_error("too many sub-rules");
    SubFilters = std::make_unique<TFilterlist>();
    for (int32_t j = 0; j < count; ++j) {
      auto sub = std::make_unique<TFilter>();
      // Sub-rule j is read from Section + "." + j and shares the budget with its parent.
      sub->loadFromIni(Ini, Section + "." + std::to_string(j), depth + 1, budget);
      SubFilters->Add(std::move(sub));
    }
  }
}

}  // namespace vel
