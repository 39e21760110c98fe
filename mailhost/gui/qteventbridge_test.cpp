/*
 * Tests that a QtEventBridge lets the host's EventLoop run inside Qt's loops. Host timers and
 * cross-thread posts run during a modal dialog's exec(). Posts queued before the bridge existed
 * still run in order, and a host task can spin a nested QEventLoop and see later posts run. A task
 * that throws leaves the following ones to run. Each test ends by posting a quit, with a
 * five-second Qt timer as a bound.
 */
#include "mailhost/gui/qteventbridge.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "mailhost/app/eventloop.h"
#include "mailhost/app/hostclock.h"

using namespace mailhost;

namespace {

// The clock is declared before the loop so it is constructed first; members are built in
// declaration order, and the loop takes a reference to it.
struct Loop {
  SystemClock clock;
  EventLoop loop{clock};
};

}  // namespace

TEST(QtEventBridge, HostEventsAndTimersRunInsideAModalDialog) {
  Loop l;
  QtEventBridge bridge(l.loop);
  int ticks = 0;
  bool posted = false;
  QDialog dialog;
  // A host timer started before the dialog, a task posted from another thread while it is
  // open: both run inside the dialog's own loop, and the task closes it.
  l.loop.startTimer(5, [&] { ++ticks; });
  QTimer::singleShot(40, [&] {
    std::thread([&] {
      l.loop.post([&] {
        posted = true;
        dialog.done(QDialog::Accepted);
      });
    }).join();
  });
  QTimer::singleShot(5000, &dialog, &QDialog::reject);  // a bound, should it hang
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(posted);
  EXPECT_GE(ticks, 2) << "the add-in's timer keeps running while a dialog is open";
}

TEST(QtEventBridge, PostsMadeBeforeTheBridgeAndNestedLoopsRun) {
  Loop l;
  std::vector<std::string> order;
  l.loop.post([&] { order.push_back("early"); });
  QtEventBridge bridge(l.loop);
  l.loop.post([&] {
    order.push_back("outer");
    QEventLoop nested;
    l.loop.post([&] {
      order.push_back("inner");
      nested.quit();
    });
    QTimer::singleShot(5000, &nested, &QEventLoop::quit);
    nested.exec();
    order.push_back("outer done");
  });
  QEventLoop outer;
  l.loop.post([&] { outer.quit(); });
  QTimer::singleShot(5000, &outer, &QEventLoop::quit);
  outer.exec();
  // "inner" before "outer done" shows the second post ran while the outer task was still blocked
  // in nested.exec().
  EXPECT_EQ(order, (std::vector<std::string>{"early", "outer", "inner", "outer done"}));
}

TEST(QtEventBridge, AFailingHostTaskDoesNotStopTheOthers) {
  Loop l;
  QtEventBridge bridge(l.loop);
  bool after = false;
  l.loop.post([] { throw std::runtime_error("broken task"); });
  l.loop.post([&] { after = true; });
  QEventLoop wait;
  l.loop.post([&] { wait.quit(); });
  QTimer::singleShot(5000, &wait, &QEventLoop::quit);
  wait.exec();
  EXPECT_TRUE(after);
}
