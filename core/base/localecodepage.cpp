#include "core/base/localecodepage.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/base/ansitext.h"

namespace vel {
namespace {

struct LanguagePage {
  std::string_view language;  // ISO 639 code, lower case
  int codePage;
};

// The platform's assignment for the languages that have a code page other than 1252, in their
// usual script (the script variants are decided in scriptPage).
constexpr LanguagePage kLanguagePages[] = {
    // Central European
    {"cs", 1250},
    {"sk", 1250},
    {"pl", 1250},
    {"hu", 1250},
    {"sl", 1250},
    {"hr", 1250},
    {"bs", 1250},
    {"ro", 1250},
    {"sq", 1250},
    {"tk", 1250},
    // Cyrillic
    {"ru", 1251},
    {"uk", 1251},
    {"be", 1251},
    {"bg", 1251},
    {"mk", 1251},
    {"sr", 1251},
    {"kk", 1251},
    {"ky", 1251},
    {"tt", 1251},
    {"ba", 1251},
    {"mn", 1251},
    {"tg", 1251},
    {"sah", 1251},
    // Greek
    {"el", 1253},
    // Turkish and the Turkic languages written in Latin letters
    {"tr", 1254},
    {"az", 1254},
    {"uz", 1254},
    // Hebrew
    {"he", 1255},
    {"iw", 1255},
    // Arabic script
    {"ar", 1256},
    {"fa", 1256},
    {"ur", 1256},
    {"prs", 1256},
    {"ug", 1256},
    {"sd", 1256},
    {"ckb", 1256},
    // Baltic
    {"et", 1257},
    {"lv", 1257},
    {"lt", 1257},
    // Vietnamese, Thai
    {"vi", 1258},
    {"th", 874},
};

// Languages written in more than one script take the code page of the script the locale
// names (a modifier "@latin" / "@cyrillic", or the territory where that decides it).
int scriptPage(std::string_view language, std::string_view territory, std::string_view modifier,
               int page) {
  const bool latin = modifier == "latin";
  const bool cyrillic = modifier == "cyrillic";
  if (language == "sr") return latin || territory == "me" ? 1250 : 1251;
  if (language == "bs" && cyrillic) return 1251;
  if ((language == "az" || language == "uz") && cyrillic) return 1251;
  return page;
}

}  // namespace

int CodePageOfLocale(std::string_view locale) {
  std::string_view modifier;
  if (const auto at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  if (const auto dot = locale.find('.'); dot != std::string_view::npos)
    locale = locale.substr(0, dot);
  std::string_view territory;
  if (const auto bar = locale.find_first_of("_-"); bar != std::string_view::npos) {
    territory = locale.substr(bar + 1);
    locale = locale.substr(0, bar);
  }
  const std::string language = LowerCase(locale);
  const auto* hit = std::find_if(std::begin(kLanguagePages), std::end(kLanguagePages),
                                 [&](const LanguagePage& p) { return p.language == language; });
  if (hit == std::end(kLanguagePages)) return 1252;
  return scriptPage(language, LowerCase(territory), LowerCase(modifier), hit->codePage);
}

int CodePageOfEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return CodePageOfLocale(value);
  }
  return CodePageOfLocale("");
}

}  // namespace vel
