/*
 * Moves the settings dialog's data between the file system and TSettingsData: user.ini, the DNSBL
 * catalogue ini, the .on/.off address list files, the auto lists, the additional list folders,
 * filter.dat and the GeoIP and language tables. Load fills the data and also records baselines:
 * the loaded check lists, legacy flags, active DNSBLs, spam languages, blocked countries and a
 * text image of the rules. Save uses those baselines to write only what changed. It also keeps
 * entries that others added meanwhile and entries the dialog could not show. Save writes the
 * rules, then user.ini, then the three list file pairs, then the queued auto-list clears and list
 * edits. It resets the baselines only after all of that succeeds, so Load must run before Save.
 */
#include "dialogs/settings/settingsstore.h"

#include <GeoIP.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/base/userinilock.h"
#include "core/engines/languageanalyser.h"
#include "core/engines/languagesdef.h"
#include "core/engines/listfiles.h"
#include "core/engines/wblistlock.h"
#include "core/engines/wblistsupport.h"
#include "pipeline/userinikeys.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

// Largest dnsblneutrals.txt read.
constexpr uint64_t kMaxNeutralsBytes = 16ull << 20;
// Catalogue sections that describe no blocklist contain this text.
constexpr const char* kControlMark = "control:";
// Sections holding the grouping table and the default active lists. Both contain kControlMark, so
// the catalogue loop never reads them as blocklists.
constexpr const char* kGroupingsSection = "control:groupings";
constexpr const char* kDefaultsSection = "control:defaults";

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Plain concatenation with no separator added, so name is taken relative to the data folder string
// exactly as GetDataFolder returns it.
std::string dataFile(const char* name) {
  return GetDataFolder() + name;
}

// Section keys written by a step of their own.
bool ownSectionStep(const TUserIniKey& key) {
  // Keys in these two sections are skipped by saveIni's per-section key writing, because each
  // section is rebuilt whole by rewriteSection.
  return AnsiSameText(key.Section, kGeoipSection) ||
         AnsiSameText(key.Section, kLanguageCheckSection);
}

// Writes a key unless the file already holds its value.
void writeKey(TMemIniFile& ini, const TUserIniKey& key, const std::string& value) {
  // If SameKeyValue judges the stored text equal to the new value, the stored spelling is kept and
  // that key is not rewritten.
  if (ini.ValueExists(key.Section, key.Ident) &&
      SameKeyValue(key, ini.ReadString(key.Section, key.Ident, ""), value)) {
    return;
  }
  ini.WriteString(key.Section, key.Ident, value);
}

// Gives a section exactly these lines, where it stands (appended when it is new; erased
// when there are none). An unchanged section is left as written.
void rewriteSection(TMemIniFile& ini, const std::string& section, const TPairs& pairs) {
  // ReadSectionPairs compares in order, so the same lines in a different order count as a change
  // and are rewritten.
  if (ini.SectionExists(section) && ini.ReadSectionPairs(section) == pairs) return;
  if (pairs.empty()) {
    while (ini.SectionExists(section)) ini.EraseSection(section);
    return;
  }
  // Each key is deleted one at a time instead of erasing the section, so the section keeps its
  // place in the file. The key list is read again after each delete.
  for (auto keys = ini.ReadSection(section); !keys.empty(); keys = ini.ReadSection(section))
    ini.DeleteKey(section, keys.front());
  for (const auto& [key, value] : pairs) ini.WriteString(section, key, value);
}

TPairs listPairs(const std::vector<std::string>& items) {
  // Layout of a counted list: the count key first, then indices from 0. Example: {"x","y"} gives
  // count=2, 0=x, 1=y. readList reads it back.
  TPairs pairs{{kListCountKey, IntToStr(static_cast<int64_t>(items.size()))}};
  for (size_t i = 0; i < items.size(); ++i) pairs.emplace_back(IntToStr(i), items[i]);
  return pairs;
}

