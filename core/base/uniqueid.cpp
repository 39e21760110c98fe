#include "core/base/uniqueid.h"

#include <cmath>

#include "core/base/clock.h"

namespace vel {

namespace {
constexpr const char* kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
// Base 35: the alphabet's last character "z" is never used, as in the ids made so far.
constexpr uint64_t kBase = 35;

void appendDigits(std::string& out, uint64_t v) {
  while (v != 0) {
    out += kDigits[v % kBase];
    v /= kBase;
  }
}
}  // namespace

std::string MakeUniqueID(uint64_t counter) {
  double hundredths = (Now() - 30000.0) * 8640000.0;
  int64_t v = std::llround(hundredths);
  if (v < 0) v = -v;
  std::string id;
  appendDigits(id, static_cast<uint64_t>(v));
  appendDigits(id, counter);
  return id;
}

std::string AppendIDCounter(std::string_view prefix, uint64_t n) {
  std::string r(prefix);
  appendDigits(r, n);
  return r;
}

}  // namespace vel
