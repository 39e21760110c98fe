/*
 * Implements TFilterlist, an owning vector of rules with index-checked list operations and three
 * stored forms. The record and INI loaders build one rule at a time and pass it to mergeLoaded.
 * mergeLoaded applies expiry, the inactive filter and the merge mode against the rules already
 * held. The text form is delegated to ExportFilterText and FilterTextImporter. buildheaditemcache
 * resets every rule's cached message data and points each later rule with the same head item
 * (compared without case) at the first such rule as its cache owner. Loads and saves catch
 * exceptions and log them instead of throwing.
 */
#include "core/engines/filterlist.h"

#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "core/base/ansitext.h"
#include "core/base/bufstream.h"
#include "core/base/clock.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/engines/filterimport.h"
#include "core/engines/recordio.h"

namespace vel {

namespace {

// Buffer size the rule file is read and written with.
constexpr int32_t kFileBufferSize = 32768;

// Key for name-based merges: group and rule name joined with "|" and lowercased, so "Spam"/"Rule"
// matches "spam"/"rule".
std::string nameKey(const TFilter& r) { return AnsiLowerCase(r.GroupName + "|" + r.FilterName); }

bool fileExists(const std::string& name) {
  // The error_code overload of exists does not throw; an error reads as "not there".
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(name), ec);
}

// Sections that a parent's sub-rule count refers to (Parent + "." + j with j below the
// parent's sub-rule count). Found by name, whatever the order of the sections.
std::set<std::string, AnsiLessText> subRuleSections(const TMemIniFile& ini) {
  std::set<std::string, AnsiLessText> result;
  const std::vector<std::string> sections = ini.ReadSections();
  for (const std::string& name : sections) {
    // rfind takes the last dot, so for "q.0.0" the parent is "q.0". Nested chains are therefore
    // found one level at a time, with "q.0" itself tested against "q".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) continue;
    const std::string digits = name.substr(dot + 1);
    // Only a plain decimal index counts. There is no sign, no leading zero (so "p.01" never stands
    // for slot 1), and at most 9 digits, so stol cannot overflow.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
        (digits.size() > 1 && digits[0] == '0')) {
      continue;
    }
    const std::string parent = name.substr(0, dot);
    if (!ini.SectionExists(parent)) continue;
    // With a parent count of 1, "p.0" is a sub-rule section, but "p.1" is not and is read as an
    // ordinary rule. A missing count reads as 0, which matches no index.
    if (std::stol(digits) < ini.ReadInteger(parent, TFilter::kIniKeySubFilter, 0)) result.insert(name);
  }
  return result;
}

}  // namespace

TFilterlist::TFilterlist() = default;

TFilterlist::~TFilterlist() { Clear(); }

int TFilterlist::Add(std::unique_ptr<TFilter> Rule) {
  m_items.push_back(std::move(Rule));
  // The new rule's index, which equals the count before the add.
  return Count() - 1;
}

void TFilterlist::Insert(int Index, std::unique_ptr<TFilter> Rule) {
  // Index may equal Count, which appends at the end.
  if (Index < 0 || Index > Count()) throw std::out_of_range("TFilterlist.Insert");
  m_items.insert(m_items.begin() + Index, std::move(Rule));
}

// checked throws out_of_range before the erase, so a bad index leaves the list unchanged.
void TFilterlist::Delete(int Index) { m_items.erase(m_items.begin() + checked(Index)); }

std::unique_ptr<TFilter> TFilterlist::Extract(int Index) {
  // checked validates Index before the move, so the erase below uses an index known to be in
  // range.
  std::unique_ptr<TFilter> r = std::move(m_items[checked(Index)]);
  m_items.erase(m_items.begin() + Index);
  return r;
}

void TFilterlist::Replace(int Index, std::unique_ptr<TFilter> Rule) {
  m_items[checked(Index)] = std::move(Rule);
}

void TFilterlist::Exchange(int Index1, int Index2) {
  std::swap(m_items[checked(Index1)], m_items[checked(Index2)]);
}

void TFilterlist::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // NewIndex counts in the list after extraction. From d,b,c,a, Move(0,3) takes d out of the four,
  // then inserts it at 3 among the remaining three, giving b,c,a,d.
  std::unique_ptr<TFilter> r = Extract(CurIndex);
  Insert(NewIndex, std::move(r));
}

// Compares pointers, not contents. Sub-rule lists are not searched.
int TFilterlist::IndexOf(const TFilter* Rule) const {
  for (int i = 0; i < Count(); ++i) {
    if (m_items[i].get() == Rule) return i;
  }
  return -1;
}

void TFilterlist::Clear() {
  while (!m_items.empty()) m_items.pop_back();
}

size_t TFilterlist::checked(int Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("TFilterlist index out of range");
  return static_cast<size_t>(Index);
}

std::unique_ptr<TFilterlist> TFilterlist::Clone() const {
  // Deep copy through each rule's Clone. The new list's LogDetails keeps its default rather than
  // this list's value.
  auto list = std::make_unique<TFilterlist>();
  for (const auto& r : m_items) list->Add(r->Clone());
  return list;
}