// A set is stored as name=name lines. Load reads such sections back by their key names.
TPairs setPairs(const std::vector<std::string>& names) {
  TPairs pairs;
  for (const auto& n : names) pairs.emplace_back(n, n);
  return pairs;
}

// A missing section or count gives an empty list. An index missing below the count gives an empty
// string, not a skipped entry.
std::vector<std::string> readList(const TMemIniFile& ini, const char* section) {
  std::vector<std::string> items;
  const int count = ini.ReadInteger(section, kListCountKey, 0);
  for (int i = 0; i < count; ++i) items.push_back(ini.ReadString(section, IntToStr(i), ""));
  return items;
}

// The selection with the loaded entries that the catalogue did not offer (the user could
// not untick them).
std::vector<std::string> keepUnoffered(std::vector<std::string> selection,
                                       const std::vector<std::string>& loaded,
                                       const std::function<bool(const std::string&)>& offered) {
  // Example: selection {A}, loaded {A, Z}, Z not offered: the result is {A, Z}. An offered entry
  // the user dropped is not added back.
  for (const auto& s : loaded)
    if (!offered(s) && !ContainsText(selection, s)) selection.push_back(s);
  return selection;
}

// The lines of a data file; none when it does not exist. Raises when it exists but can't be
// read (it must not be overwritten then).
std::vector<std::string> readExisting(const std::string& file, bool& exists) {
  std::error_code ec;
  // The error_code overload returns false on error, so a path that can't be checked counts as
  // absent.
  exists = fs::exists(file, ec);
  if (!exists) return {};
  auto lines = readTextLines(file);
  if (!lines) {
    throw ESettingsSaveError(
        Translate("This file could not be read, so it was not changed:", kSettingsFormId, 70230) +
        "\r\n" + file);
  }
  return std::move(*lines);
}

// A check list: the .on file ticked, the .off file unticked, then the legacy sections.
TCheckList loadAddressList(const TMemIniFile& ini, const char* onFile, const char* offFile,
                           const char* legacyOn, const char* legacyOff, bool& legacy) {
  TCheckList list;
  // Duplicates are found case-insensitively and the first one wins. The .on file is read first, so
  // an address found in both files comes out ticked.
  auto add = [&list](const std::string& text, bool checked) {
    for (const auto& e : list)
      if (AnsiSameText(e.Text, text)) return false;
    list.push_back({text, checked});
    return true;
  };
  for (auto [file, checked] : {std::pair{onFile, true}, std::pair{offFile, false}})
    if (auto lines = readTextLines(dataFile(file)))
      for (const auto& l : *lines) add(l, checked);
  // legacy turns true only when a legacy entry was actually added, not when it was empty or
  // already in a file. This makes saveList write the files even when the list is unchanged, so the
  // entries survive saveIni erasing the legacy sections.
  legacy = false;
  for (auto [section, checked] : {std::pair{legacyOn, true}, std::pair{legacyOff, false}})
    for (const auto& entry : readList(ini, section))
      if (!entry.empty() && add(entry, checked)) legacy = true;
  SortCheckList(list);
  return list;
}

