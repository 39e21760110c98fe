/*
 * GoogleTest cases that drive TSlideBar through its writers and through synthetic Qt mouse and key
 * events, checking geometry, steps, ticks, input, orientation, flash colour and errors. Each test
 * builds its own bar; most show it before resizing so resize events arrive and orientation follows
 * the shape. spaminess sets up the shared horizontal -100..100 bar with a 13 x 13 diamond thumb,
 * position 0, frequency 25 and steps 10 and 20.
 */
#include "controls/SlideBar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace vel {
namespace {

// The spam information window's bar: -100..100, horizontal.
void spaminess(TSlideBar& bar) {
  bar.show();  // a hidden widget hears of its size only when shown
  bar.resize(200, 20);
  bar.setMin(-100);
  bar.setMax(100);
  bar.setPosition(0);
  bar.setFrequency(25);
  bar.setStepLine(10);
  bar.setStepPage(20);
  bar.setThickness(3);
  bar.setThumbStyle(tsDiamond2);
}

// Each case checks both directions: the thumb's edge for a position (thumbRect) and the value at a
// point (valueAt), which use different spans, as the W' and H' notes show.
TEST(SlideBar, ValueAndPositionBothWays) {
  struct Case {
    int w, h, min, max, pos;
    int thumbAlong;  // left (horizontal) or top (vertical) of the thumb
    QPoint point;    // a point along the bar
    int valueAtPoint;
  } cases[] = {
      // Horizontal 200 x 20, thumb 13 wide: scale (200 - 13) / 200.
      {200, 20, -100, 100, 0, 94, QPoint(0, 10), -100},
      {200, 20, -100, 100, 100, 187, QPoint(194, 10), 100},  // W' = 200 - 13 / 2
      {200, 20, -100, 100, 100, 187, QPoint(193, 10), 99},
      {200, 20, -100, 100, -100, 0, QPoint(97, 10), 0},
      // Vertical 15 x 100: the maximum at the top.
      {13, 113, 0, 100, 100, 0, QPoint(6, 0), 100},
      {13, 113, 0, 100, 0, 100, QPoint(6, 107), 0},  // H' = 113 - 13 / 2
      {13, 113, 0, 100, 0, 100, QPoint(6, 106), 1},
      // Max = Min: no range, the thumb at the start, every point the one value.
      {200, 20, 5, 5, 5, 0, QPoint(150, 10), 5},
      {13, 113, 5, 5, 5, 100, QPoint(6, 3), 5},
  };
  for (const Case& c : cases) {
    TSlideBar bar;
    bar.setThumbStyle(tsDiamond2);  // 13 x 13, any orientation
    bar.show();
    // The shape decides orientation: 13 x 113 is vertical, 200 x 20 horizontal.
    bar.resize(c.w, c.h);
    bar.setMin(c.min);
    bar.setMax(c.max);
    bar.setPosition(c.pos);
    const QRect t = bar.thumbRect();
    EXPECT_EQ(bar.Orientation() == orHorizontal ? t.left() : t.top(), c.thumbAlong)
        << c.w << "x" << c.h << " pos " << c.pos;
    EXPECT_EQ(bar.valueAt(c.point), c.valueAtPoint)
        << c.w << "x" << c.h << " at " << c.point.x() << "," << c.point.y();
  }
}

TEST(SlideBar, TinyBarsStayInsideAndDoNotDivideByZero) {
  // Every size here is smaller than the thumb in at least one direction, so scale's room goes to 0
  // and the clamps in thumbRect must hold the thumb at the origin.
  for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 40), QSize(40, 3), QSize(5, 5)}) {
    TSlideBar bar;
    bar.show();
    bar.resize(size);
    bar.setMin(0);
    bar.setMax(0);
    bar.setPosition(0);
    const QString what = QString("%1x%2").arg(size.width()).arg(size.height());
    EXPECT_GE(bar.thumbRect().left(), 0) << what.toStdString();
    EXPECT_GE(bar.thumbRect().top(), 0) << what.toStdString();
    EXPECT_EQ(bar.valueAt(QPoint(2, 2)), 0) << what.toStdString();
    EXPECT_TRUE(bar.tickPositions().empty());
    bar.setMax(10);
    bar.setPosition(7);
    EXPECT_GE(bar.thumbRect().left(), 0) << what.toStdString();
    EXPECT_GE(bar.thumbRect().top(), 0) << what.toStdString();
    // grab may give a null image only for an empty size.
    EXPECT_FALSE(bar.grab().isNull() && !size.isEmpty());  // paints without crashing
  }
}

