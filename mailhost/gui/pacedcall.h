// A call made in a later turn of the event loop when asked for, at most once per interval:
// the first ask after a quiet spell runs in the next turn, asks coming while a call is due
// are folded into it. What a window shows of a stream of changes (mail arriving at hundreds
// a second) is redrawn a few times a second instead of once per change. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace mailhost {

class PacedCall final : public QObject {
 public:
  // How often the windows refresh what a stream of changes touches, at most.
  static constexpr int kRefreshMs = 50;

  PacedCall(std::function<void()> call, int intervalMs, QObject* parent);

  void request();
  // A call is due (asked for and not made yet).
  bool pending() const { return m_timer.isActive(); }
  // A due call made now.
  void flush();

 private:
  void run();

  const std::function<void()> m_call;
  const int m_intervalMs;
  QTimer m_timer;
  QElapsedTimer m_last;  // since the last call
};

}  // namespace mailhost
