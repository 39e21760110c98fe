// Reads the settings dialog's data from the files of the data and program folders, and
// writes it back on OK:
// - user.ini: only the keys and sections the dialog owns are written, onto a fresh read of
//   the file, and the file is replaced atomically, so keys that other threads wrote while
//   the dialog was open ([dailyruns], [tsalb] whichfirst) survive; a key whose stored text
//   already holds the dialog's value is left as written.
// - Selections of things from a catalogue (active blocklists, spam languages, blocked
//   countries) keep the entries the catalogue did not offer, so a missing dnsbl.ini or
//   languages.def never erases them.
// - filter.dat is rewritten only when the rules changed, and never when it could not be read
//   whole.
// - The address list files are rewritten from the lists (entries that the worker added
//   meanwhile are kept), then the queued list edits are applied.
// GUI thread only; one store per open dialog, as long as the data it loaded.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/settings/settingsdata.h"

namespace vel {

class TMemIniFile;

// Translation group (and help id) of the settings dialog and its texts.
constexpr int kSettingsFormId = 1500;

// A save that failed; what() tells the user what.
class ESettingsSaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 46 attachment types shown while [extlist] is empty.
const std::vector<std::string>& DefaultAttachmentTypes();

// The catalogue dnsbl.ini as data.
TDnsblCatalogue ReadDnsblCatalogue(const TMemIniFile& Ini);

class TSettingsStore {
 public:
  TSettingsStore() = default;
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  // Fills Data from the files (user.ini, dnsbl.ini, languages.def, the list files, the
  // additional-list folders, filter.dat).
  void Load(TSettingsData& Data);

  // Writes Data (see the header comment). Raises ESettingsSaveError when a file cannot be
  // written; what was written before stays written. On success the queues are cleared and
  // the written state becomes the new starting point. Returns notes for the user (empty
  // when all went as asked).
  std::vector<std::string> Save(TSettingsData& Data);

  // The stored value of the UI language when Load ran.
  const std::string& LoadedLanguage() const { return m_language; }
  // True when the rules differ from what Load (or the last Save) saw.
  bool RulesChanged(const TSettingsData& Data) const;

  // Lists the files of whitelistfiles/ and blacklistfiles/ again.
  static void ReadAdditionalLists(TSettingsData& Data);

  // Deletes a file of whitelistfiles/ (Black: blacklistfiles/); a name with a folder in it
  // deletes nothing. A link is removed as a link. False when nothing was deleted.
  static bool DeleteAdditionalList(bool Black, const std::string& Name);

  // The lines of dnsblneutrals.txt (none when missing), and writing them (raises EFileError).
  static std::vector<std::string> ReadNeutrals();
  static void SaveNeutrals(const std::vector<std::string>& Lines);

  // Writes the window placement into [setupdlg] of a fresh read of user.ini (logged on
  // failure).
  static void SavePlacement(int Top, int Left, int Width, int Height);

 private:
  struct ListBaseline {
    TCheckList loaded;    // as shown after loading
    bool legacy = false;  // entries came from the legacy sections
  };
  void saveIni(const TSettingsData& Data);
  void saveRules(const TSettingsData& Data, std::vector<std::string>& Notes);
  void saveList(const TCheckList& List, const ListBaseline& Base, const char* OnFile,
                const char* OffFile);
  void applyQueues(const TListQueues& Queues);

  std::string m_language;
  std::optional<std::string> m_rules;  // the rules in their record form
  ListBaseline m_white, m_never, m_black;
  std::vector<std::string> m_activeDnsbls, m_spamLanguages, m_blockedCountries;
};

}  // namespace vel
