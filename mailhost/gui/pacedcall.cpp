/*
 * request starts the single-shot timer unless a call is already due, waiting only for what remains
 * of the interval since the last run. flush makes a due call at once, and run restarts the elapsed
 * clock before calling.
 */
#include "mailhost/gui/pacedcall.h"

#include <algorithm>

namespace mailhost {

PacedCall::PacedCall(std::function<void()> call, int intervalMs, QObject* parent)
    : QObject(parent), m_call(std::move(call)), m_intervalMs(intervalMs) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &PacedCall::run);
}

void PacedCall::request() {
  if (m_timer.isActive()) return;
  // Before the first run, since equals the interval, so the delay is 0 and the call comes in the
  // next turn. With a 50 ms interval and 20 ms since the last call, it waits 30 ms.
  const qint64 since = m_last.isValid() ? m_last.elapsed() : m_intervalMs;
  m_timer.start(static_cast<int>(std::max<qint64>(0, m_intervalMs - since)));
}

void PacedCall::flush() {
  if (!m_timer.isActive()) return;
  m_timer.stop();
  run();
}

void PacedCall::run() {
  m_last.start();
  m_call();
}

}  // namespace mailhost
