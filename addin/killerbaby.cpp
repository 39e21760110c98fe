/*
 * Runs the watchdog in its own thread: after the first pass, each kStepMs wait ends the loop when
 * WaitFor returns true, Terminated() or a passed deadline also end it, and the terminator then
 * always gets exit code 0.
 */
#include "addin/killerbaby.h"

#include "core/base/clock.h"

namespace vel {

TKillerbaby::TKillerbaby(TTerminator Terminator)
    : TThreadBase("TKillerbaby"), m_terminator(std::move(Terminator)) {
  Resume();
}

TKillerbaby::~TKillerbaby() { StopAndJoin(); }

void TKillerbaby::Execute() {
  const int64_t deadline = clock().monotonicMs() + kDeadlineMs;
  bool first = true;  // the first wait returns at once
  for (;;) {
    if (!first && WaitFor(kStepMs)) break;
    first = false;
    if (Terminated()) break;
    if (clock().monotonicMs() > deadline) break;
  }
  if (m_terminator) m_terminator(0);
}

}  // namespace vel
