// Fuzzes the record reader of filter.dat: any bytes load what they can without crashing, and
// what was loaded writes and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "bench/fuzz/rules_fuzz_common.h"
#include "core/base/atomicfile.h"
#include "core/engines/filterlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = fuzzscratch::folder() + "in.dat";
  const std::string out1 = fuzzscratch::folder() + "out1.dat";
  const std::string out2 = fuzzscratch::folder() + "out2.dat";
  rulesfuzz::writeFile(in, data, size);

  rulesfuzz::FixedProcessor p;
  p.Filters.loadfromfile(in, true, true, vel::kMergeAppendAll);
  p.Filters.savetofile(out1);
  vel::TFilterlist again;
  again.loadfromfile(out1, true, true, vel::kMergeAppendAll);
  if (again.Count() != p.Filters.Count()) std::abort();
  again.savetofile(out2);
  if (vel::ReadWholeFile(out1) != vel::ReadWholeFile(out2)) std::abort();

  rulesfuzz::evaluate(p);
  return 0;
}
