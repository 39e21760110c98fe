/*
 * Tests PacedCall's folding of asks and its interval, turning the Qt event loop by hand.
 */
#include "mailhost/gui/pacedcall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

using namespace mailhost;

namespace {

// With an hour-long interval, a second call in these tests can only come from flush.
constexpr int kLong = 60 * 60 * 1000;  // no call waits this long in a test

void runUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

TEST(PacedCall, AsksBeforeTheCallAreFoldedIntoOneInALaterTurn) {
  int calls = 0;
  PacedCall paced([&] { ++calls; }, kLong, nullptr);
  paced.request();
  paced.request();
  EXPECT_EQ(calls, 0) << "never at once";
  EXPECT_TRUE(paced.pending());
  runUntil([&] { return calls > 0; });
  // One more pass, so that a second call, had one been scheduled, would have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(paced.pending());
}

TEST(PacedCall, AnAskRightAfterACallWaitsForTheIntervalOrAFlush) {
  int calls = 0;
  PacedCall paced([&] { ++calls; }, kLong, nullptr);
  paced.request();
  runUntil([&] { return calls == 1; });
  paced.request();
  // A few turns without waiting are far shorter than the interval.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1) << "the interval has not passed";
  EXPECT_TRUE(paced.pending());
  paced.flush();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(paced.pending());
  paced.flush();
  EXPECT_EQ(calls, 2) << "nothing due, nothing called";
}
