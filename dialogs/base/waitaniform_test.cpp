/*
 * Tests the wait animation: which clicks count as a stop, that Clicked() passes the animation's
 * queued input while dropping other windows' input until the animation stops, its centring and
 * first step, and a screenshot of the stopped window.
 */
#include "dialogs/base/waitaniform.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "controls/testsupport/guitestmain.h"

namespace vel {
namespace {

TEST(WaitAnimation, OnlyTheStopAreaStopsTheCommand) {
  // Points on each bound (x 44 and 116, y 46 and 69) do not count, (45, 47) is the first corner
  // inside, and a right press inside does not count either.
  struct Case {
    QPoint pos;
    Qt::MouseButton button;
    bool clicked;
  } cases[] = {
      {{80, 57}, Qt::LeftButton, true},   {{45, 47}, Qt::LeftButton, true},
      {{44, 57}, Qt::LeftButton, false},  {{116, 57}, Qt::LeftButton, false},
      {{80, 46}, Qt::LeftButton, false},  {{80, 69}, Qt::LeftButton, false},
      {{200, 30}, Qt::LeftButton, false}, {{80, 57}, Qt::RightButton, false},
  };
  for (const auto& c : cases) {
    // A new animation for each case, because the click flag is never cleared.
    TWaitAnimation animation;
    ASSERT_TRUE(animation.isVisible());
    QTest::mouseClick(&animation, c.button, {}, c.pos);
    EXPECT_EQ(animation.Clicked(), c.clicked) << c.pos.x() << "," << c.pos.y();
  }
}

TEST(WaitAnimation, ClickedLetsTheAnimationsInputThroughAndHoldsBackOthers) {
  QPushButton other("other command");
  other.show();
  QSignalSpy otherClicks(&other, &QPushButton::clicked);
  TWaitAnimation animation;
  const QPoint stop(80, 57);
  const QPoint center = other.rect().center();
  // Input queued while the command runs arrives during Clicked().
  for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // Posted rather than sent, so both events wait in the queue until Clicked() processes them.
    QCoreApplication::postEvent(&other, new QMouseEvent(type, center, other.mapToGlobal(center),
                                                        Qt::LeftButton, Qt::LeftButton, {}));
  }
  // The filter drops press and release, so the button never registers a click.
  EXPECT_FALSE(animation.Clicked());
  EXPECT_EQ(otherClicks.count(), 0);
  QCoreApplication::postEvent(
      &animation, new QMouseEvent(QEvent::MouseButtonPress, stop, animation.mapToGlobal(stop),
                                  Qt::LeftButton, Qt::LeftButton, {}));
  // The animation's own press passes the filter and lands inside the stop area.
  EXPECT_TRUE(animation.Clicked());
  // Once the command is over, other windows take input again.
  animation.Stop();
  EXPECT_FALSE(animation.isVisible());
  // The filter lived only during Clicked(), so after Stop this click reaches the button.
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_EQ(otherClicks.count(), 1);
}

TEST(WaitAnimation, CentredOnTheScreen) {
  TWaitAnimation animation;
  const QRect screen = animation.screen()->geometry();
  EXPECT_EQ(animation.x(), screen.x() + (screen.width() - animation.width()) / 2);
  EXPECT_EQ(animation.y(), screen.y() + (screen.height() - animation.height()) / 2);
  EXPECT_EQ(animation.Step(), 1);
  // The bar ends at 40 + 14 * 20 = 320, so the window must be at least that wide.
  EXPECT_GE(animation.width(), 40 + 14 * 20) << "the full bar fits the picture";
}

VEL_SCREENSHOT(dialogs_waitanimation) {
  auto animation = std::make_unique<TWaitAnimation>();
  animation->Stop();
  return animation;
}

}  // namespace
}  // namespace vel
