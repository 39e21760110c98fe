/*
 * Holds the calendar's day names, month names and colours in fixed arrays. Setters ignore indexes
 * out of range and values equal to the stored ones, and Assign copies the whole array. Every
 * change, and every Assign, goes through notify, which calls onChange only when a callback is set.
 */
#include "controls/DtMisc97.h"

#include <QLocale>

namespace vel {

namespace {
void notify(const std::function<void()>& f) {
  if (f) f();
}
}  // namespace

TDayName::TDayName() {
  const QLocale locale = QLocale::system();
  // QLocale::dayName numbers days 1 = Monday .. 7 = Sunday, the same numbering Day uses, so slot d
  // - 1 matches Day(d).
  for (int d = 1; d <= 7; ++d)
    m_names[d - 1] = locale.dayName(d, QLocale::ShortFormat).left(kMaxLength);
}

QString TDayName::Day(int isoWeekday) const {
  return isoWeekday >= 1 && isoWeekday <= 7 ? m_names[isoWeekday - 1] : QString();
}

void TDayName::SetDay(int isoWeekday, const QString& name) {
  if (isoWeekday < 1 || isoWeekday > 7) return;
  // The comparison uses the cut text, so a longer name whose first kMaxLength characters equal the
  // stored name raises no onChange.
  const QString cut = name.left(kMaxLength);
  if (m_names[isoWeekday - 1] == cut) return;
  m_names[isoWeekday - 1] = cut;
  notify(onChange);
}

void TDayName::Assign(const TDayName& other) {
  m_names = other.m_names;
  // Assign notifies even when the copied names equal the current ones.
  notify(onChange);
}

TMonthName::TMonthName() {
  const QLocale locale = QLocale::system();
  for (int m = 1; m <= 12; ++m)
    m_names[m - 1] = locale.standaloneMonthName(m, QLocale::LongFormat).left(kMaxLength);
}

QString TMonthName::Month(int month) const {
  return month >= 1 && month <= 12 ? m_names[month - 1] : QString();
}

void TMonthName::SetMonth(int month, const QString& name) {
  if (month < 1 || month > 12) return;
  const QString cut = name.left(kMaxLength);
  if (m_names[month - 1] == cut) return;
  m_names[month - 1] = cut;
  notify(onChange);
}

void TMonthName::Assign(const TMonthName& other) {
  m_names = other.m_names;
  notify(onChange);
}

void TCalendarColors::set(size_t i, TColor c) {
  // There is no range check here: the only callers are the public setters, which pass the fixed
  // indexes 0 to 5.
  if (m_colors[i] == c) return;
  m_colors[i] = c;
  notify(onChange);
}

void TCalendarColors::Assign(const TCalendarColors& other) {
  m_colors = other.m_colors;
  notify(onChange);
}

}  // namespace vel