TEST(SlideBar, PositionOutsideTheRangeIsIgnoredButReported) {
  TSlideBar bar;
  spaminess(bar);
  QSignalSpy changes(&bar, &TSlideBar::OnChange);
  // 150 is outside -100..100: Position stays 0, but OnChange is still counted.
  bar.setPosition(150);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(changes.count(), 1);
  // -100 is Min itself, so it is accepted.
  bar.setPosition(-100);
  EXPECT_EQ(bar.Position(), -100);
}

TEST(SlideBar, StepRules) {
  TSlideBar bar;
  bar.setStepLine(30);
  bar.setMax(200);  // StepPage becomes 20 and lowers StepLine
  EXPECT_EQ(bar.StepPage(), 20);
  EXPECT_EQ(bar.StepLine(), 20);
  bar.setMax(100);
  bar.setStepLine(300);  // larger than the range: ignored
  EXPECT_EQ(bar.StepLine(), 10);
  bar.setStepLine(-1);
  EXPECT_EQ(bar.StepLine(), 10);
  bar.setStepLine(15);  // raises StepPage
  EXPECT_EQ(bar.StepPage(), 15);
  bar.setMin(5);  // StepPage (100 - 5) div 10 lowers StepLine
  EXPECT_EQ(bar.StepPage(), 9);
  EXPECT_EQ(bar.StepLine(), 9);
  bar.setMax(5);  // no range: the writers refuse every step, the old ones stay
  EXPECT_EQ(bar.StepPage(), 9);
}

TEST(SlideBar, TicksAtEveryMultipleOfTheFrequency) {
  TSlideBar bar;
  spaminess(bar);
  EXPECT_EQ(bar.tickPositions().size(), 9u);
  bar.setFrequency(0);
  EXPECT_TRUE(bar.tickPositions().empty());
  bar.setFrequency(-50);
  EXPECT_EQ(bar.tickPositions().size(), 5u);
  bar.setFrequency(25);
  bar.setTicks(false);
  EXPECT_TRUE(bar.tickPositions().empty());
}

TEST(SlideBar, ClicksBesideTheThumbMoveByOne) {
  TSlideBar bar;
  spaminess(bar);
  bar.setStepLine(10);
  const QRect t = bar.thumbRect();
  // 20 pixels left of the thumb: one unit down from 0.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(t.left() - 20, 10));
  EXPECT_EQ(bar.Position(), -1);
  // The thumb rect is read again for each click, since the thumb may have moved; two clicks to the
  // right take -1 to 1.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.thumbRect().right() + 20, 10));
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.thumbRect().right() + 20, 10));
  EXPECT_EQ(bar.Position(), 1);
  // A vertical bar: above the thumb is up.
  TSlideBar v;
  v.show();
  v.setPosition(50);
  // The default bar is 15 x 100 and vertical; at 50 the thumb is near the middle, so y = 2 is
  // above its centre and the value rises by one.
  QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(7, 2));
  EXPECT_EQ(v.Position(), 51);
}

TEST(SlideBar, DraggingTheThumb) {
  TSlideBar bar;
  spaminess(bar);
  const QPoint centre = bar.thumbRect().center();
  // The press lands on the thumb, so it is grabbed.
  QTest::mousePress(&bar, Qt::LeftButton, {}, centre);
  // Built by hand so that buttons() reports the left button held, which mouseMoveEvent requires
  // before it moves a grabbed thumb.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 10), QPointF(bar.mapToGlobal(QPoint(150, 10))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  EXPECT_EQ(bar.Position(), bar.valueAt(QPoint(150, 10)));
  // A release at x = 194, the end of valueAt's span, sets Max.
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(194, 10));
  EXPECT_EQ(bar.Position(), 100);
}

