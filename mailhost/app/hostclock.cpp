/*
 * Reads the real clocks: wall time from system_clock for the store, and timer ticks from
 * steady_clock, which never runs backwards.
 */
#include "mailhost/app/hostclock.h"

#include <chrono>

namespace mailhost {

std::int64_t SystemClock::nowFileTime() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give 100-ns units, and the constant moves their origin to the 1601
  // epoch that HostClock promises.
  return 116444736000000000LL +
         std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

std::uint64_t SystemClock::tickMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace mailhost
