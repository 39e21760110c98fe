/*
 * Checks two things. The data-version update empties lsf only when upgrading from version 1, and
 * keeps lsf and files beside it. TKillerbaby calls its callback exactly once: with code 0 once its
 * deadline has passed on a fake clock, and also after Terminate on the real clock.
 */
#include "addin/dataversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "addin/addintestutil.h"
#include "addin/killerbaby.h"

namespace fs = std::filesystem;
using vel::test::writeFile;

TEST(DataVersionUpdate, OnlyVersionOneEmptiesLsf) {
  struct Case {
    int from;
    bool emptied;
  };
  // Versions 0, 2 and 3 bracket the single version that acts; the new version passed stays 2
  // throughout.
  for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE(c.from);
    vel::test::AddinEnvironment env;
    writeFile(env.data("lsf/food/a.txt"), "a");
    writeFile(env.data("lsf/rotten/deep/b.txt"), "b");
    writeFile(env.data("lsf/blast.dat"), "c");
    // Lies outside lsf, so it must survive every case.
    writeFile(env.data("lists.wbd"), "keep");
    vel::DataVersionUpdate(c.from, 2);
    EXPECT_TRUE(fs::exists(env.data("lsf")));
    EXPECT_EQ(fs::is_empty(env.data("lsf")), c.emptied);
    EXPECT_TRUE(fs::exists(env.data("lists.wbd")));
    if (c.emptied) {
      EXPECT_EQ(env.countLog("VerUpdate 1->2 start"), 1);
      EXPECT_EQ(env.countLog("VerUpdate 1->2 done"), 1);
    }
  }
}

TEST(Killerbaby, EndsTheProcessAfterTenSeconds) {
  vel::FakeClock fake;
  vel::ScopedClock scope(fake);
  std::atomic<int> calls{0};
  std::atomic<int> code{-1};
  const int64_t start = fake.monotonicMs();
  vel::TKillerbaby dog([&](int c) {
    code = c;
    ++calls;
  });
  ASSERT_TRUE(dog.join(10000));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(code.load(), 0);
  // The fake clock must have moved at least the deadline forward, so the callback did not fire
  // early.
  EXPECT_GE(fake.monotonicMs() - start, vel::TKillerbaby::kDeadlineMs);
}

TEST(Killerbaby, TerminateOnlyShortensTheWait) {
  vel::SystemClock real;
  vel::ScopedClock scope(real);
  std::atomic<int> calls{0};
  {
    vel::TKillerbaby dog([&](int) { ++calls; });
    // Terminate still leads to exactly one callback call.
    dog.Terminate();
    ASSERT_TRUE(dog.join(5000));
  }
  EXPECT_EQ(calls.load(), 1);
}
