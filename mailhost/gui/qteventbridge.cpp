/*
 * Connects the host EventLoop to Qt. The loop's wakeup, callable from any thread, posts one custom
 * event, and the bridge's event handler runs the queued host work on the UI thread. The wakeup
 * holds only a weak pointer to a shared Target whose bridge pointer the destructor clears under
 * the mutex, so a late wakeup posts nothing. The posted flag folds many wakeups into one event.
 * runNow clears that flag before running, reposts if work remains, and arms a single-shot QTimer
 * for the next host timer.
 */
#include "mailhost/gui/qteventbridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdio>
#include <exception>

#include "mailhost/app/eventloop.h"

namespace mailhost {
namespace {

// One event type registered for the process, used only to trigger runNow.
const QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kMaxFailuresPerRun = 1000;

}  // namespace

QtEventBridge::QtEventBridge(EventLoop& loop, QObject* parent)
    : QObject(parent), m_loop(loop), m_target(std::make_shared<Target>()) {
  m_target->bridge = this;
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &QtEventBridge::runNow);
  std::weak_ptr<Target> weak = m_target;
  m_loop.setWakeup([weak] {
    auto t = weak.lock();
    // exchange returns the old value, so only the first wakeup since the last run posts an event.
    if (!t || t->posted.exchange(true)) return;
    std::lock_guard lock(t->mutex);
    // The mutex keeps the destructor from clearing bridge between this check and the post.
    if (t->bridge) QCoreApplication::postEvent(t->bridge, new QEvent(kRunEvent));
  });
  // What was posted before the bridge existed.
  m_target->posted = true;
  // Set first so that a wakeup arriving now does not post a second event.
  QCoreApplication::postEvent(this, new QEvent(kRunEvent));
}

QtEventBridge::~QtEventBridge() {
  m_loop.setWakeup(nullptr);
  std::lock_guard lock(m_target->mutex);
  m_target->bridge = nullptr;
}

bool QtEventBridge::event(QEvent* e) {
  if (e->type() != kRunEvent) return QObject::event(e);
  runNow();
  return true;
}

void QtEventBridge::runNow() {
  // Cleared before running, so a post made during the run gets an event of its own.
  m_target->posted = false;
  // A failing host task must neither take Qt's loop down nor hold up the tasks behind it (it
  // has left the queue when it throws).
  for (int failures = 0; failures < kMaxFailuresPerRun; ++failures) {
    try {
      m_loop.processEvents();
      break;
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "mailhost: a host event failed: %s\n", ex.what());
    }
  }
  // Anything still queued gets one more event rather than being run here, which gives Qt's own
  // events a turn.
  if (m_loop.pending() > 0 && !m_target->posted.exchange(true))
    QCoreApplication::postEvent(this, new QEvent(kRunEvent));
  const std::int64_t next = m_loop.msToNextTimer();
  if (next < 0)
    m_timer.stop();
  else
    m_timer.start(static_cast<int>(std::min<std::int64_t>(next, 24 * 3600 * 1000)));
}

}  // namespace mailhost
