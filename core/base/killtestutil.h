// Tests of what a crash leaves on disk (test programs only): a helper program is started on
// a folder, killed with SIGKILL at chosen moments while it writes, and started again.
// Header-only.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/folders.h"

extern char** environ;

namespace vel::test {

// A started child process, killed (SIGKILL) and reaped at the end of the object at the
// latest.
class KilledChild {
 public:
  explicit KilledChild(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) m_pid = 0;
  }
  ~KilledChild() { kill(); }
  KilledChild(const KilledChild&) = delete;
  KilledChild& operator=(const KilledChild&) = delete;

  bool started() const { return m_pid > 0; }
  // Polls until ready() or the child has ended or timeoutMs have passed; true when ready.
  bool waitUntil(const std::function<bool()>& ready, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      if (m_pid <= 0 || ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = 0;
        return ready();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // SIGKILL now (a crash: no handler, no flush) and reap.
  void kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

 private:
  pid_t m_pid = 0;
};

// In a child program: its data folder is DATA_ROOT/velmorant ol/ for DATA_ROOT, its first
// argument, which is returned (empty when it is missing).
inline std::string useChildDataRoot(int argc, char** argv) {
  if (argc < 2) return {};
  ::setenv("XDG_DATA_HOME", argv[1], 1);
  ResetFolderCaches();
  CreateDataFolders();
  return argv[1];
}

// Delays after which the rounds of a kill test kill their child: each round then meets the
// writer at another point of its work.
inline const std::vector<int>& killDelaysMs() {
  static const std::vector<int> delays = {0, 1, 3, 7, 12, 20, 33, 50};
  return delays;
}

}  // namespace vel::test
