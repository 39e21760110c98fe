// The host's UI loop: a queue of tasks that any thread may post and only the UI thread runs,
// plus repeating timers on the host clock.
//
// Thread-safe: post from anywhere; processEvents / runUntil on the UI thread only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "mailhost/app/hostclock.h"

namespace mailhost {

class EventLoop {
 public:
  explicit EventLoop(HostClock& clock);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The calling thread becomes the UI thread (the constructing thread is the default).
  void bindToCurrentThread();
  bool isUiThread() const;

  void post(std::function<void()> task);
  // Runs the task at once when called on the UI thread, else posts it.
  void runOnUiThread(std::function<void()> task);
  // Called (from any thread) after a post or a new timer, so an outer loop (Qt's) can
  // schedule processEvents. Called without the loop's lock held.
  void setWakeup(std::function<void()> wakeup);

  std::uint32_t startTimer(int intervalMs, std::function<void()> callback);
  void stopTimer(std::uint32_t id);

  // Runs the queued tasks (also those they post) and the due timers; returns how many ran.
  int processEvents();
  // Waits for work on the real clock, up to timeoutMs, then processes it (program mode).
  int waitAndProcess(int timeoutMs);
  // Milliseconds until the next timer is due (-1 when none).
  std::int64_t msToNextTimer();
  std::size_t pending();

 private:
  struct Timer {
    int interval;
    std::uint64_t due;
    std::function<void()> callback;
  };

  HostClock& m_clock;
  std::thread::id m_uiThread;
  std::mutex m_mutex;  // guards everything below
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  std::map<std::uint32_t, Timer> m_timers;
  std::uint32_t m_nextTimer = 1;
  std::function<void()> m_wakeup;
};

}  // namespace mailhost
