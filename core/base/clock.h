// The one clock service: wall time as TDateTime, a monotonic millisecond tick and sleep.
// Code asks clock() for the current clock; tests install a FakeClock with ScopedClock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/base/datetime.h"

namespace vel {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time now.
  virtual TDateTime now() const = 0;
  // Milliseconds of a monotonic tick (start unspecified).
  virtual int64_t monotonicMs() const = 0;
  virtual void sleep(int64_t ms) = 0;
  // Waits on cv (lock held by the caller) until pred() or ms have passed; returns pred().
  // The fake clock counts the wait as passed time and returns without blocking long.
  virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       int64_t ms, const std::function<bool()>& pred) = 0;
};

class SystemClock final : public Clock {
 public:
  TDateTime now() const override;
  int64_t monotonicMs() const override;
  void sleep(int64_t ms) override;
  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t ms,
               const std::function<bool()>& pred) override;
};

// A clock for tests: time moves only by set/advance, and by sleep and waitFor, which
// advance it by the asked time at once (every waiting thread moves the one shared time, so
// a test that needs fixed time keeps background threads from waiting). Thread-safe.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TDateTime start = EncodeDateTime(2024, 1, 15, 12, 0, 0, 0));
  TDateTime now() const override;
  int64_t monotonicMs() const override;
  void sleep(int64_t ms) override;
  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t ms,
               const std::function<bool()>& pred) override;

  void set(TDateTime dt);
  void advanceMs(int64_t ms);

 private:
  mutable std::mutex m_mutex;
  // guarded by m_mutex
  TDateTime m_now;
  int64_t m_tick = 1000000;
};

// The clock in use (the system clock unless a test installed another).
Clock& clock();

// Installs a clock for the lifetime of this object (tests only; not nested across threads).
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* m_previous;
};

// Shorthand for clock().now().
TDateTime Now();

}  // namespace vel
