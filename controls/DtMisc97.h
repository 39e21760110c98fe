// The calendar's name and colour objects. Each raises onChange when a value really changes;
// the calendar redraws on it.
//   TDayName         two-letter day names Monday..Sunday (index 1 = Monday .. 7 = Sunday)
//   TMonthName       month names January..December (index 1..12), at most 15 characters
//   TCalendarColors  the six colours of the calendar (TColor, system colours allowed)
// Created with the system locale's names. GUI thread only.
#pragma once

#include <QString>
#include <array>
#include <functional>

#include "controls/uicolors.h"
#include "core/base/datetime.h"

namespace vel {

class TDayName {
 public:
  static constexpr int kMaxLength = 2;
  TDayName();
  // 1 = Monday .. 7 = Sunday; the value is cut to two characters.
  QString Day(int isoWeekday) const;
  void SetDay(int isoWeekday, const QString& name);
  void Assign(const TDayName& other);

  std::function<void()> onChange;

 private:
  std::array<QString, 7> m_names;
};

class TMonthName {
 public:
  static constexpr int kMaxLength = 15;
  TMonthName();
  // 1 = January .. 12 = December; the value is cut to fifteen characters.
  QString Month(int month) const;
  void SetMonth(int month, const QString& name);
  void Assign(const TMonthName& other);

  std::function<void()> onChange;

 private:
  std::array<QString, 12> m_names;
};

class TCalendarColors {
 public:
  TColor ColorPanel() const { return m_colors[0]; }
  TColor ColorArrow() const { return m_colors[1]; }
  TColor ColorDates() const { return m_colors[2]; }
  TColor ColorWeekEnd() const { return m_colors[3]; }
  TColor ColorTitle() const { return m_colors[4]; }
  TColor ColorValid() const { return m_colors[5]; }
  void SetColorPanel(TColor c) { set(0, c); }
  void SetColorArrow(TColor c) { set(1, c); }
  void SetColorDates(TColor c) { set(2, c); }
  void SetColorWeekEnd(TColor c) { set(3, c); }
  void SetColorTitle(TColor c) { set(4, c); }
  void SetColorValid(TColor c) { set(5, c); }
  void Assign(const TCalendarColors& other);

  std::function<void()> onChange;

 private:
  void set(size_t i, TColor c);
  std::array<TColor, 6> m_colors{clBtnFace, clBlack, clBlack, clRed, clNavy, clBlue};
};

// The object of an entry of the valid-date list.
struct tDateObject {
  TDateTime Date = 0;
};

}  // namespace vel
