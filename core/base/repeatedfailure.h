// A failure that may come back many times a second (a full disk under a file written in a
// loop): its line is written the first time, again when the cause changes, and at most once a
// minute while it stays the same. Not thread-safe: its owner's lock guards it.
#pragma once

#include <cstdint>
#include <string>

namespace vel {

class TRepeatedFailure {
 public:
  static constexpr int64_t kRepeatMs = 60000;

  // True when a failure with this cause is to be logged now (on the clock service's
  // monotonic tick).
  bool Due(const std::string& Cause);
  // The failure is over: the next one is logged at once.
  void Clear() { m_cause.clear(); }

 private:
  std::string m_cause;  // of the last failure logged; empty when none
  int64_t m_loggedAtMs = 0;
};

}  // namespace vel
