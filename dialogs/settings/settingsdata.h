// What the settings dialog edits, as plain data: the values of its user.ini keys, the lists
// and selections it shows, the catalogues it shows them from, the rule list, the direct
// edits of user.ini that pages make while it is open, and the queued list edits that OK
// applies. TSettingsStore (settingsstore.h) fills it from the files and writes it back;
// pages map their widgets to and from it and never read or write files themselves.
// GUI thread only; one object per open dialog.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/inifiles.h"
#include "core/engines/filterlist.h"
#include "pipeline/userinikeys.h"

namespace vel {

// One entry of a check list: the text and its tick.
struct TCheckEntry {
  std::string Text;
  bool Checked = true;
  bool operator==(const TCheckEntry&) const = default;
};
using TCheckList = std::vector<TCheckEntry>;

// The address lists of the list pages: the check lists (each a pair of .on/.off files) and
// the two automatic lists (lists.wbd, lists.wbc).
enum class TAddressList { Whitelist, NeverWhitelist, Blacklist, AutoWhitelist, AutoCandidates };

// One blocklist of the catalogue dnsbl.ini (a section without "control:" in its name).
struct TDnsblEntry {
  std::string Section;  // short name; the list's identity in [activednsbls]
  std::string Name;     // long name
  std::string Type;     // "IP4", anything else: URL
  std::string Zone;
  std::string Web;
  bool Visible = false;
};

// The blocklist catalogue as read; empty when dnsbl.ini is missing.
struct TDnsblCatalogue {
  std::vector<TDnsblEntry> Lists;  // in file order
  // [control:groupings] lines in file order (key, value): "IP4"/"URL" = zone suffix, or a
  // zone suffix = caption of its group node.
  std::vector<std::pair<std::string, std::string>> Groupings;
  // [control:defaults] values: the lists active while the user has chosen none.
  std::vector<std::string> Defaults;
  const TDnsblEntry* Find(const std::string& Section) const;
};

// A country of the GeoIP tables.
struct TCountry {
  std::string Code;
  std::string Name;
};

// The list edits OK applies through the list-file procedures, each in insertion order.
struct TListQueues {
  std::vector<std::string> WhiteRemovals;    // off the whitelist files and automatic files
  std::vector<std::string> AutoRemovals;     // off the automatic files only
  std::vector<std::string> BlackRemovals;    // off the blacklist files
  std::vector<std::string> WhitePromotions;  // off the automatic files, onto the whitelist
  std::vector<std::string> BlackAdditions;   // onto the blacklist
  bool ClearAutoWhitelist = false;           // delete lists.wbd
  bool ClearAutoCandidates = false;          // delete lists.wbc
  bool operator==(const TListQueues&) const = default;
};

// Direct edits of user.ini made while the dialog is open (an attachment type's action, the
// reset of [yesno] or [buttons]): applied to the dialog's view at once and, on OK, replayed
// onto a fresh read of the file; Cancel drops them.
class TIniEdits {
 public:
  // The file as read when the dialog opened, with the edits so far.
  const TMemIniFile& View() const { return m_view; }
  void Reset(const TMemIniFile& Loaded);

  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int64_t Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void EraseSection(const std::string& Section);
  void DeleteKey(const std::string& Section, const std::string& Ident);

  bool Empty() const { return m_log.empty(); }
  // Replays the edits in their order.
  void ApplyTo(TMemIniFile& Ini) const;

 private:
  enum class Op { Write, EraseSection, DeleteKey };
  struct Edit {
    Op op;
    std::string section, ident, value;
  };
  void apply(TMemIniFile& ini, const Edit& e) const;

  TMemIniFile m_view;
  std::vector<Edit> m_log;
};

struct TSettingsData {
  TSettingsData();
  ~TSettingsData();
  TSettingsData(const TSettingsData&) = delete;
  TSettingsData& operator=(const TSettingsData&) = delete;

