/*
 * Names lists set members in bit order, e.g. bits 0 and 10 give "HitIsSpam IgnoreCase";
 * LogFilterResult logs only when enabled.
 */
#include "core/engines/filterflags.h"

#include "core/base/loggingTS.h"

namespace vel {

std::string TFilterFlags::names() const {
  std::string result;
  for (int i = 0; i < kFilterFlagCount; ++i) {
    if (!contains(static_cast<TFilterFlag>(i))) continue;
    if (!result.empty()) result += ' ';
    result += kFilterFlagNames[i];
  }
  return result;
}

void LogFilterResult(bool Enabled, const std::string& Prefix, TFilterFlags Set) {
  if (!Enabled) return;
  Log(Prefix + Set.names());
}

}  // namespace vel