// lists.wbd / lists.wbc: the address of each line, sorted, equal neighbours once.
std::vector<std::string> loadAutoList(const char* file) {
  std::vector<std::string> list;
  if (auto lines = readTextLines(dataFile(file)))
    for (const auto& l : *lines) list.push_back(l.substr(0, l.find('|')));
  std::stable_sort(list.begin(), list.end(), AnsiLessText());
  // std::unique compares exactly, while the sort is case-insensitive, so neighbours that differ
  // only in case both stay.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

std::vector<std::string> filesIn(const char* folder) {
  std::vector<std::string> names;
  const std::string dir = dataFile(folder);
  std::error_code ec;
  // The folder is created if missing. Failures are ignored here, and the listing below then runs
  // into its own error.
  fs::create_directories(dir, ec);
  // An error while listing is logged, and the names found before it are still returned.
  try {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  } catch (const std::exception&) {
    Log("TFormSettings.ShowFilesinFolder Exception");
  }
  AnsiSortText(names);
  return names;
}

std::vector<std::string> languageNames() {
  std::vector<std::string> names;
  try {
    // If languages.def can't be read, the error is logged and the result is an empty or partial
    // list.
    TLanguageCollection languages(GetProgramFolder() + LanguagesDefName());
    for (int i = 0; i < languages.Count(); ++i) names.push_back(languages.GetName(i));
  } catch (const std::exception& e) {
    Log(std::string("TFormSettings.LoadSettings languages.def Exception ") + e.what());
  }
  return names;
}

// Every country the GeoIP library knows, in its table order, each code once (its table
// holds "O1" twice), without "--" (no country).
std::vector<TCountry> geoipCountries() {
  std::vector<TCountry> countries;
  const int count = static_cast<int>(GeoIP_num_countries());
  for (int i = 0; i < count; ++i) {
    const char* code = GeoIP_code_by_id(i);
    const char* name = GeoIP_name_by_id(i);
    // Table entries with a null or empty code, or with "--", are skipped. An entry with a null
    // name is kept with an empty name.
    if (!code || !*code || std::string_view(code) == "--") continue;
    if (std::any_of(countries.begin(), countries.end(),
                    [code](const TCountry& c) { return c.Code == code; }))
      continue;
    countries.push_back({code, name ? name : ""});
  }
  return countries;
}

// ".CN.KR." -> {"CN", "KR"}
std::vector<std::string> blockedCodes(const std::string& blocked) {
  std::vector<std::string> codes;
  // Empty parts come from the leading and trailing dots and are dropped. An empty string gives no
  // codes.
  for (auto& part : SplitString(blocked, '.'))
    if (!part.empty()) codes.push_back(part);
  return codes;
}

// The rules in their record form (compared to see whether they changed); nothing when they
// could not be written out.
std::optional<std::string> rulesImage(const TFilterlist& rules) {
  // createTemp receives the name template and, as used here, leaves the real path in name. Mode
  // 0600 keeps the file private to the user.
  std::string name = (fs::temp_directory_path() / "velrulesXXXXXX").string();
  const int fd = files().createTemp(name, 0600);
  if (fd < 0) return std::nullopt;
  files().close(fd);
  // A clone is saved, so the caller's list object is not used for the temporary save.
  std::unique_ptr<TFilterlist> copy = rules.Clone();
  std::optional<std::string> image;
  if (copy->savetofile(name)) image = ReadWholeFile(name);
  // The temporary file is removed whether or not the save and read worked.
  files().remove(name);
  return image;
}

// Deletes a list file; one already gone is no failure. Raises EFileError.
void deleteListFile(const std::string& file) {
  try {
    RemovePath(file);
  } catch (const fs::filesystem_error& e) {
    // Converted to EFileError, so Save's handler reports it as a list save error along with the
    // system message.
    throw EFileError("Can't delete " + file + ": " + e.code().message(), e.code().value());
  }
}

}  // namespace

