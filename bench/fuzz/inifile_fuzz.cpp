// Any bytes parse as ini text, and writing the result out and reading it back is stable.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/inifiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vel::TMemIniFile ini;
  ini.SetText(std::string(reinterpret_cast<const char*>(data), size));
  std::string once = ini.GetText();
  vel::TMemIniFile again;
  again.SetText(once);
  if (again.GetText() != once) std::abort();
  for (const auto& s : ini.ReadSections()) (void)ini.ReadSectionValues(s);
  return 0;
}
