// Helpers of the spam actions: statistics keys, the spam-folder path, the subject tag and
// the RTF wrapper of a secured HTML body. Pure functions; the actions themselves are
// members of TCheckMessageItem (spamactions.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/datetime.h"

namespace vel {

class TMemIniFile;

// Statistics sections and keys (the monthly statistics file; the settings dialog and the
// statistics merge read them).
constexpr const char* kStatMessages = "Messages";
constexpr const char* kStatDetectors = "Detectors";
constexpr const char* kStatScoring = "Scoring";
constexpr const char* kStatDnsblHits = "Dnsbl-hits";
constexpr const char* kStatLanguageHits = "Language-hits";
constexpr const char* kStatFromDomains = "From-domains";
constexpr const char* kStatSpamByDay = "SpamByDay";
constexpr const char* kStatSpamByWeekday = "SpamByWeekday";
constexpr const char* kStatSpamFromAccount = "Spam from Account";

// Ending of a stored copy of a spam message in the orgmsgs folder.
constexpr const char* kStoredCopyEnding = ".-m-s-g-";

// Adds 1 to a decimal key (0 when missing).
void IncStatistic(TMemIniFile& Ini, std::string_view Section, std::string_view Key);

// "Points from " + a + " to " + (a + 99), a = Score / 100 rounded down, times 100.
std::string ScoreRangeKey(int32_t Score);

// Flags of WideStringReplace.
constexpr int rfReplaceAll = 1;
constexpr int rfIgnoreCase = 2;
std::string WideStringReplace(std::string_view Text, std::string_view Old, std::string_view New,
                              int Flags);

// N with a leading "0" below 10.
std::string TwoDigits(int N);
// ISO 8601 week number (1..53) of a date.
int IsoWeekNumber(TDateTime Date);
// English full weekday name of a date.
std::string WeekdayName(TDateTime Date);

// The spam folder path for target folder T, distribution D (0 none, 1 daily, 2 weekly,
// 3 monthly), separator type (0 tree, 1 list, else none) and, when IncludeProfile, the
// profile name. Empty for an unknown distribution.
std::string MoveFolderPath(const std::string& Target, int32_t Distribution, int32_t DistriType,
                           bool IncludeProfile, const std::string& Profile, TDateTime Now);

// The RTF wrapper of an HTML body, with "\", "{" and "}" escaped.
std::string HtmlInRtf(std::string_view Html);

// The blocklist name of a hit: the text before the first "+", or all of it.
std::string BlocklistName(std::string_view HitDNSBLs);

}  // namespace vel
