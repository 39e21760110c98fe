/*
 * Limits repeated failure lines by cause, timed on the clock service's monotonic milliseconds.
 */
#include "core/base/repeatedfailure.h"

#include "core/base/clock.h"

namespace vel {

bool TRepeatedFailure::Due(const std::string& Cause) {
  const int64_t now = clock().monotonicMs();
  if (!m_cause.empty() && Cause == m_cause && now - m_loggedAtMs < kRepeatMs) return false;
  // An empty cause is stored as a space so that it still counts as logged.
  m_cause = Cause.empty() ? " " : Cause;
  m_loggedAtMs = now;
  return true;
}

}  // namespace vel