const std::vector<std::string>& DefaultAttachmentTypes() {
  // Built once on first call. Each entry is the extension, a space, then a description. Load falls
  // back to this list only when the ext-list section has no count key.
  static const std::vector<std::string> types = {
      ".ade Microsoft Access project extension",
      ".adp Microsoft Access project",
      ".asx Windows Media Audio or Video shortcut",
      ".bas Visual Basic class module",
      ".bat Batch file",
      ".chm Compiled HTML Help file",
      ".cmd Windows NT Command script",
      ".com MS-DOS program",
      ".cpl Control Panel extension",
      ".crt Security certificate",
      ".exe Program",
      ".hlp Help file",
      ".hta HTML program",
      ".inf Setup  Information",
      ".ins Internet Naming Service",
      ".isp Internet Communication settings",
      ".js JScript Script file",
      ".jse Jscript Encoded Script file",
      ".lnk Shortcut",
      ".mda Microsoft Access add-in program",
      ".mdb Microsoft Access program",
      ".mdt Microsoft Access workgroup information",
      ".mdw Microsoft Access workgroup information",
      ".mde Microsoft Access MDE database",
      ".mdz Microsoft Access wizard program",
      ".msc Microsoft Common Console document",
      ".msi Windows Installer package",
      ".msp Windows Installer patch",
      ".mst Visual Test source files",
      ".ops Office XP settings",
      ".pcd Photo CD image",
      ".pif Shortcut to MS-DOS program",
      ".prf Microsoft Outlook profile settings",
      ".reg Registration entries",
      ".scf Windows Explorer command",
      ".scr Screen saver",
      ".sct Windows Script Component",
      ".shb Shell Scrap Object",
      ".shs Shell Scrap Object",
      ".url Internet shortcut",
      ".vb VBScript file",
      ".vbe VBScript encoded script file",
      ".vbs Visual Basic Script file",
      ".wsc Windows Script Component",
      ".wsf Windows Script file",
      ".wsh Windows Script Host Settings file",
  };
  return types;
}

TDnsblCatalogue ReadDnsblCatalogue(const TMemIniFile& Ini) {
  TDnsblCatalogue c;
  for (const std::string& section : Ini.ReadSections()) {
    // A section is skipped if its name contains kControlMark or if Find already knows it, so a
    // repeated section name keeps its first entry.
    if (AnsiContainsText(section, kControlMark) || c.Find(section)) continue;
    c.Lists.push_back({section, Ini.ReadString(section, "name", ""),
                       Ini.ReadString(section, "type", ""), Ini.ReadString(section, "zone", ""),
                       Ini.ReadString(section, "web", ""),
                       Ini.ReadBool(section, "visible", false)});
  }
  c.Groupings = Ini.ReadSectionPairs(kGroupingsSection);
  // Only the values of the defaults section are used, in file order; its keys are ignored.
  for (const auto& [key, value] : Ini.ReadSectionPairs(kDefaultsSection))
    c.Defaults.push_back(value);
  return c;
}

