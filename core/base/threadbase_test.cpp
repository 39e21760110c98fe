/*
 * Small derived threads test start on the first Resume, waking by Terminate, a bounded join on a
 * thread that ignores Terminate, an exception that ends only its own thread, WaitFor paced by a
 * fake clock, and the priority names. Each derived class stops its thread in its own destructor,
 * because Execute is virtual.
 */
#include "core/base/threadbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/loggingTS.h"

namespace vel {
namespace {

class CountingThread : public TThreadBase {
 public:
  CountingThread() : TThreadBase("CountingThread") {}
  ~CountingThread() override { StopAndJoin(); }
  std::atomic<int> loops{0};

 protected:
  void Execute() override {
    while (!Terminated()) {
      ++loops;
      // This 10-second wait ends early only through Terminate.
      WaitFor(10000);
    }
  }
};

TEST(ThreadBase, CreatedSuspendedStartedByFirstResume) {
  CountingThread t;
  EXPECT_FALSE(t.Started());
  EXPECT_TRUE(t.join(0));  // never started: nothing to wait for
  EXPECT_EQ(t.loops.load(), 0);
  t.Resume();
  t.Resume();  // later calls do nothing
  EXPECT_TRUE(t.Started());
  // Terminate wakes the long wait at once.
  while (t.loops.load() == 0) std::this_thread::yield();
  t.Terminate();
  EXPECT_TRUE(t.join(5000));
  EXPECT_TRUE(t.Finished());
  // Exactly one loop: Terminate ends the first wait, and the loop condition then fails.
  EXPECT_EQ(t.loops.load(), 1);
}

class BlockedThread : public TThreadBase {
 public:
  BlockedThread() : TThreadBase("BlockedThread") {}
  ~BlockedThread() override {
    // release must be set before StopAndJoin, because Execute ignores Terminate and the join would
    // otherwise never return.
    release = true;
    StopAndJoin();
  }
  std::atomic<bool> release{false};

 protected:
  void Execute() override {
    while (!release) std::this_thread::yield();  // ignores Terminate on purpose
  }
};

TEST(ThreadBase, JoinIsBounded) {
  BlockedThread t;
  t.Resume();
  t.Terminate();
  // Execute ignores Terminate, so the 20 ms join times out and returns false.
  EXPECT_FALSE(t.join(20));
  t.release = true;
  EXPECT_TRUE(t.join(5000));
}

class ThrowingThread : public TThreadBase {
 public:
  ThrowingThread() : TThreadBase("ThrowingThread") {}
  ~ThrowingThread() override { StopAndJoin(); }

 protected:
  void Execute() override { throw std::runtime_error("boom"); }
};

TEST(ThreadBase, ExceptionInExecuteEndsTheThreadOnly) {
  ThrowingThread t;
  t.Resume();
  EXPECT_TRUE(t.join(5000));
  EXPECT_TRUE(t.Finished());
}

TEST(ThreadBase, WaitForCountsFakeTime) {
  FakeClock fake;
  ScopedClock use(fake);
  struct Sleeper : TThreadBase {
    Sleeper() : TThreadBase("Sleeper") {}
    ~Sleeper() override { StopAndJoin(); }
    void Execute() override {
      for (int i = 0; i < 3; ++i) WaitFor(2000);
    }
  } t;
  int64_t start = clock().monotonicMs();
  t.Resume();
  ASSERT_TRUE(t.join(5000));
  // Three WaitFor(2000) calls must add exactly 6000 ms of fake time.
  EXPECT_EQ(clock().monotonicMs() - start, 6000);
}

TEST(ThreadBase, PriorityNames) {
  const char* names[] = {"Idle",   "Lowest",  "Lower", "Normal",
                         "Higher", "Highest", "TimeCritical"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ThreadPriorityName(i), names[i]);
  // Levels outside 0 to 6, here 7 and -1, give "ERROR".
  EXPECT_EQ(ThreadPriorityName(7), "ERROR");
  EXPECT_EQ(ThreadPriorityName(-1), "ERROR");
}

}  // namespace
}  // namespace vel
