// Which 8-bit code page a user's locale gives, as the platform assigns an ANSI code page to
// each locale: Cyrillic languages 1251, Central European 1250, Greek 1253, Turkic Latin 1254,
// Hebrew 1255, Arabic script 1256, Baltic 1257, Vietnamese 1258, Thai 874; every other
// language, and those whose platform code page is double-byte (Japanese, Chinese, Korean),
// 1252. Thread-safe; CodePageOfEnvironment reads the environment.
#pragma once

#include <string_view>

namespace vel {

// The code page of a POSIX locale name, language[_territory][.codeset][@modifier]
// ("ru_RU.UTF-8", "sr_RS@latin", "uz_UZ.UTF-8@cyrillic"); 1252 for "C", "POSIX", the empty
// name and any language not assigned another.
int CodePageOfLocale(std::string_view locale);

// The code page of the user's locale: of the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty (read as such, whether or not that locale is installed).
int CodePageOfEnvironment();

}  // namespace vel
