// Runs the host's EventLoop inside Qt's: a post from any thread (or a new host timer) wakes
// Qt, which then runs the queued host tasks and the due host timers on the UI thread. Works
// in every Qt event loop of that thread, nested ones (modal dialogs) included, so events and
// the add-in's timer keep flowing while a dialog is open.
//
// Create and destroy on the UI thread (the loop's); one bridge per loop.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>

namespace mailhost {

class EventLoop;

class QtEventBridge final : public QObject {
  Q_OBJECT

 public:
  explicit QtEventBridge(EventLoop& loop, QObject* parent = nullptr);
  ~QtEventBridge() override;
  QtEventBridge(const QtEventBridge&) = delete;
  QtEventBridge& operator=(const QtEventBridge&) = delete;

  // Runs what is due now (also what Qt has not yet woken us for).
  void runNow();

 protected:
  bool event(QEvent* e) override;

 private:
  // What the loop's wakeup reaches from other threads; cleared when the bridge goes.
  struct Target {
    std::mutex mutex;
    QtEventBridge* bridge = nullptr;  // guarded by mutex
    std::atomic<bool> posted{false};
  };

  EventLoop& m_loop;
  QTimer m_timer;  // the next host timer
  const std::shared_ptr<Target> m_target;
};

}  // namespace mailhost
