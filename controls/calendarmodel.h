// The month calendar without its window: the date, the 42 day slots of the month grid (six
// weeks, slot 1..42 row by row), the valid-date list, navigation and the colour of each day.
// TCalendar97 draws it and feeds it keys and clicks; tests drive it directly.
//   setDate(dt)     the Date writer: whole days, no onDateChange
//   moveDays(n)     every key, click and arrow move: raises onDateChange
//   daysFor(step)   how far a navigation step moves from the current date
// Month events: beforeNewMonth/afterNewMonth(first day, last day) when a move or setDate
// reaches another month. Not thread-safe (the GUI thread owns it).
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "controls/DtMisc97.h"
#include "core/base/datetime.h"

namespace vel {

class CalendarModel {
 public:
  static constexpr int kSlots = 42;
  // Left/Right with OnlyValidDates look at list positions up to this one only.
  static constexpr int kMaxValidPosition = 255;

  enum class Step {
    PrevDay,
    NextDay,  // Left, Right (to the neighbouring valid date with OnlyValidDates)
    PrevWeek,
    NextWeek,  // Up, Down
    PrevMonth,
    NextMonth,  // Page Up / Page Down and the month arrows
    PrevYear,
    NextYear,  // Home / End and the year arrows
    Today,     // Space and the today button
  };
  enum class DateColor { Dates, WeekEnd, Valid };

  CalendarModel();

  TDateTime Date() const { return m_date; }
  int Year() const { return m_year; }
  int Month() const { return m_month; }
  int Day() const { return m_day; }
  void setDate(TDateTime date);

  // Moves by whole days (nothing for 0); in OnlyMonth mode the date becomes the first of its
  // month. Raises onDateChange.
  void moveDays(int days);
  // Days from the current date for a step; 0 when the step leads nowhere.
  int daysFor(Step step, TDateTime today) const;
  void step(Step s, TDateTime today) { moveDays(daysFor(s, today)); }
  // The title's month menu: same year, the day cut to the month's length; through setDate.
  void chooseMonth(int month);

  int StartOfWeek() const { return m_startOfWeek; }
  void setStartOfWeek(int isoWeekday);
  int StartOfWeekEnd() const { return m_startOfWeekEnd; }
  void setStartOfWeekEnd(int isoWeekday);
  int WeekEndDays() const { return m_weekEndDays; }
  void setWeekEndDays(int days) { m_weekEndDays = days; }
  bool OnlyMonth() const { return m_onlyMonth; }
  void setOnlyMonth(bool on) { m_onlyMonth = on; }
  bool OnlyValidDates() const { return m_onlyValidDates; }
  void setOnlyValidDates(bool on) { m_onlyValidDates = on; }

  // Slots: 1..42; the day of the month in a slot or 0 for a slot outside the month.
  int FirstSlot() const { return m_firstSlot; }
  int slotDay(int slot) const;
  QString slotText(int slot) const;    // the day number, or two blanks
  TDateTime slotDate(int slot) const;  // 0 for a slot outside the month
  int CurrentSlot() const { return m_currentSlot; }
  int PreviousSlot() const { return m_previousSlot; }
  int HoverSlot() const { return m_hoverSlot; }
  void setHoverSlot(int slot) { m_hoverSlot = slot; }
  void clearPreviousSlot() { m_previousSlot = 0; }
  // ISO 8601 week number of the first day of the month in grid row 0..5; 0 for an empty row.
  int weekNumberOfRow(int row) const;

  // The valid-date list: (short date text, date) in the order added.
  struct ValidDate {
    QString text;
    tDateObject date;
  };
  void addValidDate(TDateTime date);
  void clearValidDates() { m_validDates.clear(); }
  const std::vector<ValidDate>& validDates() const { return m_validDates; }
  bool isValidDate(TDateTime date) const;
  // A slot the user may pick: a day of the month, and valid with OnlyValidDates.
  bool isSelectableSlot(int slot) const;

  bool isWeekEnd(TDateTime date) const;
  DateColor dateColor(TDateTime date) const;

  std::function<void()> onDateChange;
  std::function<void(TDateTime from, TDateTime till)> beforeNewMonth;
  std::function<void(TDateTime from, TDateTime till)> afterNewMonth;
  // The month grid was rebuilt (redraw title and grid).
  std::function<void()> onMonthSetUp;

 private:
  void decode();
  void setUpMonth();
  int validIndex(TDateTime date) const;

  TDateTime m_date = 0;
  int m_year = 0, m_month = 0, m_day = 0;
  int m_prevYear = 0, m_prevMonth = 0;
  int m_startOfWeek = 1;
  int m_startOfWeekEnd = 6;
  int m_weekEndDays = 2;
  bool m_onlyMonth = false;
  bool m_onlyValidDates = false;
  int m_firstSlot = 1;
  std::array<int, kSlots> m_slotDays{};
  int m_currentSlot = 0;
  int m_previousSlot = 0;
  int m_hoverSlot = 0;
  std::vector<ValidDate> m_validDates;
};

}  // namespace vel
