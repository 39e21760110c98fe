/*
 * Holds one process-wide translation state behind a mutex and answers lookups from an INI language
 * file. InitLanguage picks the file once, either a named file or else the locale's three-letter
 * file, and opens the collector when translate.txt exists. Translate then looks a text up first by
 * its numbered key and then in [magic] by its escaped text, and caches each result by ids and
 * text. FreeLanguage writes the collector back and clears the state so InitLanguage can run again.
 * The locale is read from the environment and matched against a fixed table.
 */
#include "core/base/translate.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"

namespace vel {

namespace {

constexpr const char* kLanguageSection = "language";
// Keyed by the escaped designed text; used when the numbered key is missing or its value is empty.
constexpr const char* kMagicSection = "magic";
constexpr const char* kCurrentSection = "current";

// A single function-local static instance is built on first use, and every public function locks
// its mutex before touching the other fields.
struct TranslationState {
  std::mutex mutex;
  // all guarded by mutex
  bool initialized = false;
  // Set by ShowTranslationIds; FreeLanguage leaves it set.
  bool showIds = false;
  // Null when no language file is loaded; Translate then only resolves escapes.
  std::unique_ptr<TMemIniFile> language;
  std::string languageName;
  // Null unless translate.txt existed at InitLanguage; it gathers the untranslated texts in memory
  // until FreeLanguage writes them.
  std::unique_ptr<TMemIniFile> collector;
  // Keyed by "group-item-index" and the designed text: a text that carries a file name
  // must not show the first file's name forever.
  std::map<std::pair<std::string, std::string>, std::string> cache;
  // The list ListLanguages builds on its first call; FreeLanguage drops it.
  std::optional<std::vector<std::string>> languages;
};

TranslationState& state() {
  static TranslationState s;
  return s;
}

// An empty country matches any country, so a language's country-specific rows must come before its
// catch-all row.
struct LocaleInfo {
  const char* lang;
  const char* country;  // "" = any
  const char* abbrev;
  const char* name;
};

// Windows' three-letter abbreviations and English names of the common locales.
constexpr LocaleInfo kLocales[] = {
    {"de", "CH", "DES", "German (Switzerland)"}, {"de", "AT", "DEA", "German (Austria)"},
    {"de", "", "DEU", "German (Germany)"},       {"en", "GB", "ENG", "English (United Kingdom)"},
    {"en", "", "ENU", "English (United States)"}, {"fr", "CH", "FRS", "French (Switzerland)"},
    {"fr", "", "FRA", "French (France)"},        {"es", "", "ESN", "Spanish (Spain)"},
    {"it", "", "ITA", "Italian (Italy)"},        {"nl", "BE", "NLB", "Dutch (Belgium)"},
    {"nl", "", "NLD", "Dutch (Netherlands)"},    {"pt", "BR", "PTB", "Portuguese (Brazil)"},
    {"pt", "", "PTG", "Portuguese (Portugal)"},  {"sv", "", "SVE", "Swedish (Sweden)"},
    {"da", "", "DAN", "Danish (Denmark)"},       {"nb", "", "NOR", "Norwegian (Bokmal)"},
    {"no", "", "NOR", "Norwegian (Bokmal)"},     {"fi", "", "FIN", "Finnish (Finland)"},
    {"pl", "", "PLK", "Polish (Poland)"},        {"cs", "", "CSY", "Czech (Czech Republic)"},
    {"hu", "", "HUN", "Hungarian (Hungary)"},    {"ru", "", "RUS", "Russian (Russia)"},
    {"tr", "", "TRK", "Turkish (Turkey)"},       {"el", "", "ELL", "Greek (Greece)"},
    {"ja", "", "JPN", "Japanese (Japan)"},       {"ko", "", "KOR", "Korean (Korea)"},
    {"zh", "TW", "CHT", "Chinese (Taiwan)"},     {"zh", "", "CHS", "Chinese (PRC)"},
};

// Returns the first row matching the first non-empty of LC_ALL, LC_MESSAGES and LANG, or null for
// a language not in the table. For "de_CH.UTF-8" the language is "de" and the country "CH", giving
// DES; "de_DE" skips the CH and AT rows and gets DEU.
const LocaleInfo* currentLocale() {
  const char* value = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      value = v;
      break;
    }
  }
  std::string loc = value ? value : "";
  // The language is everything before the first '_', '.' or '@', lower-cased.
  std::string lang = LowerCase(loc.substr(0, loc.find_first_of("_.@")));
  std::string country;
  size_t us = loc.find('_');
  // The country is at most two characters after the '_', upper-cased.
  if (us != std::string::npos) country = UpperCase(loc.substr(us + 1, 2));
  // An unset locale, "C" or "POSIX" counts as English, which with no country lands on the ENU row.
  if (lang.empty() || lang == "c" || lang == "posix") lang = "en";
  for (const auto& l : kLocales)
    if (lang == l.lang && (!*l.country || country == l.country)) return &l;
  return nullptr;
}

std::string resolveEscapes(std::string_view s) {
  std::string r = StringReplace(s, "\\n", "\r\n", true, true);
  return StringReplace(r, "\\s", " ", true, true);
}

// Writes each leading and trailing blank as \s so INI keys and values keep them: "  ab " becomes
// \s\sab\s. For a text of blanks only, all of them count as leading and trail stays 0.
std::string escapeOuterBlanks(std::string_view s) {
  size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  size_t trail = 0;
  while (trail < s.size() - lead && s[s.size() - 1 - trail] == ' ') ++trail;
  std::string r;
  for (size_t i = 0; i < lead; ++i) r += "\\s";
  r.append(s.substr(lead, s.size() - lead - trail));
  for (size_t i = 0; i < trail; ++i) r += "\\s";
  return r;
}