// Exact, case-sensitive comparison, top-level rules only; the first match wins.
int TFilterlist::IndexOfExpression(const std::string& Text) const {
  for (int i = 0; i < Count(); ++i) {
    if (m_items[i]->Expression == Text) return i;
  }
  return -1;
}

// Compares nameKey values, so group and name match without case; the first match wins.
int TFilterlist::IndexOfName(const TFilter& Rule) const {
  const std::string key = nameKey(Rule);
  for (int i = 0; i < Count(); ++i) {
    if (nameKey(*m_items[i]) == key) return i;
  }
  return -1;
}

void TFilterlist::ClearResults() {
  for (const auto& r : m_items) {
    r->LastResult.clear();
    if (r->SubFilters) r->SubFilters->ClearResults();
  }
}

void TFilterlist::SetLogDetails(bool Value) {
  // Only a change of the list's own flag is passed on. Each top-level rule is set, while sub-rule
  // lists keep their own flag.
  if (Value == LogDetails) return;
  LogDetails = Value;
  for (const auto& r : m_items) r->LogDetails = Value;
}

namespace {

// Forgets the cached values of a rule and all its sub-rules.
void resetCache(TFilter& r) {
  r.fMsgDataMode = TMsgDataMode::None;
  r.fMsgData.clear();
  r.CacheOwner = nullptr;
  if (!r.SubFilters) return;
  for (int i = 0; i < r.SubFilters->Count(); ++i) resetCache(*(*r.SubFilters)[i]);
}

void enterCache(TFilter& r, std::unordered_map<std::string, TFilter*>& owners) {
  // The first rule seen for a lowercased head item stays the owner (its CacheOwner was reset to
  // null). Each later rule with that head item points to it, because try_emplace leaves the
  // existing entry in place.
  auto [it, inserted] = owners.try_emplace(AnsiLowerCase(r.HeadItem), &r);
  if (!inserted) r.CacheOwner = it->second;
}

}  // namespace

// Each top-level rule is entered before its own sub-rules, so a later top-level rule can be owned
// by an earlier rule's sub-rule. Only one level of sub-rules is entered, although resetCache
// clears every level.
void TFilterlist::buildheaditemcache(bool IncludeInactive) {
  try {
    std::unordered_map<std::string, TFilter*> owners;
    for (const auto& r : m_items) {
      // Every rule is reset, skipped ones with their sub-rules too, so no value of an
      // earlier message can survive into this run.
      resetCache(*r);
      if (!r->Active && !IncludeInactive) continue;
      enterCache(*r, owners);
      if (!r->SubFilters) continue;
      for (int i = 0; i < r->SubFilters->Count(); ++i) enterCache(*(*r->SubFilters)[i], owners);
    }
  } catch (const std::exception&) {
    Log("TFilterlist.buildheaditemcache Exception");
  }
}

void TFilterlist::mergeLoaded(std::unique_ptr<TFilter> Rule, bool KeepExpired,
                              bool IncludeInactive, int32_t Mode, TDateTime Now) {
  // An Expiration up to 1.0 means "never". A rule expires once Now reaches it, equality included.
  // With KeepExpired it is kept but made inactive and moved to kExpiredGroup, so the inactive test
  // below still drops it unless IncludeInactive.
  if (Rule->Expiration > 1.0 && Now >= Rule->Expiration) {
    if (!KeepExpired) return;
    Rule->Active = false;
    Rule->GroupName = kExpiredGroup;
  }
  if (!Rule->Active && !IncludeInactive) return;
  switch (Mode) {
    case kMergeAppendAll:
      Add(std::move(Rule));
      break;
    case kMergeReplace: {
      // Only the first rule with the same name is removed. The new rule is appended at the end
      // rather than put in the old rule's place.
      const int i = IndexOfName(*Rule);
      if (i >= 0) Delete(i);
      Add(std::move(Rule));
      break;
    }
    case kMergeAppendNew:
      // When a rule with the same name exists, the incoming rule is dropped and freed.
      if (IndexOfName(*Rule) < 0) Add(std::move(Rule));
      break;
    default:
      break;  // no such merge mode: the rule is dropped
  }
}

bool TFilterlist::loadfromfile(const std::string& FileName, bool KeepExpired, bool IncludeInactive,
                               int32_t Mode) {
  try {
    // An empty name or an absent file is no error: the list is left as it is and true is returned.
    if (FileName.empty() || !fileExists(FileName)) return true;
    TBufStream stream(FileName, fmOpenRead | fmShareDenyNone, kFileBufferSize);
    return LoadFromStream(stream, KeepExpired, IncludeInactive, Mode);
  } catch (const std::exception& e) {
    Log("TFilterlist.loadfromfile Exception: " + FileName + ": " + e.what());
    return false;
  }
}

