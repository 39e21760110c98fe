// The configuration a first start gives a new user: the settings dialog's defaults for every
// key it writes (the key table of userinikeys.h) with the values of this table on top. The values were
// chosen with the accuracy bench (bench/accuracy_bench.cpp). The readers' own defaults for a
// missing key stay as the key table has them.
#pragma once

#include <vector>

#include "pipeline/userinikeys.h"

namespace vel {

class TMemIniFile;

// A key with the value a configuration writes for it (the text the ini file holds).
struct TIniSetting {
  const TUserIniKey* Key;
  const char* Value;
};

// What a first start writes besides the settings dialog's defaults, in table order.
const std::vector<TIniSetting>& FirstStartSettings();

// Writes every key the settings dialog writes, with its default, then Settings (what a first
// start's user.ini holds).
void WriteConfiguration(TMemIniFile& Ini, const std::vector<TIniSetting>& Settings);

}  // namespace vel