void TSettingsStore::Load(TSettingsData& d) {
  auto ini = OpenUserIni();
  // IniEdits starts again from the file just read.
  d.IniEdits.Reset(*ini);
  d.Values.clear();
  // Each dialog key gets the file's text if present. An absent key gets its dialog default
  // instead, so an empty stored value is kept as empty, not replaced by the default.
  for (const TUserIniKey* key : DialogIniKeys()) {
    d.SetValue(*key, ini->ValueExists(key->Section, key->Ident)
                         ? ini->ReadString(key->Section, key->Ident, "")
                         : KeyDefault(*key, TIniReader::Dialog));
  }
  m_language = d.Value(userini::ExtraoptionLanguage);

  auto dnsbl = OpenDnsblIni();
  d.Dnsbls = ReadDnsblCatalogue(*dnsbl);
  // Stored as a set (see setPairs), so the key names are the list names. An empty section falls
  // back to the catalogue defaults.
  d.ActiveDnsbls = ini->ReadSection(kActiveDnsblsSection);
  if (d.ActiveDnsbls.empty()) d.ActiveDnsbls = d.Dnsbls.Defaults;
  d.DnsblChanged = false;

  d.Languages = languageNames();
  d.SpamLanguages.clear();
  // The enabled and score keys live in the same section, so they are excluded. A language counts
  // as chosen only when its value is non-empty.
  for (const auto& [name, value] : ini->ReadSectionPairs(kLanguageCheckSection))
    if (!value.empty() && !AnsiSameText(name, userini::LanguagecheckEnabled.Ident) &&
        !AnsiSameText(name, userini::LanguagecheckScore.Ident)) {
      d.SpamLanguages.push_back(name);
    }
  d.Countries = geoipCountries();
  d.BlockedCountries =
      blockedCodes(ini->ReadString(kGeoipSection, userini::GeoipBlocked.Ident, ""));

  d.Whitelist = loadAddressList(*ini, kWhitelistOn, kWhitelistOff, kLegacyWhitelistOn,
                                kLegacyWhitelistOff, m_white.legacy);
  d.NeverWhitelist =
      loadAddressList(*ini, kNeverWhitelistOn, kNeverWhitelistOff, kLegacyNeverWhitelistOn,
                      kLegacyNeverWhitelistOff, m_never.legacy);
  d.Blacklist = loadAddressList(*ini, kBlacklistOn, kBlacklistOff, kLegacyBlacklistOn,
                                kLegacyBlacklistOff, m_black.legacy);
  // kListsWbd holds the auto whitelist and kListsWbc its candidates.
  d.AutoWhitelist = loadAutoList(kListsWbd);
  d.AutoCandidates = loadAutoList(kListsWbc);
  ReadAdditionalLists(d);
  // Pending list edits from an earlier session are dropped.
  d.Queues = {};

  // An explicit empty list (the user removed every type) stays empty.
  d.ExtList = readList(*ini, kExtListSection);
  if (d.ExtList.empty() && !ini->ValueExists(kExtListSection, kListCountKey))
    d.ExtList = DefaultAttachmentTypes();
  d.UiLanguages.clear();
  ListLanguages(d.UiLanguages);
  d.DebugCategories = FillDebugList(*ini);
  d.ExtraWatchers = readList(*ini, kExtraWatchersSection);

  CopyDefaultFilterFile();
  d.RuleList->Clear();
  // Load appends into the cleared list. RulesLoaded records whether the file was read completely,
  // and saveRules will not overwrite filter.dat when it was not.
  d.RulesLoaded = d.RuleList->loadfromfile(dataFile(kFilterDat), true, true, kMergeAppendAll);

  // Baselines for Save: what was on disk when the dialog opened, compared against the user's edits
  // later.
  m_white.loaded = d.Whitelist;
  m_never.loaded = d.NeverWhitelist;
  m_black.loaded = d.Blacklist;
  m_activeDnsbls = d.ActiveDnsbls;
  m_spamLanguages = d.SpamLanguages;
  m_blockedCountries = d.BlockedCountries;
  m_rules = rulesImage(*d.RuleList);
}

bool TSettingsStore::RulesChanged(const TSettingsData& Data) const {
  const std::optional<std::string> image = rulesImage(*Data.RuleList);
  // When either image is missing, the rules count as changed, so a failed image never silently
  // skips a save.
  return !image || !m_rules || *image != *m_rules;
}

// Each step may throw ESettingsSaveError, and then the steps after it don't run and the baselines
// stay as they were. The returned notes are messages about skipped steps that did not stop the
// save.
std::vector<std::string> TSettingsStore::Save(TSettingsData& d) {
  std::vector<std::string> notes;
  saveRules(d, notes);
  saveIni(d);
  try {
    saveList(d.Whitelist, m_white, kWhitelistOn, kWhitelistOff);
    saveList(d.NeverWhitelist, m_never, kNeverWhitelistOn, kNeverWhitelistOff);
    saveList(d.Blacklist, m_black, kBlacklistOn, kBlacklistOff);
    // Deleting a list file clears it. These deletions run before applyQueues, so queued edits
    // apply to the files after they are cleared.
    if (d.Queues.ClearAutoWhitelist || d.Queues.ClearAutoCandidates) {
      // Not between the worker's read and write-back of the files.
      const TWBListFilesLock lock(dataFile(kListsBase));
      if (d.Queues.ClearAutoWhitelist) deleteListFile(dataFile(kListsWbd));
      if (d.Queues.ClearAutoCandidates) deleteListFile(dataFile(kListsWbc));
    }
    applyQueues(d.Queues);
  } catch (const EFileError& e) {
    throw ESettingsSaveError(Translate("The lists could not be saved.", kSettingsFormId, 70240) +
                             "\r\n" + e.what());
  }
  d.Queues = {};
  // The legacy flag drops to false: saveIni has already erased the legacy sections, and the
  // entries now live in the files.
  m_white = {d.Whitelist, false};
  m_never = {d.NeverWhitelist, false};
  m_black = {d.Blacklist, false};
  return notes;
}

