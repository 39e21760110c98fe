#pragma once
// CPU seconds of the whole process so far (every thread, user and system): what the benches
// measure work by on a busy machine.

#include <time.h>

namespace bench {

inline double processCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace bench
