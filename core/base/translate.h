// UI translation: every text the user sees goes through Translate with its designed
// (English) text and its ids (group = form id, item, index). Language files are
// lang/<name>.ini of the program folder; lang/translate.txt, when it exists, collects the
// texts that have no translation. Thread-safe (meant for the UI thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel {

// Loads the language once until FreeLanguage: "English" loads nothing; "" or "Default"
// means the locale's language; "name | display name" is cut to the file name.
void InitLanguage(std::string_view name);
// The text to show; "\n" becomes CR LF and "\s" a blank in every result.
std::string Translate(std::string_view text, int group, int item, int index = 0);
// Frees the language, writes the collected texts to lang/translate.txt, clears the caches.
void FreeLanguage();
// "Default", "English", then "<file> | <languagename>" per lang/*.ini (built once).
void ListLanguages(std::vector<std::string>& strings);
// From now on untranslated texts show "<group>-<item>><index>".
void ShowTranslationIds();
// Name of the loaded language file without ".ini"; "" when none.
std::string GetLanguageName();

// The locale's three-letter language abbreviation (DEU, ENU, ...) and full language name,
// from LC_ALL, LC_MESSAGES or LANG.
std::string LocaleLanguageAbbreviation();
std::string LocaleLanguageName();

}  // namespace vel
