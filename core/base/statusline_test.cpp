#include "core/base/statusline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/clock.h"

namespace vel {
namespace {

struct RecordingPainter : TCaptionPainter {
  std::vector<std::string> painted;
  void PaintCaption(const std::string& Text) override { painted.push_back(Text); }
};

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearStatus(); }
  void TearDown() override { ClearStatus(); }
  // One timer tick: paint, then one second passes.
  void tick(TCaptionPainter* p) {
    PaintCaptionStatus(p);
    fake.advanceMs(1000);
  }
  FakeClock fake;
  ScopedClock scoped{fake};
  RecordingPainter painter;
};

TEST_F(StatusLineTest, PostingQueuesByTable) {
  struct Case {
    const char* name;
    std::vector<std::string> posts;
    std::vector<std::string> queued;
  };
  const std::vector<Case> cases = {
      {"same text twice in a row is queued once", {"A", "A"}, {"A"}},
      {"A B A queues three", {"A", "B", "A"}, {"A", "B", "A"}},
      {"comparison is exact", {"a", "A"}, {"a", "A"}},
  };
  for (const auto& c : cases) {
    ClearStatus();
    for (const auto& t : c.posts) PostStatus(t);
    EXPECT_EQ(StatusTexts(), c.queued) << c.name;
    EXPECT_EQ(StatusCount(), static_cast<int>(c.queued.size())) << c.name;
  }
}

TEST_F(StatusLineTest, SixteenthTextDropsTheOldest) {
  for (int i = 0; i < 16; ++i) PostStatus("t" + std::to_string(i));
  auto texts = StatusTexts();
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts.front(), "t1");
  EXPECT_EQ(texts.back(), "t15");
}

TEST_F(StatusLineTest, ClearLeavesOnlyTheNewText) {
  PostStatus("A");
  PostStatus("B");
  PostStatus("Processing, 3 queued", true);
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"Processing, 3 queued"});
  // Clear with the same text as the last one still leaves exactly that text.
  PostStatus("Processing, 3 queued", true);
  EXPECT_EQ(StatusCount(), 1);
}

TEST_F(StatusLineTest, SingleTextShowsAbout15SecondsThenCaptionClears) {
  PostStatus("Wake up ");
  for (int i = 0; i < 16; ++i) tick(&painter);  // painted at t=0..15 s
  EXPECT_EQ(StatusCount(), 1) << "still shown at 15 s";
  tick(&painter);  // 16 s: older than 15 s, replaced by the empty text
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{""});
  tick(&painter);  // the empty text clears the caption and leaves the queue
  EXPECT_EQ(StatusCount(), 0);
  ASSERT_GE(painter.painted.size(), 2u);
  EXPECT_EQ(painter.painted[painter.painted.size() - 2], "Wake up ");
  EXPECT_EQ(painter.painted.back(), "");
  tick(&painter);  // nothing queued: nothing painted
  EXPECT_EQ(painter.painted.back(), "");
  EXPECT_EQ(painter.painted.size(), 18u);
}

TEST_F(StatusLineTest, WaitingTextsStayOneTickEach) {
  PostStatus("A");
  PostStatus("B");
  PostStatus("C");
  tick(&painter);  // A first painted
  tick(&painter);  // A shown again, older than 500 ms: dropped
  tick(&painter);  // B first painted
  tick(&painter);  // B dropped
  tick(&painter);  // C first painted; now the only one
  EXPECT_EQ(painter.painted, (std::vector<std::string>{"A", "A", "B", "B", "C"}));
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"C"});
}

TEST_F(StatusLineTest, FixedStatusWinsAndQueueDoesNotAge) {
  PostStatus("A");
  PostStatus("B");
  SetFixedStatus("Blast database update...");
  for (int i = 0; i < 30; ++i) tick(&painter);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(painter.painted.back(), "Blast database update...");
  SetFixedStatus("");
  tick(&painter);
  EXPECT_EQ(painter.painted.back(), "A");
}

TEST_F(StatusLineTest, NoMainWindowStillAgesTheQueue) {
  PostStatus("A");
  PostStatus("B");
  tick(nullptr);
  tick(nullptr);
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"B"});
}

struct PostingPainter : TCaptionPainter {
  void PaintCaption(const std::string& Text) override {
    if (!Text.empty()) PostStatus("painted " + Text);
  }
};

TEST_F(StatusLineTest, PainterMayPostWithoutDeadlock) {
  PostStatus("A");
  PostingPainter p;
  PaintCaptionStatus(&p);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"A", "painted A"}));
}

}  // namespace
}  // namespace vel
