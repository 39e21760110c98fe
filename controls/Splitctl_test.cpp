/*
 * Tests TBetterSplitter on a 600 × 400 form laid out by TAlignLayout: a 200-pixel left panel, a
 * 100-pixel bottom memo and a client area. A vertical bar is bound to the panel with MinSize 50,
 * and a horizontal bar is bound to the memo. SetUp shows the form and waits until it is exposed,
 * so geometry checks see the laid-out sizes. The drag helper presses, sends one move and releases,
 * all in the bar's own coordinates.
 */
#include "controls/Splitctl.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

namespace vel {
namespace {

// A form: a left panel, a splitter after it and a client area; a bottom memo with its own.
class SplitterForm : public testing::Test {
 protected:
  void SetUp() override {
    form.resize(600, 400);
    layout = new TAlignLayout(&form);
    left = new QWidget(&form);
    memo = new QWidget(&form);
    client = new QWidget(&form);
    layout->addWidget(left, alLeft, 200);
    layout->addWidget(memo, alBottom, 100);
    layout->addWidget(client, alClient);
    vbar = new TBetterSplitter(&form);
    // The bar's thickness comes from its size before it is attached: vbar is 4 pixels wide and
    // hbar 5 pixels high, as the geometry checks below show.
    vbar->resize(4, 4);
    vbar->setMinSize(50);
    vbar->setResizingControl(left);
    hbar = new TBetterSplitter(&form);
    hbar->resize(5, 5);
    hbar->setResizingControl(memo);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }

  void drag(TBetterSplitter* bar, QPoint from, QPoint to) {
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    // The move is built by hand so it carries Qt::LeftButton in its buttons state. Exactly one
    // move is sent, which the OnMoving count of 1 relies on.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), bar->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
  }

  QWidget form;
  TAlignLayout* layout = nullptr;
  QWidget* left = nullptr;
  QWidget* memo = nullptr;
  QWidget* client = nullptr;
  TBetterSplitter* vbar = nullptr;
  TBetterSplitter* hbar = nullptr;
};

TEST_F(SplitterForm, BarsSitAgainstTheirControls) {
  EXPECT_EQ(vbar->Align(), alLeft);
  // Bottom-aligned widgets come before left-aligned ones: the memo spans the whole width.
  EXPECT_EQ(vbar->geometry(), QRect(200, 0, 4, 295));
  EXPECT_EQ(vbar->cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(hbar->Align(), alBottom);
  EXPECT_EQ(hbar->geometry(), QRect(0, 295, 600, 5));
  EXPECT_EQ(hbar->cursor().shape(), Qt::SplitVCursor);
}

TEST_F(SplitterForm, TheDragIsHeldInsideTheLimits) {
  // Left panel from x 0, MinSize 50: nothing left of 50 + 4.
  EXPECT_EQ(vbar->dragLimits().left(), 54);
  // The client area right of the bar keeps 5 pixels.
  EXPECT_EQ(vbar->dragLimits().right(), 600 - 5 - 1);
  QSignalSpy moving(vbar, &TBetterSplitter::OnMoving);
  // The press at local x 2 is parent x 202 because the bar starts at x 200. The release at −300 is
  // far outside the limits.
  drag(vbar, QPoint(2, 100), QPoint(-300, 100));
  EXPECT_EQ(moving.count(), 1);
  // The drag is held at x 54, so delta = 54 − 202 = −148 and the panel shrinks to 200 − 148 = 52.
  EXPECT_EQ(left->width(), 200 - (202 - 54));
  EXPECT_EQ(vbar->geometry().left(), left->width());
}

TEST_F(SplitterForm, DraggingABottomBarUpGrowsTheMemo) {
  // Dragging up 30 pixels from local y 2 makes the bottom memo 30 pixels taller: 100 + 30 = 130.
  drag(hbar, QPoint(100, 2), QPoint(100, -28));
  EXPECT_EQ(memo->height(), 130);
  EXPECT_EQ(hbar->geometry().bottom() + 1, memo->geometry().top());
}

TEST_F(SplitterForm, UnsuitableControlsAreRefused) {
  try {
    vbar->setResizingControl(client);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Control's align must be left, right, top or bottom");
  }
  EXPECT_EQ(vbar->ResizingControl(), nullptr);
  EXPECT_EQ(vbar->Align(), alNone);
  // A detached bar ignores drags.
  const int before = left->width();
  drag(vbar, QPoint(2, 100), QPoint(80, 100));
  EXPECT_EQ(left->width(), before);
}

TEST_F(SplitterForm, DestroyingTheControlDetaches) {
  delete memo;
  memo = nullptr;
  EXPECT_EQ(hbar->ResizingControl(), nullptr);
  EXPECT_EQ(hbar->Align(), alNone);
  // Resizing a detached bar must not attach it again or give it an alignment.
  hbar->resize(50, 5);
  EXPECT_EQ(hbar->Align(), alNone);
}

}  // namespace
}  // namespace vel