void TSettingsStore::saveRules(const TSettingsData& d, std::vector<std::string>& notes) {
  // Unchanged rules are not written at all, even when filter.dat was not read completely.
  if (!RulesChanged(d)) return;
  if (!d.RulesLoaded) {
    Log("TFormSettings.SaveSettings filter.dat not read completely, rules not saved");
    notes.push_back(
        Translate("filter.dat could not be read completely when the settings were opened, so the "
                  "changed rules were not saved.",
                  kSettingsFormId, 70210));
    return;
  }
  // On success the baseline image is refreshed, so a second Save without edits writes nothing.
  if (!d.RuleList->savetofile(dataFile(kFilterDat)))
    throw ESettingsSaveError(
        Translate("The rules could not be saved to filter.dat.", kSettingsFormId, 70200));
  m_rules = rulesImage(*d.RuleList);
}

void TSettingsStore::saveIni(const TSettingsData& d) {
  // From the fresh read to the write-back: the add-in's threads write their own keys too.
  const TUserIniLock iniLock;
  auto ini = OpenUserIni();
  std::error_code ec;
  // A file that exists but could not be read is refused, not overwritten with only the dialog's
  // keys. A missing file is created.
  if (!ini->Loaded() && fs::exists(ini->FileName(), ec)) {
    throw ESettingsSaveError(
        Translate("This file could not be read, so it was not changed:", kSettingsFormId, 70230) +
        "\r\n" + ini->FileName());
  }
  // IniEdits are applied first, so the dialog's own key values written below win for any key both
  // touch.
  d.IniEdits.ApplyTo(*ini);

  auto keys = [&](const char* section) {
    for (const TUserIniKey* key : DialogIniKeys())
      if (AnsiSameText(key->Section, section) && !ownSectionStep(*key))
        writeKey(*ini, *key, d.Value(*key));
  };
  auto erase = [&](std::initializer_list<const char*> sections) {
    for (const char* s : sections)
      while (ini->SectionExists(s)) ini->EraseSection(s);
  };
  auto offeredDnsbl = [&d](const std::string& s) { return d.Dnsbls.Find(s) != nullptr; };
  auto offeredLanguage = [&d](const std::string& s) { return ContainsText(d.Languages, s); };
  // Codes are compared case-insensitively against the GeoIP table.
  auto offeredCountry = [&d](const std::string& code) {
    return std::any_of(d.Countries.begin(), d.Countries.end(),
                       [&code](const TCountry& c) { return AnsiSameText(c.Code, code); });
  };

  // The order in which the sections first appear in a new file.
  keys("usermain");
  keys("dnsbl");
  rewriteSection(*ini, kActiveDnsblsSection,
                 setPairs(keepUnoffered(d.ActiveDnsbls, m_activeDnsbls, offeredDnsbl)));
  keys("whitelist");
  erase(
      {kLegacyWhitelistOn, kLegacyWhitelistOff, kLegacyNeverWhitelistOn, kLegacyNeverWhitelistOff});
  keys("blacklist");
  erase({kLegacyBlacklistOn, kLegacyBlacklistOff});
  keys("searchexpre");
  keys("usescripting");
  {
    // Rebuilt in this order: enabled, one set-prefixed key per code, then the blocked string.
    // Example: codes {CN, KR} give blocked "CN.KR." and the stored value ".CN.KR.", which
    // blockedCodes reads back as {CN, KR}. No codes means no blocked key.
    TPairs geoip{{userini::GeoipEnabled.Ident, d.Value(userini::GeoipEnabled)}};
    std::string blocked;
    for (const auto& code : keepUnoffered(d.BlockedCountries, m_blockedCountries, offeredCountry)) {
      geoip.emplace_back(kGeoipSetPrefix + code, "1");
      blocked += code + ".";
    }
    if (!blocked.empty()) geoip.emplace_back(userini::GeoipBlocked.Ident, "." + blocked);
    rewriteSection(*ini, kGeoipSection, geoip);
  }
  keys("tsalb");
  keys("scoring");
  keys("dupechecker");
  {
    TPairs languages{{userini::LanguagecheckEnabled.Ident, d.Value(userini::LanguagecheckEnabled)},
                     {userini::LanguagecheckScore.Ident, d.Value(userini::LanguagecheckScore)}};
    // Languages are written as name=name. Load accepts any non-empty value, so these read back as
    // chosen.
    for (const auto& n : keepUnoffered(d.SpamLanguages, m_spamLanguages, offeredLanguage))
      languages.emplace_back(n, n);
    rewriteSection(*ini, kLanguageCheckSection, languages);
  }
  keys("special");
  keys("msgsecure");
  rewriteSection(*ini, kExtListSection, listPairs(d.ExtList));
  keys("extraoption");
  keys("feedbackloop");
  keys("statistics");
  {
    std::vector<std::string> ticked;
    // Only ticked categories are stored. An empty set erases the section through rewriteSection.
    for (const auto& [name, on] : d.DebugCategories)
      if (on) ticked.push_back(name);
    rewriteSection(*ini, kDebuggingSection, setPairs(ticked));
  }
  keys("threadprios");
  keys("extraoptionsmorespam");
  rewriteSection(*ini, kExtraWatchersSection, listPairs(d.ExtraWatchers));

  try {
    ini->UpdateFile();
  } catch (const EFileError& e) {
    throw ESettingsSaveError(Translate("user.ini could not be written.", kSettingsFormId, 70220) +
                             "\r\n" + e.what());
  }
  // The baselines are updated only after UpdateFile succeeds. They use the same keepUnoffered
  // result that was written, so unoffered entries stay carried on the next save.
  m_language = d.Value(userini::ExtraoptionLanguage);
  m_activeDnsbls = keepUnoffered(d.ActiveDnsbls, m_activeDnsbls, offeredDnsbl);
  m_spamLanguages = keepUnoffered(d.SpamLanguages, m_spamLanguages, offeredLanguage);
  m_blockedCountries = keepUnoffered(d.BlockedCountries, m_blockedCountries, offeredCountry);
}

