/*
 * Drives CalendarModel directly, with no widget, checking dates, slots and callback counts after
 * each call. Most cases build a fresh model and place it with setDate before stepping. "Today" is
 * fixed at 4 July 2024 in the navigation table, so the Today row is deterministic. Callbacks are
 * lambdas that record their arguments or count calls, showing which writers raise which events.
 */
#include "controls/calendarmodel.h"

#include <gtest/gtest.h>

#include <vector>

namespace vel {
namespace {

using Step = CalendarModel::Step;

// Short builder for whole-day TDateTime values in the tables.
TDateTime D(int y, int m, int d) {
  return EncodeDate(y, m, d);
}

TEST(CalendarModel, NavigationSteps) {
  struct Case {
    TDateTime from;
    Step step;
    TDateTime to;
  } cases[] = {
      {D(2024, 1, 31), Step::NextMonth, D(2024, 2, 29)},
      {D(2023, 1, 31), Step::NextMonth, D(2023, 2, 28)},
      {D(2024, 3, 31), Step::PrevMonth, D(2024, 2, 29)},
      {D(2024, 3, 15), Step::NextMonth, D(2024, 4, 15)},
      {D(2024, 3, 15), Step::PrevMonth, D(2024, 2, 15)},
      {D(2024, 12, 31), Step::NextMonth, D(2025, 1, 31)},
      {D(2024, 1, 10), Step::PrevMonth, D(2023, 12, 10)},
      {D(2024, 2, 29), Step::NextYear, D(2025, 2, 28)},
      {D(2024, 2, 29), Step::PrevYear, D(2023, 2, 28)},
      {D(2024, 5, 10), Step::NextYear, D(2025, 5, 10)},
      {D(2024, 1, 10), Step::PrevYear, D(2023, 1, 10)},
      {D(2024, 3, 1), Step::PrevDay, D(2024, 2, 29)},
      {D(2024, 12, 31), Step::NextDay, D(2025, 1, 1)},
      {D(2024, 3, 3), Step::PrevWeek, D(2024, 2, 25)},
      {D(2024, 3, 3), Step::NextWeek, D(2024, 3, 10)},
      {D(2024, 3, 3), Step::Today, D(2024, 7, 4)},
  };
  for (const Case& c : cases) {
    CalendarModel m;
    m.setDate(c.from);
    // Today carries 15:00, so the Today row also shows the time being dropped.
    m.step(c.step, EncodeDateTime(2024, 7, 4, 15, 0, 0, 0));
    EXPECT_DOUBLE_EQ(m.Date(), c.to)
        << FormatDateTime("yyyy-mm-dd", c.from) << " step " << static_cast<int>(c.step);
    // After every step the current slot shows the current day.
    EXPECT_EQ(m.slotDay(m.CurrentSlot()), m.Day());
  }
}

TEST(CalendarModel, FirstSlotFollowsTheStartOfTheWeek) {
  // September 2024 begins on a Sunday, July 2024 on a Monday.
  struct Case {
    TDateTime month;
    int startOfWeek;
    int firstSlot;
  } cases[] = {
      {D(2024, 9, 10), 1, 7}, {D(2024, 9, 10), 7, 1}, {D(2024, 7, 10), 1, 1},
      {D(2024, 7, 10), 7, 2}, {D(2024, 7, 10), 2, 7},
  };
  for (const Case& c : cases) {
    CalendarModel m;
    m.setDate(c.month);
    // Set after setDate, so the grid is rebuilt by setStartOfWeek rather than by the month change.
    // With the week starting on Tuesday (2), Monday 1 July falls in the last column, slot 7.
    m.setStartOfWeek(c.startOfWeek);
    EXPECT_EQ(m.FirstSlot(), c.firstSlot) << c.startOfWeek;
    EXPECT_EQ(m.slotDay(c.firstSlot), 1);
    // For first slot 1 this asks for slot 0, which is out of range and gives 0.
    EXPECT_EQ(m.slotDay(c.firstSlot - 1), 0);
    EXPECT_EQ(m.slotText(c.firstSlot + 9), "10");
    EXPECT_EQ(m.CurrentSlot(), c.firstSlot + 9);
  }
}

TEST(CalendarModel, IsoWeekNumbersOfTheRows) {
  CalendarModel m;
  m.setDate(D(2021, 1, 15));  // 1 January 2021 is a Friday
  // Row 0 holds 1 to 3 January 2021, which belong to ISO week 53 of 2020; row 1 starts Monday 4
  // January.
  EXPECT_EQ(m.weekNumberOfRow(0), 53);
  EXPECT_EQ(m.weekNumberOfRow(1), 1);
  m.setDate(D(2024, 12, 1));
  // December 2024 starts on a Sunday in slot 7, so row 5 holds only the 30th and 31st.
  EXPECT_EQ(m.weekNumberOfRow(5), 1);  // 30 and 31 December 2024
  EXPECT_EQ(m.weekNumberOfRow(4), 52);
}

TEST(CalendarModel, MonthEventsOnlyWhenTheMonthChanges) {
  CalendarModel m;
  std::vector<std::pair<TDateTime, TDateTime>> before, after;
  int changes = 0;
  m.beforeNewMonth = [&](TDateTime f, TDateTime t) { before.emplace_back(f, t); };
  m.afterNewMonth = [&](TDateTime f, TDateTime t) { after.emplace_back(f, t); };
  m.onDateChange = [&] { ++changes; };
  // The first date reaches a new month from the empty model, so the events carry 1 and 29
  // February.
  m.setDate(D(2024, 2, 10));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_DOUBLE_EQ(before[0].first, D(2024, 2, 1));
  EXPECT_DOUBLE_EQ(before[0].second, D(2024, 2, 29));
  EXPECT_EQ(changes, 0);  // the Date writer raises no date change
  // 10 to 15 February stays in the month: a date change, but no month event.
  m.moveDays(5);
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(changes, 1);
  m.moveDays(0);
  EXPECT_EQ(changes, 1);
  // 15 February to 15 March fires both month events.
  m.step(Step::NextMonth, 0);
  EXPECT_EQ(before.size(), 2u);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_DOUBLE_EQ(after[1].first, D(2024, 3, 1));
  m.setStartOfWeek(3);  // rebuilds the month without a new month
  EXPECT_EQ(before.size(), 2u);
}

TEST(CalendarModel, DateWriterKeepsWholeDaysAndIgnoresTheSameDay) {
  CalendarModel m;
  int rebuilds = 0;
  m.setDate(EncodeDateTime(2024, 6, 5, 13, 30, 0, 0));
  // 13:30 is dropped and the whole day is kept.
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 6, 5));
  m.onMonthSetUp = [&] { ++rebuilds; };
  m.setDate(EncodeDateTime(2024, 6, 5, 20, 0, 0, 0));
  m.setDate(D(2024, 6, 5));
  // Two writes of the same day, one with a time, trigger no rebuild.
  EXPECT_EQ(rebuilds, 0);
  // Clearing the date zeroes the year and the current slot.
  m.setDate(0);
  EXPECT_EQ(m.Year(), 0);
  EXPECT_EQ(m.CurrentSlot(), 0);
}

