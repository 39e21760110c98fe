// What the spam information window shows of one mail item, apart from its widgets: the
// rule id of a reason, the program's user properties, selected MAPI properties, the BLAST
// rating as the worker rates, and the edits of the blocked-country list and the picks.
// Texts are 8-bit, in the code page in use, as the host gives them. Pure functions but for
// the item reads; GUI thread (the item's host lock serialises the reads).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mailhost {
class OutlookItem;
}

namespace vel {

class TMemIniFile;

// One row of a key/value list.
using TSpamInfoRow = std::pair<std::string, std::string>;

// The phrase before the first rule id in a reason.
constexpr const char* kSpamDueToFilter = "Spam due to Filter ";

// The first rule id in the reason text (the 4 characters after the phrase and one blank);
// empty when the phrase is missing.
std::string FilterIDOf(const std::string& Reason);

// The item's user properties named "velmorant-..." (case-sensitive), values as text with
// each CR LF made a blank.
std::vector<TSpamInfoRow> VelmorantFields(mailhost::OutlookItem& Item);

// The value of a user property as text; empty when missing.
std::string UserPropertyText(mailhost::OutlookItem& Item, const std::string& Name);

// The selected MAPI properties that can be read, in table order (long in decimal, string
// trimmed, boolean TrueText/FalseText), then "PR_MAFODE" and one row per recipient. The
// caller brackets the reads with MAPI initialisation.
std::vector<TSpamInfoRow> ReadMapiPropertyRows(mailhost::OutlookItem& Item,
                                               const std::string& TrueText,
                                               const std::string& FalseText);

// The address in a picked value: what stands between the first "<" and the next ">"
// when there is a "<", else the value.
std::string PickedAddress(const std::string& Value);

// Adds Address to Into after removing it from both lists.
void AddPick(std::vector<std::string>& Into, std::vector<std::string>& Other,
             const std::string& Address);

// [geoip] blocked after blocking or unblocking the country of a geolocation value
// ("DE Germany"); unchanged when the value names no country code.
std::string ChangeBlockedCountries(const std::string& Blocked, const std::string& Value,
                                   bool Block);

// The worker's BLAST settings ([tsalb] inspecttoken, learnonlytextpart, grahamspam).
struct TSpamInfoBlastSettings {
  int32_t MaxWords = 15;
  bool LearnOnlyTextPart = true;
  double GrahamSpam = 0.9;
};
TSpamInfoBlastSettings ReadSpamInfoBlastSettings(const TMemIniFile& Ini);

// The BLAST page: the slide bar's position (-100 spam .. 100 good), the level line and the
// deciding words with their values (spam words negative).
struct TSpamInfoBlastRating {
  int Position = 0;
  long double Probability = 0;
  long double Rating = 0;
  std::string Level;
  std::vector<TSpamInfoRow> Words;
};

// Rates Headers and Body (the worker's BLAST body text) against the database file.
TSpamInfoBlastRating RateForSpamInfo(const std::string& DatabaseFile, const std::string& Headers,
                                     const std::string& Body,
                                     const TSpamInfoBlastSettings& Settings);

// The level line of a rating.
std::string BlastLevelText(long double Rating, long double Probability, double GrahamSpam);

}  // namespace vel
