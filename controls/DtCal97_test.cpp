/*
 * Exercises the calendar widget through simulated keys, mouse clicks and direct calls, checking
 * dates, layout geometry and signal counts. The fixture installs a FakeClock fixed at 4 July 2024,
 * 15:30, before each calendar is created. That makes the constructor's starting date and every
 * today step deterministic. Each test shows the calendar and waits for it to be exposed, so input
 * and focus events reach it.
 */
#include "controls/DtCal97.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "core/base/clock.h"

namespace vel {
namespace {

class Calendar : public testing::Test {
 protected:
  Calendar() : useClock(fake) {}
  void SetUp() override {
    cal = std::make_unique<TCalendar97>();
    cal->show();
    // Synthetic mouse and key events need a mapped, exposed window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cal.get()));
  }
  QPoint slotCentre(int slot) {
    const auto& l = cal->layout();
    // Mirrors slotRect's arithmetic and adds half a cell, so the point lies strictly inside the
    // grid, as slotAt requires.
    const int row = (slot - 1) / 7, col = (slot - 1) % 7;
    return QPoint(l.grid.left() + col * 3 * l.CW + 3 * l.CW / 2,
                  l.grid.top() + row * l.CH + l.CH / 2);
  }
  // Day d of the shown month sits d-1 slots after the model's first slot.
  int slotOfDay(int day) { return cal->model().FirstSlot() + day - 1; }

  // Declared before useClock and cal, so the fake clock exists when ScopedClock takes it and
  // outlives both.
  FakeClock fake{EncodeDateTime(2024, 7, 4, 15, 30, 0, 0)};
  ScopedClock useClock;
  std::unique_ptr<TCalendar97> cal;
};

TEST_F(Calendar, StartsAtTodayAndSizesItselfFromTheFont) {
  // The fake time of 15:30 is dropped, leaving the day itself.
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 4));
  const auto& l = cal->layout();
  EXPECT_GE(l.B, 16);
  EXPECT_EQ(l.M, l.B / 8 + 1);
  EXPECT_EQ(cal->width(), 21 * l.CW + 4 * l.M);
  EXPECT_EQ(cal->height(), 8 * l.CH + 2 * l.M);
  cal->setShowNumWeek(true);
  // Week numbers add WC = 3*CW to the width.
  EXPECT_EQ(cal->width(), 21 * l.CW + 4 * l.M + 3 * l.CW);
  // OnlyMonth forces both options off.
  cal->setOnlyMonth(true);
  EXPECT_FALSE(cal->ShowNumWeek());
  EXPECT_FALSE(cal->ShowToday());
}

TEST_F(Calendar, SlotsUnderThePoint) {
  const auto& g = cal->layout().grid;
  EXPECT_EQ(cal->slotAt(slotCentre(1)), 1);
  EXPECT_EQ(cal->slotAt(slotCentre(42)), 42);
  EXPECT_EQ(cal->slotAt(g.topLeft()), 0);  // only strictly inside the grid
  // (2,2) lies in the frame, outside every area.
  EXPECT_EQ(cal->slotAt(QPoint(2, 2)), 0);
  EXPECT_EQ(cal->arrowAt(cal->layout().nextMonth.center()), TCalendar97::Arrow::NextMonth);
}

TEST_F(Calendar, KeysNavigate) {
  QSignalSpy changes(cal.get(), &TCalendar97::OnDateChange);
  QSignalSpy enter(cal.get(), &TCalendar97::OnKeyEnter);
  QSignalSpy cancel(cal.get(), &TCalendar97::OnKeyCancel);
  QSignalSpy newMonth(cal.get(), &TCalendar97::AfterNewMonth);
  struct Case {
    Qt::Key key;
    TDateTime date;
  } cases[] = {
      {Qt::Key_Right, EncodeDate(2024, 7, 5)},     {Qt::Key_Down, EncodeDate(2024, 7, 12)},
      {Qt::Key_PageDown, EncodeDate(2024, 8, 12)}, {Qt::Key_End, EncodeDate(2025, 8, 12)},
      {Qt::Key_Home, EncodeDate(2024, 8, 12)},     {Qt::Key_PageUp, EncodeDate(2024, 7, 12)},
      {Qt::Key_Up, EncodeDate(2024, 7, 5)},        {Qt::Key_Left, EncodeDate(2024, 7, 4)},
      {Qt::Key_Space, EncodeDate(2024, 7, 4)},     {Qt::Key_Return, EncodeDate(2024, 7, 4)},
      {Qt::Key_Escape, EncodeDate(2024, 7, 4)},
  };
  // Keys are applied in sequence, and each is checked against the date left by the previous one.
  // End and Home move a whole year, PageDown and PageUp a month.
  for (const Case& c : cases) {
    QTest::keyClick(cal.get(), c.key);
    EXPECT_DOUBLE_EQ(cal->Date(), c.date) << c.key;
  }
  EXPECT_EQ(changes.count(), 8);  // Space went to today, where the date already was
  EXPECT_EQ(enter.count(), 1);
  EXPECT_EQ(cancel.count(), 1);
  // There are four month changes: PageDown, End, Home and PageUp. The day and week steps stay
  // within July.
  EXPECT_EQ(newMonth.count(), 4);
}

