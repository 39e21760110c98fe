#include "core/base/uniqueid.h"

#include <gtest/gtest.h>

#include <set>

#include "core/base/clock.h"

namespace vel {
namespace {

TEST(UniqueId, CounterDigits) {
  struct Case {
    uint64_t n;
    const char* suffix;
  };
  const Case cases[] = {{0, ""}, {1, "1"}, {34, "y"}, {35, "01"}, {36, "11"}, {71, "12"}};
  for (const auto& c : cases) EXPECT_EQ(AppendIDCounter("p", c.n), std::string("p") + c.suffix);
}

TEST(UniqueId, CountersNeverCollide) {
  // Base 35 for digit and division alike: 36 and 71 gave the same id before.
  std::set<std::string> seen;
  for (uint64_t n = 0; n < 50000; ++n) EXPECT_TRUE(seen.insert(AppendIDCounter("", n)).second) << n;
  for (const auto& id : seen) EXPECT_EQ(id.find('z'), std::string::npos);
}

TEST(UniqueId, TimeBasedId) {
  FakeClock fake(30000.0 + 1.0 / 8640000.0);  // one hundredth after the epoch
  ScopedClock use(fake);
  EXPECT_EQ(MakeUniqueID(0), "1");
  EXPECT_EQ(MakeUniqueID(0), MakeUniqueID(0));  // same hundredth, same id
  EXPECT_EQ(MakeUniqueID(36), "111");
  fake.set(30000.0 - 35.0 / 8640000.0);  // before the epoch: made positive
  EXPECT_EQ(MakeUniqueID(0), "01");
  fake.set(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0));
  std::string a = MakeUniqueID(0);
  fake.advanceMs(10);
  EXPECT_NE(MakeUniqueID(0), a);
}

}  // namespace
}  // namespace vel
