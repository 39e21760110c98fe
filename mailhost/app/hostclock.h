// The host's clock: wall time for the store and a monotonic tick for timers. Tests inject a
// fake one.
#pragma once

#include <cstdint>

namespace mailhost {

class HostClock {
 public:
  virtual ~HostClock() = default;
  // 100-ns units since 1601-01-01 UTC.
  virtual std::int64_t nowFileTime() = 0;
  // Monotonic milliseconds.
  virtual std::uint64_t tickMs() = 0;
};

class SystemClock final : public HostClock {
 public:
  std::int64_t nowFileTime() override;
  std::uint64_t tickMs() override;
};

// Time moves only when the test says so.
class FakeClock final : public HostClock {
 public:
  explicit FakeClock(std::int64_t startFileTime = 133500000000000000LL) : m_now(startFileTime) {}
  std::int64_t nowFileTime() override { return m_now + static_cast<std::int64_t>(m_tick) * 10000; }
  std::uint64_t tickMs() override { return m_tick; }
  void advance(std::uint64_t ms) { m_tick += ms; }

 private:
  std::int64_t m_now;
  std::uint64_t m_tick = 0;
};

}  // namespace mailhost