TEST_F(Calendar, ClickingADayChoosesIt) {
  QSignalSpy clicks(cal.get(), &TCalendar97::OnDateClick);
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, slotCentre(slotOfDay(20)));
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 20));
  EXPECT_EQ(clicks.count(), 1);
  // A slot outside the month does nothing.
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, slotCentre(42));
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 20));
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(Calendar, HeldArrowsRepeat) {
  cal->setKeyRepeat(100);
  const QPoint arrow = cal->layout().nextMonth.center();
  QTest::mousePress(cal.get(), Qt::LeftButton, {}, arrow);
  // The press itself steps once and leaves the timer running at the KeyRepeat interval.
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 8, 4));
  EXPECT_TRUE(cal->repeatTimer().isActive());
  EXPECT_EQ(cal->repeatTimer().interval(), 100);
  // Ticks are called directly rather than waited for, and each advances one more month.
  cal->repeatTick();
  cal->repeatTick();
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 10, 4));
  QTest::mouseRelease(cal.get(), Qt::LeftButton, {}, arrow);
  EXPECT_FALSE(cal->repeatTimer().isActive());
  // A click on prevYear steps once, and its release stops the timer again.
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, cal->layout().prevYear.center());
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2023, 10, 4));
}

TEST_F(Calendar, TodayButtonAndMonthMenu) {
  cal->setDate(EncodeDate(2021, 3, 31));
  QSignalSpy clicks(cal.get(), &TCalendar97::OnDateClick);
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, cal->layout().today.center());
  // The today button jumps to the fake today and, without OnlyValidDates, counts as a date click.
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 4));
  EXPECT_EQ(clicks.count(), 1);
  cal->setDate(EncodeDate(2021, 3, 31));
  cal->monthMenu()->actions()[1]->trigger();  // February
  // Choosing February from 31 March 2021 keeps the year and clamps the day to 28.
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2021, 2, 28));
}

TEST_F(Calendar, OnlyMonthModeIgnoresGridPresses) {
  cal->setOnlyMonth(true);
  cal->setDate(EncodeDate(2024, 7, 1));
  QSignalSpy clicks(cal.get(), &TCalendar97::OnDateClick);
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, slotCentre(slotOfDay(20)));
  // In OnlyMonth mode the press does not move the date, but the release over a selectable slot
  // still raises OnDateClick. Keyboard month steps still work.
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 1));
  EXPECT_EQ(clicks.count(), 1);
  QTest::keyClick(cal.get(), Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 8, 1));
}

TEST_F(Calendar, OnlyValidDatesCanBeChosen) {
  cal->setOnlyValidDates(true);
  cal->AddValidDate(EncodeDate(2024, 7, 10));
  QSignalSpy clicks(cal.get(), &TCalendar97::OnDateClick);
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, slotCentre(slotOfDay(9)));
  // 9 July is not in the list, so both the date and the click count stay as they were.
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 4));
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(cal.get(), Qt::LeftButton, {}, slotCentre(slotOfDay(10)));
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2024, 7, 10));
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(Calendar, LosingTheFocusIsReported) {
  QWidget other;
  other.show();
  QSignalSpy lost(cal.get(), &TCalendar97::OnKillFocus);
  cal->activateWindow();
  cal->setFocus();
  // The focus-out is sent straight to the widget rather than waiting for the window system to move
  // the focus.
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(cal.get(), &out);
  EXPECT_EQ(lost.count(), 1);
}

TEST_F(Calendar, DateWriterRaisesNoChange) {
  QSignalSpy changes(cal.get(), &TCalendar97::OnDateChange);
  QSignalSpy before(cal.get(), &TCalendar97::BeforeNewMonth);
  cal->setDate(EncodeDateTime(2025, 1, 15, 9, 0, 0, 0));
  EXPECT_DOUBLE_EQ(cal->Date(), EncodeDate(2025, 1, 15));
  // Setting the date through the writer raises no OnDateChange, but the month change still reports
  // the new month's first and last day.
  EXPECT_EQ(changes.count(), 0);
  ASSERT_EQ(before.count(), 1);
  EXPECT_DOUBLE_EQ(before[0][0].toDouble(), EncodeDate(2025, 1, 1));
  EXPECT_DOUBLE_EQ(before[0][1].toDouble(), EncodeDate(2025, 1, 31));
}

}  // namespace
}  // namespace vel
