// For tests only: a clock whose monotonic tick moves on by a fixed step each time it is read,
// so that code bounded by wall time reaches its bound after a known number of reads, at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/clock.h"

namespace vel::test {

class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(int64_t stepMs) : m_stepMs(stepMs) {}
  TDateTime now() const override { return EncodeDateTime(2026, 3, 7, 9, 5, 3, 0); }
  int64_t monotonicMs() const override { return m_tick.fetch_add(m_stepMs) + m_stepMs; }
  void sleep(int64_t) override {}
  bool waitFor(std::unique_lock<std::mutex>&, std::condition_variable&, int64_t,
               const std::function<bool()>& pred) override {
    return pred();
  }
  // How often the tick was read.
  int64_t reads() const { return m_tick.load() / m_stepMs; }

 private:
  const int64_t m_stepMs;
  mutable std::atomic<int64_t> m_tick{0};
};

}  // namespace vel::test
