#include "pipeline/firststart.h"

#include "core/base/inifiles.h"

namespace vel {

const std::vector<TIniSetting>& FirstStartSettings() {
  using namespace userini;
  // clang-format off
  static const std::vector<TIniSetting> settings = {
      // The switches a first start ticks: the filter, the subject tag, the spam folder.
      {&UsermainEnabled, "1"},
      {&UsermainMarkSubject, "1"},
      {&UsermainMoveToFolder, "1"},
      // The detectors it switches on.
      {&DnsblEnabled, "1"},
      {&WhitelistEnabled, "1"},
      {&BlacklistEnabled, "1"},
      {&SearchexpreEnabled, "1"},
      {&TsalbEnabled, "1"},
      {&MsgsecureEnabled, "1"},
      {&MsgsecureOnlySpam, "1"},
      // Rule points and the other detectors' points decide together: a score of -5 or
      // less makes spam, so it takes two strong signs (no sign alone is worth more than 3);
      // signs of wanted mail only offset them.
      {&ScoringEnabled, "1"},
      {&ScoringNegative, "-5"},
      // BLAST judges once it has learned this many spam and good messages. It reads the
      // text alone (HTML code makes every newsletter look like spam to a young database),
      // rates by its 15 strongest words and calls spam only when it is all but sure.
      {&TsalbMinAmount, "300"},
      {&TsalbLearnOnlyTextPart, "1"},
      {&TsalbInspectToken, "15"},
      {&TsalbGrahamSpam, "0.9999"},
  };
  // clang-format on
  return settings;
}

void WriteConfiguration(TMemIniFile& Ini, const std::vector<TIniSetting>& Settings) {
  for (const TUserIniKey* key : DialogIniKeys())
    Ini.WriteString(key->Section, key->Ident, KeyDefault(*key, TIniReader::Dialog));
  for (const TIniSetting& s : Settings) Ini.WriteString(s.Key->Section, s.Key->Ident, s.Value);
}

}  // namespace vel
