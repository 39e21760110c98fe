/*
 * Runs a mutex-guarded task queue and a map of repeating timers for one UI thread. post and
 * startTimer may be called from any thread, and both invoke the outer wakeup callback after
 * releasing the lock. Only post also notifies the condition variable that waitAndProcess blocks
 * on. processEvents drains the queue, fires the due timers, then repeats if any timer fired, so
 * work posted by timer callbacks runs in the same call.
 */
#include "mailhost/app/eventloop.h"

#include <chrono>
#include <vector>

namespace mailhost {

// The constructing thread is the UI thread until bindToCurrentThread is called.
EventLoop::EventLoop(HostClock& clock) : m_clock(clock), m_uiThread(std::this_thread::get_id()) {}

void EventLoop::bindToCurrentThread() {
  std::lock_guard lock(m_mutex);
  m_uiThread = std::this_thread::get_id();
}

bool EventLoop::isUiThread() const {
  return std::this_thread::get_id() == m_uiThread;
}

void EventLoop::post(std::function<void()> task) {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    // The callback is copied under the lock and called after it, so it may call back into the loop
    // without deadlocking.
    wakeup = m_wakeup;
  }
  m_wake.notify_all();
  if (wakeup) wakeup();
}

void EventLoop::runOnUiThread(std::function<void()> task) {
  if (isUiThread())
    task();
  else
    post(std::move(task));
}

void EventLoop::setWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(m_mutex);
  m_wakeup = std::move(wakeup);
}

std::uint32_t EventLoop::startTimer(int intervalMs, std::function<void()> callback) {
  std::uint32_t id = 0;
  std::function<void()> wakeup;
  {
    std::lock_guard lock(m_mutex);
    id = m_nextTimer++;
    // A zero or negative interval becomes 1 ms, so the first due time is always at least one tick
    // ahead.
    int interval = intervalMs > 0 ? intervalMs : 1;
    m_timers[id] = Timer{interval, m_clock.tickMs() + static_cast<std::uint64_t>(interval),
                         std::move(callback)};
    wakeup = m_wakeup;
  }
  if (wakeup) wakeup();
  return id;
}

void EventLoop::stopTimer(std::uint32_t id) {
  std::lock_guard lock(m_mutex);
  m_timers.erase(id);
}

int EventLoop::processEvents() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_mutex);
      if (m_tasks.empty()) break;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Runs without the lock, so the task may post more tasks, and they join this same drain.
    task();
    ++ran;
  }
  // Due timers: each fires once per call, in id order; a timer stopped by another's callback
  // does not fire.
  std::vector<std::uint32_t> due;
  {
    // Due ids are collected first, and each is looked up again before it fires, since an earlier
    // callback may stop timers.
    std::lock_guard lock(m_mutex);
    std::uint64_t now = m_clock.tickMs();
    for (auto& [id, t] : m_timers)
      if (t.due <= now) due.push_back(id);
  }
  for (std::uint32_t id : due) {
    std::function<void()> cb;
    {
      std::lock_guard lock(m_mutex);
      auto it = m_timers.find(id);
      if (it == m_timers.end()) continue;
      std::uint64_t now = m_clock.tickMs();
      // The next due time counts from the firing moment, not from the old due time, so a late
      // timer fires once rather than catching up. For example, with interval 100 and due 1000,
      // firing at 1250 sets the next due time to 1350.
      it->second.due = now + static_cast<std::uint64_t>(it->second.interval);
      cb = it->second.callback;
    }
    // cb is a copy, so a callback may stop its own timer.
    cb();
    ++ran;
  }
  // Runs tasks posted by the callbacks, and stops at the first pass in which no timer fires.
  if (!due.empty()) ran += processEvents();
  return ran;
}

std::int64_t EventLoop::msToNextTimer() {
  std::lock_guard lock(m_mutex);
  if (m_timers.empty()) return -1;
  std::uint64_t now = m_clock.tickMs();
  std::uint64_t best = UINT64_MAX;
  for (auto& [id, t] : m_timers) best = std::min(best, t.due);
  // Overdue timers give 0; for example, an earliest due of 1500 at now 1200 gives 300.
  return best <= now ? 0 : static_cast<std::int64_t>(best - now);
}

std::size_t EventLoop::pending() {
  std::lock_guard lock(m_mutex);
  return m_tasks.size();
}

// Waits the shorter of timeoutMs and the next timer's delay. A timer already due (0) or queued
// tasks skip the wait, and a post ends it early, but a new timer does not.
int EventLoop::waitAndProcess(int timeoutMs) {
  std::int64_t next = msToNextTimer();
  std::int64_t wait = timeoutMs;
  if (next >= 0 && next < wait) wait = next;
  {
    std::unique_lock lock(m_mutex);
    if (m_tasks.empty() && wait > 0)
      m_wake.wait_for(lock, std::chrono::milliseconds(wait), [&] { return !m_tasks.empty(); });
  }
  return processEvents();
}

}  // namespace mailhost
