// Fuzzes the text import of rule files (include lines point into the fuzzer's own folder).
#include <cstdint>

#include "bench/fuzz/rules_fuzz_common.h"
#include "core/engines/filterlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = fuzzscratch::folder() + "rules.txt";
  rulesfuzz::writeFile(in, data, size);
  rulesfuzz::FixedProcessor p;
  p.Filters.ImportFromFile(in, static_cast<int32_t>(size % 3));
  rulesfuzz::evaluate(p);
  p.Filters.ExportToFile(fuzzscratch::folder() + "export.txt");
  return 0;
}
