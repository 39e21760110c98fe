// TKillerbaby: the watchdog that ends the host process 10 seconds after the add-in has shut
// down (a host that hangs while closing is ended anyway). A request to terminate the thread
// only shortens the wait: the process is ended in any case.
//
// Ownership: whoever starts it keeps it and joins it (its destructor does); the terminator is
// injected, so tests are never ended by it. It touches no shared data.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/threadbase.h"

namespace vel {

class TKillerbaby final : public TThreadBase {
 public:
  using TTerminator = std::function<void(int ExitCode)>;
  static constexpr int64_t kDeadlineMs = 10000;
  static constexpr int64_t kStepMs = 100;

  // Starts at once (not suspended).
  explicit TKillerbaby(TTerminator Terminator);
  ~TKillerbaby() override;

 protected:
  void Execute() override;

 private:
  const TTerminator m_terminator;
};

}  // namespace vel