TEST(CalendarModel, OnlyMonthKeepsTheFirstOfTheMonth) {
  CalendarModel m;
  m.setOnlyMonth(true);
  m.setDate(D(2024, 5, 1));
  m.step(Step::NextMonth, 0);
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 6, 1));
  // Seven days forward is snapped back to the first of the month.
  m.step(Step::NextWeek, 0);
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 6, 1));
  m.step(Step::NextYear, 0);
  EXPECT_DOUBLE_EQ(m.Date(), D(2025, 6, 1));
  // OnlyMonth colours even a weekend day as plain Dates.
  EXPECT_EQ(m.dateColor(D(2025, 6, 1)), CalendarModel::DateColor::Dates);  // a Sunday
}

TEST(CalendarModel, ValidDateListLimitsChoicesAndSteps) {
  CalendarModel m;
  m.setDate(D(2024, 4, 10));
  m.setOnlyValidDates(true);
  // An empty list makes every date invalid.
  EXPECT_FALSE(m.isSelectableSlot(m.CurrentSlot()));
  EXPECT_EQ(m.daysFor(Step::NextDay, 0), 0);
  m.addValidDate(D(2024, 4, 3));
  m.addValidDate(EncodeDateTime(2024, 4, 10, 9, 0, 0, 0));  // kept as the whole day
  m.addValidDate(D(2024, 4, 22));
  EXPECT_TRUE(m.isValidDate(D(2024, 4, 10)));
  EXPECT_FALSE(m.isValidDate(D(2024, 4, 11)));
  EXPECT_FALSE(m.validDates()[0].text.isEmpty());
  // 10 April is at list position 1, so NextDay reaches position 2, 22 April.
  m.step(Step::NextDay, 0);
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 4, 22));
  m.step(Step::NextDay, 0);  // at the end of the list
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 4, 22));
  m.step(Step::PrevDay, 0);
  m.step(Step::PrevDay, 0);
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 4, 3));
  m.step(Step::NextWeek, 0);  // other steps move freely
  EXPECT_DOUBLE_EQ(m.Date(), D(2024, 4, 10));
  m.moveDays(1);
  EXPECT_EQ(m.daysFor(Step::PrevDay, 0), 0);  // 11 April is not in the list
  // Day d sits in slot FirstSlot + d - 1, so +21 is the valid 22nd and +20 the 21st.
  EXPECT_TRUE(m.isSelectableSlot(m.FirstSlot() + 21));
  EXPECT_FALSE(m.isSelectableSlot(m.FirstSlot() + 20));
  EXPECT_EQ(m.dateColor(D(2024, 4, 22)), CalendarModel::DateColor::Valid);
}

// The defaults, start 6 with 2 days, make Saturday and Sunday the weekend.
TEST(CalendarModel, WeekEndDaysWrapAfterSunday) {
  CalendarModel m;
  // 2024-07-06 is a Saturday, 07-07 a Sunday, 07-08 a Monday.
  EXPECT_TRUE(m.isWeekEnd(D(2024, 7, 6)));
  EXPECT_TRUE(m.isWeekEnd(D(2024, 7, 7)));
  EXPECT_FALSE(m.isWeekEnd(D(2024, 7, 8)));
  // Start 7 with 2 days wraps to Sunday and Monday, so Saturday drops out and Monday joins.
  m.setStartOfWeekEnd(7);
  m.setWeekEndDays(2);
  EXPECT_FALSE(m.isWeekEnd(D(2024, 7, 6)));
  EXPECT_TRUE(m.isWeekEnd(D(2024, 7, 8)));
  EXPECT_EQ(m.dateColor(D(2024, 7, 8)), CalendarModel::DateColor::WeekEnd);
  m.setWeekEndDays(0);
  EXPECT_FALSE(m.isWeekEnd(D(2024, 7, 7)));
}

TEST(CalendarModel, MonthMenuKeepsTheYearAndCutsTheDay) {
  CalendarModel m;
  m.setDate(D(2023, 3, 31));
  m.chooseMonth(2);
  EXPECT_DOUBLE_EQ(m.Date(), D(2023, 2, 28));
  m.chooseMonth(11);
  EXPECT_DOUBLE_EQ(m.Date(), D(2023, 11, 28));
}

}  // namespace
}  // namespace vel
