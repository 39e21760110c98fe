/*
 * Keeps a calendar date as whole days, decodes it into year, month and day, and lays out the month
 * across 42 slots shifted by the start of the week. setDate and moveDays both decode the new date
 * and call setUpMonth only when the year or month differs from the remembered one. setUpMonth
 * raises beforeNewMonth, onMonthSetUp and afterNewMonth in that order. Only moveDays raises
 * onDateChange. daysFor turns a navigation step into a day count, which step hands to moveDays.
 * The valid-date list is a vector searched linearly by exact day value.
 */
#include "controls/calendarmodel.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "controls/DtFunc97.h"
#include "controls/uidates.h"

namespace vel {

namespace {

// ISO weekday, Monday 1 .. Sunday 7.
int isoWeekday(TDateTime date) {
  // Maps a DayOfWeek result of 1 to 7 and 2..7 to 1..6.
  return (DayOfWeek(date) + 5) % 7 + 1;
}

// Unset callbacks are skipped.
void raise(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

CalendarModel::CalendarModel() {
  setUpMonth();
}

// A date of 0 means no date: every field is zeroed, so slotDate and daysFor later return 0.
void CalendarModel::decode() {
  if (m_date == 0) {
    m_year = m_month = m_day = 0;
    m_currentSlot = 0;
    return;
  }
  DecodeDate(m_date, m_year, m_month, m_day);
}

// The month counts as new by comparison with m_prevYear/m_prevMonth, which callers set before
// changing the date. For a month starting on ISO day 7 with the week starting on day 1: (7 - 1 +
// 7) % 7 + 1 gives slot 7; with the week starting on day 7 it gives slot 1.
void CalendarModel::setUpMonth() {
  const bool newMonth = m_year != m_prevYear || m_month != m_prevMonth;
  TDateTime from = 0, till = 0;
  if (m_year > 0) {
    from = EncodeDate(m_year, m_month, 1);
    till = EncodeDate(m_year, m_month, vel::DaysInMonth(m_year, m_month));
    m_firstSlot = (isoWeekday(from) - m_startOfWeek + 7) % 7 + 1;
  }
  // Fires before the grid is refilled, and only for a real month, never for the empty date.
  if (newMonth && beforeNewMonth && m_year > 0) beforeNewMonth(from, till);
  m_slotDays.fill(0);
  if (m_year > 0) {
    const int days = vel::DaysInMonth(m_year, m_month);
    // Day d goes to slot m_firstSlot + d - 1 (index one lower); the largest slot used is 7 + 31 -
    // 1 = 37, within 42.
    for (int d = 1; d <= days; ++d) m_slotDays[m_firstSlot + d - 2] = d;
    m_currentSlot = m_firstSlot + m_day - 1;
  }
  raise(onMonthSetUp);
  if (newMonth && afterNewMonth && m_year > 0) afterNewMonth(from, till);
}

// Time of day is dropped; a write of the day already held returns early and rebuilds nothing.
void CalendarModel::setDate(TDateTime date) {
  const TDateTime day = date == 0 ? 0 : std::floor(date);
  if (day == m_date) return;
  m_prevYear = m_year;
  m_prevMonth = m_month;
  m_date = day;
  decode();
  // Uses the old m_firstSlot; when the month changes, setUpMonth recomputes the slot with the new
  // offset.
  if (m_date != 0) m_currentSlot = m_firstSlot + m_day - 1;
  m_hoverSlot = 0;
  m_previousSlot = 0;
  if (m_year != m_prevYear || m_month != m_prevMonth) setUpMonth();
  // Brings the remembered month up to date, so a later setUpMonth from setStartOfWeek does not
  // count as a new month.
  m_prevYear = m_year;
  m_prevMonth = m_month;
}

void CalendarModel::moveDays(int days) {
  if (days == 0) return;
  // The old current slot becomes both previous and hover slot.
  m_previousSlot = m_currentSlot;
  m_hoverSlot = m_currentSlot;
  m_prevYear = m_year;
  m_prevMonth = m_month;
  m_date += days;
  // In OnlyMonth mode every move snaps back to the 1st, so a seven-day step from June 1 returns to
  // June 1.
  if (m_onlyMonth) m_date = dtfunc97::FirstOfMonth(m_date);
  decode();
  m_currentSlot = m_firstSlot + m_day - 1;
  if (m_year != m_prevYear || m_month != m_prevMonth) setUpMonth();
  m_prevYear = m_year;
  m_prevMonth = m_month;
  // Raised after the grid has been rebuilt, so handlers see the new month's slots.
  raise(onDateChange);
}

int CalendarModel::daysFor(Step s, TDateTime today) const {
  // With no date, only Today leads anywhere.
  if (m_date == 0 && s != Step::Today) return 0;
  const int current = static_cast<int>(m_date);
  // Cuts the day to the target month's length; a year outside 1..9999 gives the current day, so
  // the step is 0.
  auto sameDayIn = [&](int year, int month) {
    if (year < 1 || year > 9999) return current;
    const int day = std::min(m_day, vel::DaysInMonth(year, month));
    return static_cast<int>(EncodeDate(year, month, day));
  };
  switch (s) {
    case Step::PrevDay:
    case Step::NextDay: {
      const int dir = s == Step::NextDay ? 1 : -1;
      if (!m_onlyValidDates) return dir;
      // The neighbour is taken by list position in the order added, not by date; a current date
      // missing from the list gives 0.
      const int i = validIndex(m_date);
      const int target = i + dir;
      if (i < 0 || target < 0 || target > kMaxValidPosition ||
          target >= static_cast<int>(m_validDates.size()))
        return 0;
      return static_cast<int>(m_validDates[target].date.Date) - current;
    }
    case Step::PrevWeek:
      return -7;
    case Step::NextWeek:
      return 7;
    case Step::PrevMonth: {
      const int prevMonth = m_month == 1 ? 12 : m_month - 1;
      const int prevYear = m_month == 1 ? m_year - 1 : m_year;
      // Moving back by the larger of the previous month's length and the day lands on the same
      // day, or on the previous month's last day. For March 31, 2024, max(29, 31) = 31 reaches Feb
      // 29; for March 15, 29 days reaches Feb 15.
      return -std::max(vel::DaysInMonth(prevYear, prevMonth), m_day);
    }
    case Step::NextMonth:
      return m_month == 12 ? sameDayIn(m_year + 1, 1) - current
                           : sameDayIn(m_year, m_month + 1) - current;
    case Step::PrevYear:
      return sameDayIn(m_year - 1, m_month) - current;
    case Step::NextYear:
      return sameDayIn(m_year + 1, m_month) - current;
    case Step::Today:
      // With no current date this returns today's day number itself, so moveDays lands on today.
      return static_cast<int>(std::floor(today)) - current;
  }
  return 0;
}

// Goes through setDate and so raises no onDateChange; the cut day carries on (Mar 31 to Feb gives
// 28, then Nov 28).
void CalendarModel::chooseMonth(int month) {
  if (month < 1 || month > 12 || m_year == 0) return;
  const int day = std::min(m_day, vel::DaysInMonth(m_year, month));
  setDate(EncodeDate(m_year, month, day));
}

void CalendarModel::setStartOfWeek(int isoWeekday) {
  // Out-of-range or unchanged values are ignored; a change rebuilds the grid without month events,
  // since the month is the same.
  if (isoWeekday < 1 || isoWeekday > 7 || isoWeekday == m_startOfWeek) return;
  m_startOfWeek = isoWeekday;
  setUpMonth();
}

void CalendarModel::setStartOfWeekEnd(int isoWeekday) {
  // Only stores the value; nothing is redrawn here.
  if (isoWeekday >= 1 && isoWeekday <= 7) m_startOfWeekEnd = isoWeekday;
}

int CalendarModel::slotDay(int slot) const {
  return slot >= 1 && slot <= kSlots ? m_slotDays[slot - 1] : 0;
}

QString CalendarModel::slotText(int slot) const {
  const int d = slotDay(slot);
  return d == 0 ? QStringLiteral("  ") : QString::number(d);
}

TDateTime CalendarModel::slotDate(int slot) const {
  const int d = slotDay(slot);
  return d == 0 ? 0 : EncodeDate(m_year, m_month, d);
}

// Row r covers slots 7r + 1 .. 7r + 7, and the first in-month slot gives QDate's ISO week number.
int CalendarModel::weekNumberOfRow(int row) const {
  for (int col = 0; col < 7; ++col) {
    const TDateTime date = slotDate(row * 7 + col + 1);
    if (date != 0) return toQDate(date).weekNumber();
  }
  return 0;
}

// Stored as a floored whole day, with its text in the system locale's short format; duplicates are
// not checked.
void CalendarModel::addValidDate(TDateTime date) {
  const TDateTime day = std::floor(date);
  m_validDates.push_back(
      {QLocale::system().toString(toQDate(day), QLocale::ShortFormat), tDateObject{day}});
}

// Exact comparison, so callers pass whole days, which setDate and addValidDate keep.
int CalendarModel::validIndex(TDateTime date) const {
  for (size_t i = 0; i < m_validDates.size(); ++i)
    if (m_validDates[i].date.Date == date) return static_cast<int>(i);
  return -1;
}

bool CalendarModel::isValidDate(TDateTime date) const {
  return validIndex(date) >= 0;
}

bool CalendarModel::isSelectableSlot(int slot) const {
  const TDateTime date = slotDate(slot);
  return date != 0 && (!m_onlyValidDates || isValidDate(date));
}

// Checks the m_weekEndDays consecutive ISO days from m_startOfWeekEnd, wrapping after 7; for
// example start 7 with 2 days means Sunday and Monday. The i < 7 bound stops a count above 7 from
// repeating days.
bool CalendarModel::isWeekEnd(TDateTime date) const {
  const int wd = isoWeekday(date);
  for (int i = 0; i < m_weekEndDays && i < 7; ++i)
    if ((m_startOfWeekEnd - 1 + i) % 7 + 1 == wd) return true;
  return false;
}

// OnlyMonth overrides everything, and a valid date wins over a weekend.
CalendarModel::DateColor CalendarModel::dateColor(TDateTime date) const {
  if (m_onlyMonth) return DateColor::Dates;
  if (isValidDate(date)) return DateColor::Valid;
  if (isWeekEnd(date)) return DateColor::WeekEnd;
  return DateColor::Dates;
}

}  // namespace vel