TEST(SlideBar, KeysStepAndStopAtTheLimits) {
  TSlideBar bar;
  spaminess(bar);
  // The cases start at 0 with StepPage 20 and StepLine 10; the extra steps after End and Home show
  // the clamp at the limits.
  struct Case {
    Qt::Key key;
    int expected;
  } cases[] = {
      {Qt::Key_PageUp, 20},  {Qt::Key_Right, 30},  {Qt::Key_Up, 40},
      {Qt::Key_Down, 30},    {Qt::Key_Left, 20},   {Qt::Key_End, 100},
      {Qt::Key_PageUp, 100}, {Qt::Key_Home, -100}, {Qt::Key_PageDown, -100},
  };
  for (const Case& c : cases) {
    QTest::keyClick(&bar, c.key);
    EXPECT_EQ(bar.Position(), c.expected) << c.key;
  }
  // Read-only ignores both the key and the click, so Position stays at Min.
  bar.setReadOnly(true);
  QTest::keyClick(&bar, Qt::Key_End);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(190, 10));
  EXPECT_EQ(bar.Position(), -100);
}

TEST(SlideBar, TheThumbFollowsEveryOrientationChange) {
  // Pairs of the thumb on a vertical bar and the one it becomes on a horizontal bar; diamonds and
  // circles have no counterpart and stay.
  struct Case {
    TThumbStyle vertical, horizontal;
  } cases[] = {
      {tsBar3, tsBar1},         {tsBar4, tsBar2},       {tsStdHBar, tsStdVBar},
      {tsStdRight, tsStdDown},  {tsStdLeft, tsStdUp},   {stStdLeftRight, tsStdUpDown},
      {tsDiamond1, tsDiamond1}, {tsCircle1, tsCircle1},
  };
  for (const Case& c : cases) {
    TSlideBar bar;  // 15 x 100, vertical
    bar.show();
    bar.setThumbStyle(c.vertical);
    // The resize reaches resizeEvent, which sets the orientation and with it the thumb.
    bar.resize(100, 15);  // a resize turns it
    EXPECT_EQ(bar.Orientation(), orHorizontal);
    EXPECT_EQ(bar.ThumbStyle(), c.horizontal) << c.vertical;
    // The bar is 100 x 15 here, so setOrientation swaps the sides back.
    bar.setOrientation(orVertical);  // the writer turns it back and swaps the sides
    EXPECT_EQ(bar.size(), QSize(15, 100));
    EXPECT_EQ(bar.ThumbStyle(), c.vertical) << c.vertical;
  }
}

TEST(SlideBar, FlashColourFollowsTheHueWheel) {
  TSlideBar bar;
  bar.setMin(0);
  bar.setMax(767);
  bar.setFlashColor(true);
  // Turning the flag on sets the starting colour before any position change.
  EXPECT_EQ(bar.FocusColor(), RGB(0, 255, 248));
  bar.setPosition(0);
  // Previous position 0 gives raw 0 and h = 256, the start of the 256..511 band: RGB(0, 255, 511 -
  // 256).
  bar.setPosition(100);  // computed from the position before the change: h = 256
  EXPECT_EQ(bar.FocusColor(), RGB(0, 255, 255));
  bar.setPosition(300);  // h = 100 + 256 = 356
  EXPECT_EQ(bar.FocusColor(), RGB(0, 255, 511 - 356));
  bar.setFlashColor(false);
  EXPECT_EQ(bar.FocusColor(), clSilver);
  bar.setMin(1);
  // Min 1 and Max 0 make the span zero; flash returns before dividing, so the colour stays the
  // starting one set next.
  bar.setMax(0);  // a span of zero: no division
  bar.setFlashColor(true);
  bar.setPosition(0);
  EXPECT_EQ(bar.FocusColor(), RGB(0, 255, 248));
}

TEST(SlideBar, BadThumbStyleIsRefused) {
  TSlideBar bar;
  try {
    // 42 is past the last enumerator, so setThumbStyle throws.
    bar.setThumbStyle(static_cast<TThumbStyle>(42));
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TSlideBar.SetThumbStyle: Bad value");
  }
  // The throw leaves the default style.
  EXPECT_EQ(bar.ThumbStyle(), tsBar3);
}

TEST(SlideBar, HandCursorOnlyWhenItCanBeMoved) {
  TSlideBar bar;
  bar.setHandCursor(true);
  EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);
  bar.setReadOnly(true);
  // Read-only drops back to the arrow cursor even with HandCursor on.
  EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace vel