// A language name names a file in lang/; anything that could leave that folder is refused.
bool safeLanguageName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
         name != "..";
}

std::string langFile(const std::string& name) {
  return GetProgramFolder() + kLangFolder + name + ".ini";
}

}  // namespace

// Both locale functions fall back to the United States English values when the locale is not in
// the table.
std::string LocaleLanguageAbbreviation() {
  const LocaleInfo* l = currentLocale();
  return l ? l->abbrev : "ENU";
}

std::string LocaleLanguageName() {
  const LocaleInfo* l = currentLocale();
  return l ? l->name : "English (United States)";
}

void InitLanguage(std::string_view nameIn) {
  auto& s = state();
  std::lock_guard g(s.mutex);
  // Later calls are ignored until FreeLanguage clears the flag, even when the first call loaded
  // nothing.
  if (s.initialized) return;
  s.initialized = true;
  std::string name(nameIn);
  // English loads neither a language file nor the collector.
  if (name == "English") return;
  if (name == "Default") name.clear();
  // A ListLanguages entry such as "DEU | Deutsch" is cut to "DEU".
  if (size_t bar = name.find(" | "); bar != std::string::npos) name.resize(bar);
  std::string abbrev = LocaleLanguageAbbreviation();
  // A name that is empty, unsafe or without a file falls back to the locale's file; if that is
  // missing too, no language is loaded.
  if (!name.empty() && safeLanguageName(name) && FileExists(langFile(name))) {
    s.language = std::make_unique<TMemIniFile>(langFile(name));
    s.languageName = name;
  } else {
    // Logged for any non-empty name, including one refused as unsafe.
    if (!name.empty()) Log("Translate: language file not found " + langFile(name));
    if (FileExists(langFile(abbrev))) {
      s.language = std::make_unique<TMemIniFile>(langFile(abbrev));
      s.languageName = abbrev;
    }
  }
  // The collector is opened only when translate.txt already exists; nothing here creates it.
  std::string collector = GetProgramFolder() + kTranslateTxt;
  if (FileExists(collector)) {
    s.collector = std::make_unique<TMemIniFile>(collector);
    s.collector->WriteString(kCurrentSection, "languagename", LocaleLanguageName());
    s.collector->WriteString(kCurrentSection, "shortlanguagename", abbrev);
  }
}

std::string Translate(std::string_view text, int group, int item, int index) {
  auto& s = state();
  std::lock_guard g(s.mutex);
  // Empty texts and the no-language case skip the cache, the lookup and the collector.
  if (text.empty() || !s.language) return resolveEscapes(text);
  std::string section = std::to_string(group) + "-" + std::to_string(item);
  std::string indexText = std::to_string(index);
  // The pair, e.g. ("900-1-0", "Delete a.txt?"), lets one id hold several texts.
  auto cacheKey = std::make_pair(section + "-" + indexText, std::string(text));
  if (auto it = s.cache.find(cacheKey); it != s.cache.end()) return it->second;

  // Lookups and the collector use the escaped form, so "  Indented" is sought in [magic] as
  // \s\sIndented.
  std::string escaped = escapeOuterBlanks(text);
  // The numbered entry, e.g. [1500-3040] 0=, wins over [magic].
  std::string found = s.language->ReadString(section, indexText, "");
  if (found.empty()) found = s.language->ReadString(kMagicSection, escaped, "");
  std::string result = found.empty() ? escaped : found;
  // Only texts with no entry in either section reach the collector, with CR LF written back as \n.
  if (found.empty() && s.collector)
    s.collector->WriteString(section, indexText, StringReplace(escaped, "\r\n", "\\n"));
  // Ids replace the result only when it equals the escaped designed text, so translated texts
  // still show.
  if (s.showIds && result == escaped) result = section + ">" + indexText;
  // Escapes inside a found translation are resolved too, so Zeile\neins comes out with CR LF.
  result = resolveEscapes(result);
  s.cache.emplace(std::move(cacheKey), result);
  return result;
}

// Resets all state except showIds; the collector is written before it is dropped, and a write
// failure is only logged.
void FreeLanguage() {
  auto& s = state();
  std::lock_guard g(s.mutex);
  s.language.reset();
  s.languageName.clear();
  if (s.collector) {
    try {
      s.collector->UpdateFile();
    } catch (const std::exception& e) {
      Log(std::string("Translate: can't write translate.txt ") + e.what());
    }
    s.collector.reset();
  }
  s.languages.reset();
  s.cache.clear();
  s.initialized = false;
}

void ListLanguages(std::vector<std::string>& strings) {
  auto& s = state();
  std::lock_guard g(s.mutex);
  if (!s.languages) {
    std::vector<std::string> list{"Default", "English"};
    std::string folder = GetProgramFolder() + kLangFolder;
    for (const std::string& f : ListFolder(folder, "*.ini", ListKind::Files)) {
      TMemIniFile ini(folder + f);
      list.push_back(f.substr(0, f.size() - 4) + " | " +
                     ini.ReadString(kLanguageSection, "languagename", ""));
    }
    s.languages = std::move(list);
  }
  strings = *s.languages;
}

void ShowTranslationIds() {
  auto& s = state();
  std::lock_guard g(s.mutex);
  s.showIds = true;
}

std::string GetLanguageName() {
  auto& s = state();
  std::lock_guard g(s.mutex);
  return s.languageName;
}

}  // namespace vel