void TSettingsStore::saveList(const TCheckList& list, const ListBaseline& base, const char* onFile,
                              const char* offFile) {
  // Nothing is read or written when the list equals its baseline and no legacy entries need to
  // move into the files.
  if (list == base.loaded && !base.legacy) return;
  // The add-in's list commands may add to the files meanwhile: none between read and write.
  const TWBListFilesLock lock(ListFileLockBase(dataFile(onFile)));
  bool onExists = false, offExists = false;
  const std::vector<std::string> freshOn = readExisting(dataFile(onFile), onExists);
  const std::vector<std::string> freshOff = readExisting(dataFile(offFile), offExists);
  // An entry counts as known when it is in the edited list or in the baseline, compared
  // case-insensitively. A known entry missing from the result was removed or moved by the user, so
  // the file's copy is dropped.
  auto known = [&](const std::string& text) {
    auto same = [&text](const TCheckEntry& e) { return AnsiSameText(e.Text, text); };
    return std::any_of(list.begin(), list.end(), same) ||
           std::any_of(base.loaded.begin(), base.loaded.end(), same);
  };
  std::vector<std::string> on, off;
  for (const auto& e : list) (e.Checked ? on : off).push_back(e.Text);
  // Entries written by others since the dialog read the files stay.
  for (const auto& l : freshOn)
    if (!known(l) && !ContainsText(on, l)) on.push_back(l);
  for (const auto& l : freshOff)
    if (!known(l) && !ContainsText(on, l) && !ContainsText(off, l)) off.push_back(l);
  // A file is written only when its content changes. A file that does not exist is not created
  // just to hold nothing.
  if (on != freshOn && (onExists || !on.empty())) writeTextLines(dataFile(onFile), on);
  if (off != freshOff && (offExists || !off.empty())) writeTextLines(dataFile(offFile), off);
}