bool TFilterlist::LoadFromStream(TBufStream& Stream, bool KeepExpired, bool IncludeInactive,
                                 int32_t Mode) {
  try {
    RecordReader in(Stream);
    // The tag byte is read only to move past it.
    in.byte();  // file tag, not tested
    const int32_t count = in.int32();
    // Taken once, so every rule in the file is tested for expiry against the same time.
    const TDateTime now = Now();
    for (int32_t i = 0; i < count; ++i) {
      // Stops at the first unreadable rule. The rules merged before it stay in the list, and the
      // log counts them; for example, a failure on rule 3 of 5 logs "rule 3 of 5 unreadable" and
      // "the 2 rules before it read".
      try {
        auto rule = std::make_unique<TFilter>();
        rule->ReadData(Stream);
        mergeLoaded(std::move(rule), KeepExpired, IncludeInactive, Mode, now);
      } catch (const std::exception&) {
        LogDamagedFile(
            "TFilterlist.LoadFromStream.inner Exception", Stream.FileName(),
            "rule " + std::to_string(i + 1) + " of " + std::to_string(count) + " unreadable",
            "the " + std::to_string(i) + " rules before it read");
        return false;
      }
    }
    return true;
  } catch (const std::exception&) {
    LogDamagedFile("TFilterlist.LoadFromStream Exception", Stream.FileName(), "header unreadable",
                   "no rules read");
    return false;
  }
}

bool TFilterlist::savetofile(const std::string& FileName) {
  try {
    // Readers on other threads see the old file or the whole new one.
    TBufStream stream(FileName, fmCreateAtomic, kFileBufferSize);
    // A failed write keeps the old file: the temporary file is dropped without Commit.
    if (!SaveToStream(stream)) return false;
    stream.Commit();
    return true;
  } catch (const std::exception&) {
    Log("TFilterlist.savetofile Exception");
    return false;
  }
}

bool TFilterlist::SaveToStream(TBufStream& Stream) {
  try {
    RecordWriter out(Stream);
    out.byte(RecordTag::kRecord);
    // The count covers every rule, inactive ones included, and each rule then writes its own data.
    out.int32(Count());
    for (const auto& r : m_items) r->WriteData(Stream);
    return true;
  } catch (const std::exception&) {
    Log("TFilterlist.SaveToStream Exception");
    return false;
  }
}

void TFilterlist::LoadFromIniFile(const std::string& FileName, bool KeepExpired,
                                  bool IncludeInactive, int32_t Mode) {
  try {
    // An absent INI file is not an error and leaves the list unchanged.
    if (!fileExists(FileName)) return;
    TMemIniFile ini(FileName);
    LoadFromIniStream(ini, KeepExpired, IncludeInactive, Mode);
  } catch (const std::exception&) {
    Log("TFilterlist.LoadFromIniFile Exception");
  }
}

void TFilterlist::LoadFromIniStream(TMemIniFile& Ini, bool KeepExpired, bool IncludeInactive,
                                    int32_t Mode) {
  try {
    const TDateTime now = Now();
    // Sections that a parent's sub-rule count refers to are read only as sub-rules.
    const std::set<std::string, AnsiLessText> subSections = subRuleSections(Ini);
    // One budget, starting at kMaxIniRules, is handed to each loadFromIni call for this file.
    int budget = TFilter::kMaxIniRules;
    // Every other section becomes a rule, including sections unrelated to rules, which the tests
    // show loading as empty, inactive rules.
    for (const std::string& section : Ini.ReadSections()) {
      if (subSections.count(section) != 0) continue;
      auto rule = std::make_unique<TFilter>();
      rule->loadFromIni(Ini, section, 0, budget);
      mergeLoaded(std::move(rule), KeepExpired, IncludeInactive, Mode, now);
    }
  } catch (const std::exception&) {
    Log("TFilterlist.LoadFromIniStream Exception");
  }
}

void TFilterlist::SaveToIniFile(const std::string& FileName) {
  try {
    // The existing file is loaded first, so sections that are not rules survive. UpdateFile then
    // writes the whole file back.
    TMemIniFile ini(FileName);
    SaveToIniStream(ini);
    ini.UpdateFile();
  } catch (const std::exception&) {
    Log("TFilterlist.SaveToIniFile Exception");
  }
}

void TFilterlist::SaveToIniStream(TMemIniFile& Ini) {
  try {
    for (int i = 0; i < Count(); ++i) {
      const TFilter& r = *m_items[i];
      // Sections are named index/name/group, so two rules with the same name and group still get
      // separate sections. The tests show sub-rules under that name plus "." and the sub-rule's
      // index.
      r.SaveToIni(Ini, std::to_string(i) + "/" + r.FilterName + "/" + r.GroupName);
    }
  } catch (const std::exception&) {
    Log("TFilterlist.SaveToIniStream Exception");
  }
}

void TFilterlist::ExportToFile(const std::string& FileName) { ExportFilterText(*this, FileName); }

void TFilterlist::ImportFromFile(const std::string& FileName, int32_t Mode) {
  FilterTextImporter importer(*this, Mode);
  importer.run(FileName);
}

}  // namespace vel