  // Values of the dialog's keys (DialogIniKeys), as the file holds them: booleans "1"/"0",
  // integers clamped into the key's range.
  std::map<const TUserIniKey*, std::string> Values;
  std::string Value(const TUserIniKey& Key) const;
  bool Bool(const TUserIniKey& Key) const;
  int32_t Int(const TUserIniKey& Key) const;
  // Stores the value in the dialog's form (NormalizeDialogValue).
  void SetValue(const TUserIniKey& Key, const std::string& Text);
  void SetBool(const TUserIniKey& Key, bool Value) { SetValue(Key, Value ? "1" : "0"); }
  void SetInt(const TUserIniKey& Key, int64_t Value) { SetValue(Key, std::to_string(Value)); }

  // Blocklists: the catalogue, and the active lists by section name (in [activednsbls]
  // order; the catalogue's defaults when the user has chosen none).
  TDnsblCatalogue Dnsbls;
  std::vector<std::string> ActiveDnsbls;
  // Raised by a change of the blocklist choice or of the neutral addresses.
  bool DnsblChanged = false;

  // Languages of languages.def, and the spam languages by name.
  std::vector<std::string> Languages;
  std::vector<std::string> SpamLanguages;
  // Countries of the GeoIP tables, and the blocked ones by code (in stored order).
  std::vector<TCountry> Countries;
  std::vector<std::string> BlockedCountries;

  // Address lists, each sorted without regard to case.
  TCheckList Whitelist;
  TCheckList NeverWhitelist;
  TCheckList Blacklist;
  std::vector<std::string> AutoWhitelist;   // addresses of lists.wbd
  std::vector<std::string> AutoCandidates;  // addresses of lists.wbc
  // File names in whitelistfiles/ and blacklistfiles/.
  std::vector<std::string> AdditionalWhitelists;
  std::vector<std::string> AdditionalBlacklists;
  TListQueues Queues;

  // Attachment types ([extlist]; the 46 defaults when it is empty).
  std::vector<std::string> ExtList;
  // UI languages to choose from ("Default", "English", "<file> | <name>"...).
  std::vector<std::string> UiLanguages;
  // Debug categories with their ticks, in bit order.
  std::vector<std::pair<std::string, bool>> DebugCategories;
  // Watched folders besides the Inbox ([extrawatchers]).
  std::vector<std::string> ExtraWatchers;

  // The rules of filter.dat; RulesLoaded is false when the file could not be read whole.
  std::unique_ptr<TFilterlist> RuleList;
  bool RulesLoaded = true;
  // Group and name of the rule the filter page selects when it shows the list next (set
  // after the filter builder changed a rule).
  std::pair<std::string, std::string> RuleToSelect;
  // List pages: entries that contain it (case-sensitive) are drawn in red; empty: none.
  std::string HighlightMask;

  // Direct edits of user.ini; Ini() is the file as the dialog sees it.
  TIniEdits IniEdits;
  const TMemIniFile& Ini() const { return IniEdits.View(); }

  // List operations of the list pages (lists compare without regard to case).
  // The list's entry index of a text, -1 when missing.
  int IndexOf(TAddressList List, const std::string& Text) const;
  // Add: a missing entry is added ticked. Re-adding an address that was deleted or moved
  // away in this session takes it off the queues that would remove it again on OK.
  void AddEntry(TAddressList List, const std::string& Text);
  // Edit: replaces entry Index by Text and ticks it; nothing changes when Text is another
  // entry of the list already (other than by letter case). False when nothing changed.
  bool EditEntry(TAddressList List, int Index, const std::string& Text);
  // Delete: removes the entries (indexes of the list) from the list they are shown in: the
  // blacklist's are queued into BlackRemovals, the whitelist's into WhiteRemovals, the
  // automatic list's into AutoRemovals; the never-add list's leave with its files on OK.
  void DeleteEntries(TAddressList List, std::vector<int> Indexes);
  // "move to whitelist" / "move to blacklist" of an automatic entry.
  void MoveAutoEntry(TAddressList Source, int Index, bool ToWhitelist);
  // "delete all" of an automatic list.
  void ClearAutoList(TAddressList List);

  TCheckList* CheckList(TAddressList List);
  const TCheckList* CheckList(TAddressList List) const;
  std::vector<std::string>* AutoList(TAddressList List);
  const std::vector<std::string>* AutoList(TAddressList List) const;

 private:
  void unqueueRemoval(TAddressList List, const std::string& Text);
};

// Sorts a check list without regard to case (stable).
void SortCheckList(TCheckList& List);

}  // namespace vel
