// Thread base class with Delphi's TThread life cycle: created suspended, the first Resume
// starts it, Terminate sets a flag that Execute polls, plus a bounded join.
//
// Ownership: the creator owns the object and joins it. A derived class must stop its
// thread (StopAndJoin) in its own destructor, because Execute is virtual; the base
// destructor only repeats that as a safety net. Execute runs on the new thread; an
// exception escaping it is logged as "<name>.Execute Exception <what>".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vel {

// Priority levels as Delphi names them (ThreadPriorityName gives the texts).
enum class TThreadPriority { Idle = 0, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

class TThreadBase {
 public:
  explicit TThreadBase(std::string name);
  virtual ~TThreadBase();
  TThreadBase(const TThreadBase&) = delete;
  TThreadBase& operator=(const TThreadBase&) = delete;

  // The first call starts the thread; later calls do nothing (nothing ever suspends it).
  void Resume();
  // Sets the terminate flag and wakes a WaitFor in progress.
  void Terminate();
  bool Terminated() const { return m_terminated.load(); }
  bool Started() const { return m_started.load(); }
  // True once Execute has returned (or the thread was never started and is not going to).
  bool Finished() const { return m_finished.load(); }
  // Waits at most timeoutMs of real time for Execute to return; joins then. True when ended
  // (also when never started).
  bool join(int64_t timeoutMs);
  // Terminate, then join without bound.
  void StopAndJoin();
  // Applied when the thread starts (or at once when running); levels above Normal are
  // treated as Normal, as raising needs privileges.
  void SetPriority(TThreadPriority p);
  const std::string& name() const { return m_name; }

 protected:
  virtual void Execute() = 0;
  // Sleeps up to ms (by the clock service) or until Terminate; returns Terminated().
  bool WaitFor(int64_t ms);
  // The same in real time whatever clock is installed: for pacing that is no program logic
  // (the log writer's batching), so that a fake clock is not moved by it.
  bool WaitForRealTime(int64_t ms);

 private:
  void run();
  void applyPriority();

  const std::string m_name;
  std::atomic<bool> m_terminated{false};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_finished{false};
  std::atomic<int> m_priority{static_cast<int>(TThreadPriority::Normal)};
  std::atomic<int> m_tid{0};
  std::mutex m_mutex;             // pairs with m_cv; the flags it waits on are atomic
  std::condition_variable m_cv;  // signalled on Terminate and when Execute returns
  std::mutex m_joinMutex;        // guards m_thread
  std::thread m_thread;
};

}  // namespace vel
