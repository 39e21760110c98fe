/*
 * Keeps the settings dialog's working data. TSettingsData holds key values that fall back to
 * dialog defaults, the address check lists and auto lists, and queues that record list changes.
 * Adding or editing an entry cancels queued removals of it, and deleting an entry queues it for
 * removal. Moving an auto entry queues a removal from one list and an addition to the other.
 * TIniEdits logs ini writes and erasures, shows their result at once and replays them onto another
 * ini; address text compares case-insensitively throughout.
 */
#include "dialogs/settings/settingsdata.h"

#include <algorithm>
#include <functional>

#include "core/base/ansitext.h"

namespace vel {

namespace {

void eraseText(std::vector<std::string>& list, const std::string& text) {
  // Removes every case-insensitive match, not only the first.
  std::erase_if(list, [&text](const std::string& s) { return AnsiSameText(s, text); });
}

}  // namespace

const TDnsblEntry* TDnsblCatalogue::Find(const std::string& Section) const {
  for (const TDnsblEntry& e : Lists)
    if (AnsiSameText(e.Section, Section)) return &e;
  return nullptr;
}

void TIniEdits::Reset(const TMemIniFile& Loaded) {
  m_view = Loaded;
  // Edits made before Reset are dropped and never replayed.
  m_log.clear();
}

void TIniEdits::WriteString(const std::string& Section, const std::string& Ident,
                            const std::string& Value) {
  m_log.push_back({Op::Write, Section, Ident, Value});
  // Applied at once, so m_view shows the result of every edit since Reset. ApplyTo replays the
  // same log in order, so an erase followed by a write ends the same way there.
  apply(m_view, m_log.back());
}

void TIniEdits::WriteInteger(const std::string& Section, const std::string& Ident, int64_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TIniEdits::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniEdits::EraseSection(const std::string& Section) {
  m_log.push_back({Op::EraseSection, Section, {}, {}});
  apply(m_view, m_log.back());
}

void TIniEdits::DeleteKey(const std::string& Section, const std::string& Ident) {
  m_log.push_back({Op::DeleteKey, Section, Ident, {}});
  apply(m_view, m_log.back());
}

void TIniEdits::ApplyTo(TMemIniFile& Ini) const {
  for (const Edit& e : m_log) apply(Ini, e);
}

void TIniEdits::apply(TMemIniFile& ini, const Edit& e) const {
  switch (e.op) {
    case Op::Write:
      ini.WriteString(e.section, e.ident, e.value);
      break;
    case Op::EraseSection:
      ini.EraseSection(e.section);
      break;
    case Op::DeleteKey:
      ini.DeleteKey(e.section, e.ident);
      break;
  }
}

TSettingsData::TSettingsData() : RuleList(std::make_unique<TFilterlist>()) {}
TSettingsData::~TSettingsData() = default;

std::string TSettingsData::Value(const TUserIniKey& Key) const {
  auto it = Values.find(&Key);
  // A key not set in the dialog gives the dialog's default.
  return it != Values.end() ? it->second : KeyDefault(Key, TIniReader::Dialog);
}

bool TSettingsData::Bool(const TUserIniKey& Key) const {
  return StrToIntDef(Value(Key), 0) != 0;
}

int32_t TSettingsData::Int(const TUserIniKey& Key) const {
  // Text that does not parse falls back to the parsed default, and then to 0; a value "abc" with
  // default "5" gives 5.
  return StrToIntDef(Value(Key), StrToIntDef(KeyDefault(Key, TIniReader::Dialog), 0));
}

void TSettingsData::SetValue(const TUserIniKey& Key, const std::string& Text) {
  // The stored text is normalized for the key, so Value returns the normalized form rather than
  // Text itself.
  Values[&Key] = NormalizeDialogValue(Key, Text);
}

TCheckList* TSettingsData::CheckList(TAddressList List) {
  // One switch serves both overloads, and the cast only removes the const added by std::as_const.
  return const_cast<TCheckList*>(std::as_const(*this).CheckList(List));
}

const TCheckList* TSettingsData::CheckList(TAddressList List) const {
  switch (List) {
    case TAddressList::Whitelist:
      return &Whitelist;
    case TAddressList::NeverWhitelist:
      return &NeverWhitelist;
    case TAddressList::Blacklist:
      return &Blacklist;
    default:
      // The auto lists give nullptr here, because AutoList covers them.
      return nullptr;
  }
}

std::vector<std::string>* TSettingsData::AutoList(TAddressList List) {
  return const_cast<std::vector<std::string>*>(std::as_const(*this).AutoList(List));
}

const std::vector<std::string>* TSettingsData::AutoList(TAddressList List) const {
  if (List == TAddressList::AutoWhitelist) return &AutoWhitelist;
  if (List == TAddressList::AutoCandidates) return &AutoCandidates;
  return nullptr;
}

int TSettingsData::IndexOf(TAddressList List, const std::string& Text) const {
  if (const TCheckList* l = CheckList(List)) {
    for (size_t i = 0; i < l->size(); ++i)
      if (AnsiSameText((*l)[i].Text, Text)) return static_cast<int>(i);
    return -1;
  }
  const std::vector<std::string>* autoList = AutoList(List);
  for (size_t i = 0; i < autoList->size(); ++i)
    if (AnsiSameText((*autoList)[i], Text)) return static_cast<int>(i);
  return -1;
}

void TSettingsData::unqueueRemoval(TAddressList List, const std::string& Text) {
  switch (List) {
    case TAddressList::Blacklist:
      eraseText(Queues.BlackRemovals, Text);
      eraseText(Queues.WhitePromotions, Text);  // a promotion takes it off the blacklist
      break;
    case TAddressList::Whitelist:
      eraseText(Queues.BlackAdditions, Text);  // an addition takes it off the whitelist
      eraseText(Queues.WhiteRemovals, Text);
      break;
    default:
      break;  // the never-add list leaves nothing queued
  }
}

void TSettingsData::AddEntry(TAddressList List, const std::string& Text) {
  TCheckList* list = CheckList(List);
  if (!list) return;
  unqueueRemoval(List, Text);
  // Pending removals are cancelled even when the entry already exists.
  if (IndexOf(List, Text) >= 0) return;
  // New entries start ticked, and the list is re-sorted.
  list->push_back({Text, true});
  SortCheckList(*list);
}

bool TSettingsData::EditEntry(TAddressList List, int Index, const std::string& Text) {
  TCheckList* list = CheckList(List);
  if (!list || Index < 0 || Index >= static_cast<int>(list->size())) return false;
  const int existing = IndexOf(List, Text);
  // Fails when the text already belongs to another entry. Matching the edited entry itself, as in
  // a change of case only, is allowed.
  if (existing >= 0 && existing != Index) return false;
  unqueueRemoval(List, Text);
  (*list)[Index] = {Text, true};
  SortCheckList(*list);
  return true;
}

void TSettingsData::DeleteEntries(TAddressList List, std::vector<int> Indexes) {
  // Sorted descending and deduplicated, so erasing the higher index first leaves the lower ones
  // valid; {1, 3, 1} becomes {3, 1}.
  std::sort(Indexes.begin(), Indexes.end(), std::greater<>());
  Indexes.erase(std::unique(Indexes.begin(), Indexes.end()), Indexes.end());
  std::vector<std::string>* queue = nullptr;
  switch (List) {
    case TAddressList::Blacklist:
      queue = &Queues.BlackRemovals;
      break;
    case TAddressList::Whitelist:
      queue = &Queues.WhiteRemovals;
      break;
    case TAddressList::AutoWhitelist:
    case TAddressList::AutoCandidates:
      queue = &Queues.AutoRemovals;
      break;
    case TAddressList::NeverWhitelist:
      break;  // its files are rewritten from the list
  }
  std::vector<std::string> removed;
  if (TCheckList* list = CheckList(List)) {
    for (int i : Indexes) {
      // Indexes outside the list are skipped without error.
      if (i < 0 || i >= static_cast<int>(list->size())) continue;
      removed.push_back((*list)[i].Text);
      list->erase(list->begin() + i);
    }
  } else if (auto* autoList = AutoList(List)) {
    for (int i : Indexes) {
      if (i < 0 || i >= static_cast<int>(autoList->size())) continue;
      removed.push_back((*autoList)[i]);
      autoList->erase(autoList->begin() + i);
    }
  }
  // Removed from the last to the first; queued in list order.
  if (queue) queue->insert(queue->end(), removed.rbegin(), removed.rend());
}

void TSettingsData::MoveAutoEntry(TAddressList Source, int Index, bool ToWhitelist) {
  std::vector<std::string>* source = AutoList(Source);
  if (!source || Index < 0 || Index >= static_cast<int>(source->size())) return;
  const std::string text = (*source)[Index];
  const TAddressList target = ToWhitelist ? TAddressList::Whitelist : TAddressList::Blacklist;
  // When the target already holds the address, the source entry stays, but the queues below are
  // filled either way.
  if (IndexOf(target, text) < 0) {
    TCheckList& list = *CheckList(target);
    list.push_back({text, true});
    SortCheckList(list);
    source->erase(source->begin() + Index);
  }
  if (ToWhitelist) {
    Queues.BlackRemovals.push_back(text);
    Queues.WhitePromotions.push_back(text);
  } else {
    Queues.WhiteRemovals.push_back(text);
    Queues.BlackAdditions.push_back(text);
  }
}

void TSettingsData::ClearAutoList(TAddressList List) {
  if (auto* list = AutoList(List)) list->clear();
  // The flag records the clear in addition to emptying the in-memory list.
  if (List == TAddressList::AutoWhitelist) Queues.ClearAutoWhitelist = true;
  if (List == TAddressList::AutoCandidates) Queues.ClearAutoCandidates = true;
}

void SortCheckList(TCheckList& List) {
  // The sort is stable and case-insensitive, so entries that differ only in case keep their order.
  std::stable_sort(List.begin(), List.end(), [](const TCheckEntry& a, const TCheckEntry& b) {
    return AnsiCompareText(a.Text, b.Text) < 0;
  });
}

}  // namespace vel
