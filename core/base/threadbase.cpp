/*
 * Resume starts run on a new std::thread; run calls Execute, logs any exception that escapes it
 * and sets m_finished. Terminate and the end of run both notify the one condition variable that
 * join and the WaitFor variants wait on, and m_joinMutex guards the std::thread object itself.
 */
#include "core/base/threadbase.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>

#include "core/base/clock.h"
#include "core/base/loggingTS.h"

namespace vel {

TThreadBase::TThreadBase(std::string name) : m_name(std::move(name)) {}

TThreadBase::~TThreadBase() { StopAndJoin(); }

void TThreadBase::Resume() {
  std::lock_guard g(m_joinMutex);
  // The exchange lets only the first Resume create the thread, even when several calls race.
  if (m_started.exchange(true)) return;
  m_thread = std::thread([this] { run(); });
}

void TThreadBase::Terminate() {
  {
    std::lock_guard g(m_mutex);
    m_terminated = true;
  }
  m_cv.notify_all();
}

void TThreadBase::run() {
  // The kernel thread id lets setpriority change this thread alone.
  m_tid = static_cast<int>(::syscall(SYS_gettid));
  applyPriority();
  try {
    Execute();
  } catch (const std::exception& e) {
    Log(m_name + ".Execute Exception " + e.what());
  } catch (...) {
    Log(m_name + ".Execute Exception");
  }
  {
    std::lock_guard g(m_mutex);
    m_finished = true;
  }
  m_cv.notify_all();
}

bool TThreadBase::join(int64_t timeoutMs) {
  // A thread that was never started has nothing to wait for.
  if (!m_started) return true;
  {
    std::unique_lock l(m_mutex);
    if (!m_cv.wait_for(l, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                       [this] { return m_finished.load(); }))
      return false;
  }
  std::lock_guard g(m_joinMutex);
  // A thread cannot join itself, so joining is skipped in that case; the result is still true,
  // because Execute has already finished.
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
  return true;
}

void TThreadBase::StopAndJoin() {
  Terminate();
  std::lock_guard g(m_joinMutex);
  if (m_thread.joinable()) {
    // When this is called on the thread itself, for example from a destructor run inside Execute,
    // the thread detaches, because joining itself would throw.
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }
}

void TThreadBase::SetPriority(TThreadPriority p) {
  m_priority = static_cast<int>(p);
  // Before the thread starts m_tid is 0, and run applies the stored priority when it begins.
  if (m_tid) applyPriority();
}

void TThreadBase::applyPriority() {
  // Nice values for Idle through TimeCritical, so Lower gives 5; every level from Normal up gives
  // 0, because raising priority needs privileges.
  static const int kNice[] = {19, 10, 5, 0, 0, 0, 0};
  int p = m_priority.load();
  if (p < 0 || p > 6) return;
  // Linux keeps a nice value per thread; failing to change it is harmless.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid.load()), kNice[p]);
}

bool TThreadBase::WaitFor(int64_t ms) {
  std::unique_lock l(m_mutex);
  return clock().waitFor(l, m_cv, ms, [this] { return m_terminated.load(); });
}

bool TThreadBase::WaitForRealTime(int64_t ms) {
  std::unique_lock l(m_mutex);
  return m_cv.wait_for(l, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                       [this] { return m_terminated.load(); });
}

}  // namespace vel
