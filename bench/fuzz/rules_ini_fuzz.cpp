// Fuzzes the INI rule form and the clipboard form: any text loads what it can, and a rule
// read from the clipboard form survives its own round trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/fuzz/rules_fuzz_common.h"
#include "core/base/inifiles.h"
#include "core/engines/filterclipboard.h"
#include "core/engines/filterlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  vel::TMemIniFile ini;
  ini.SetText(text);
  rulesfuzz::FixedProcessor p;
  p.Filters.LoadFromIniStream(ini, true, true, vel::kMergeAppendAll);
  rulesfuzz::evaluate(p);

  if (auto rule = vel::FilterFromClipboardText(text)) {
    const std::string once = vel::FilterToClipboardText(*rule);
    // A rule with every field empty writes no keys, so no section: nothing to paste.
    if (once.empty()) return 0;
    auto back = vel::FilterFromClipboardText(once);
    if (!back || vel::FilterToClipboardText(*back) != once) std::abort();
  }
  return 0;
}