void TSettingsStore::applyQueues(const TListQueues& q) {
  // Removals run first. Promotions then take an address out of the auto whitelist before adding it
  // to the whitelist, and blacklist additions run last.
  for (const auto& a : q.WhiteRemovals) RemoveFromWhitelist(a);
  for (const auto& a : q.AutoRemovals) RemoveFromAutoWhitelist(a);
  for (const auto& a : q.BlackRemovals) RemoveFromBlacklist(a);
  for (const auto& a : q.WhitePromotions) {
    RemoveFromAutoWhitelist(a);
    AddToWhitelist(a);
  }
  for (const auto& a : q.BlackAdditions) AddToBlacklist(a);
}

void TSettingsStore::ReadAdditionalLists(TSettingsData& d) {
  d.AdditionalWhitelists = filesIn(kWhitelistFilesFolder);
  d.AdditionalBlacklists = filesIn(kBlacklistFilesFolder);
}

bool TSettingsStore::DeleteAdditionalList(bool Black, const std::string& Name) {
  // Only a plain file name directly in the folder is accepted: empty names, '/', "." and ".." are
  // refused.
  if (Name.empty() || Name.find('/') != std::string::npos || Name == "." || Name == "..")
    return false;
  const std::string file = dataFile(Black ? kBlacklistFilesFolder : kWhitelistFilesFolder) + Name;
  std::error_code ec;
  // symlink_status does not follow links, so a link is removed itself while a real directory is
  // refused.
  if (fs::is_directory(fs::symlink_status(file, ec))) return false;
  try {
    return RemovePath(file);
  } catch (const fs::filesystem_error& e) {
    // Failures are logged and reported as false; nothing is thrown.
    Log("TFormSettings.badditionalwhitelistsdeleteClick Exception " + e.code().message());
    return false;
  }
}

std::vector<std::string> TSettingsStore::ReadNeutrals() {
  std::vector<std::string> lines;
  // A missing or unreadable file, or one read with the kMaxNeutralsBytes limit, gives no lines.
  // Lines that are blank after Trim are left out, but kept lines are stored untrimmed.
  if (auto read = readTextLines(dataFile(kDnsblNeutrals), kMaxNeutralsBytes))
    for (auto& l : *read)
      if (!Trim(l).empty()) lines.push_back(std::move(l));
  return lines;
}

void TSettingsStore::SaveNeutrals(const std::vector<std::string>& Lines) {
  // Written as given. ReadNeutrals filters blank lines only on the next read.
  writeTextLines(dataFile(kDnsblNeutrals), Lines);
}

// Best effort: an unreadable existing user.ini is left alone with no message, and any exception is
// only logged.
void TSettingsStore::SavePlacement(int Top, int Left, int Width, int Height) {
  try {
    const TUserIniLock iniLock;
    auto ini = OpenUserIni();
    std::error_code ec;
    if (!ini->Loaded() && fs::exists(ini->FileName(), ec)) return;
    // Only these four keys are written, under the same lock and fresh read that saveIni uses, so
    // keys written by others are kept.
    ini->WriteInteger(kSetupDlgSection, userini::SetupdlgTop.Ident, Top);
    ini->WriteInteger(kSetupDlgSection, userini::SetupdlgLeft.Ident, Left);
    ini->WriteInteger(kSetupDlgSection, userini::SetupdlgWidth.Ident, Width);
    ini->WriteInteger(kSetupDlgSection, userini::SetupdlgHeight.Ident, Height);
    ini->UpdateFile();
  } catch (const std::exception& e) {
    Log(std::string("TFormSettings.FormCloseQuery Exception ") + e.what());
  }
}

}  // namespace vel
