/*
 * clock() reads an atomic pointer that starts at a SystemClock; ScopedClock swaps in another clock
 * for its lifetime and then restores the previous one. FakeClock moves only through sleep, set,
 * advanceMs or a waitFor whose predicate stays false.
 */
#include "core/base/clock.h"

#include <thread>

namespace vel {

namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_clock{&g_systemClock};
}  // namespace

TDateTime SystemClock::now() const {
  auto t = std::chrono::system_clock::now().time_since_epoch();
  double secs = std::chrono::duration<double>(t).count();
  return UnixToDateTime(secs);
}

int64_t SystemClock::monotonicMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::sleep(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          int64_t ms, const std::function<bool()>& pred) {
  // A negative wait becomes 0.
  return cv.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), pred);
}

FakeClock::FakeClock(TDateTime start) : m_now(start) {}

TDateTime FakeClock::now() const {
  std::lock_guard g(m_mutex);
  return m_now;
}

int64_t FakeClock::monotonicMs() const {
  std::lock_guard g(m_mutex);
  return m_tick;
}

void FakeClock::sleep(int64_t ms) {
  advanceMs(ms);
  std::this_thread::yield();
}

bool FakeClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        int64_t ms, const std::function<bool()>& pred) {
  // The predicate is tried around a 1 ms real wait; only if it still fails does fake time jump by
  // the whole ms, and the result is the predicate after the jump.
  if (pred()) return true;
  // Let other threads run for a moment, then count the whole wait as passed.
  cv.wait_for(lock, std::chrono::milliseconds(1), pred);
  if (pred()) return true;
  advanceMs(ms);
  return pred();
}

void FakeClock::set(TDateTime dt) {
  std::lock_guard g(m_mutex);
  m_now = dt;
}

void FakeClock::advanceMs(int64_t ms) {
  if (ms <= 0) return;
  std::lock_guard g(m_mutex);
  m_tick += ms;
  // m_now counts days: advancing 3600000 ms adds 1/24.
  m_now += ms / 86400000.0;
}

Clock& clock() { return *g_clock.load(); }

ScopedClock::ScopedClock(Clock& c) : m_previous(g_clock.exchange(&c)) {}
ScopedClock::~ScopedClock() { g_clock.store(m_previous); }

TDateTime Now() { return clock().now(); }

}  // namespace vel
