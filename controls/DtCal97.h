// TCalendar97: a month calendar drawn entirely by the control: title (month and year) between
// four repeating arrow buttons (year and month back and forward), the day-name row, six weeks
// of days, optional ISO week numbers, a today button, weekend colours, a month menu on the
// title, and keyboard navigation (arrows, Page Up/Down, Home/End, Space, Enter, Esc).
// It sizes itself from its font. The date logic lives in CalendarModel (calendarmodel.h).
//
// Events are Qt signals with the system's names: OnDateChange (every move), OnDateClick
// (release over a day or the today button), OnKeyEnter, OnKeyCancel, OnKillFocus, OnDblClick,
// OnMouseUp, BeforeNewMonth/AfterNewMonth(first day, last day).
// "Today" comes from vel::clock() (tests install a FakeClock before creating the calendar).
// GUI thread only.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "controls/DtMisc97.h"
#include "controls/calendarmodel.h"
#include "controls/vcltypes.h"

class QMenu;

namespace vel {

class TCalendar97 : public QWidget {
  Q_OBJECT

 public:
  // The areas of the control, recomputed from the font (see layout()).
  struct Layout {
    int CW = 0, CH = 0, B = 0, M = 0, WC = 0;
    int width = 0, height = 0;
    QRect prevYear, prevMonth, nextMonth, nextYear, title, dayNames, grid, today;
  };
  enum class Arrow { None, PrevYear, PrevMonth, NextMonth, NextYear };

  explicit TCalendar97(QWidget* parent = nullptr);
  ~TCalendar97() override;

  TDateTime Date() const { return m_model.Date(); }
  void setDate(TDateTime date);

  TCalendarColors& Colors() { return m_colors; }
  void setColors(const TCalendarColors& colors) { m_colors.Assign(colors); }
  TDayName& DayNames() { return m_dayNames; }
  TMonthName& MonthNames() { return m_monthNames; }

  int KeyRepeat() const { return m_keyRepeat; }
  void setKeyRepeat(int ms);
  bool OnlyMonth() const { return m_model.OnlyMonth(); }
  void setOnlyMonth(bool on);
  bool OnlyValidDates() const { return m_model.OnlyValidDates(); }
  void setOnlyValidDates(bool on);
  bool ShowNumWeek() const { return m_showNumWeek; }
  void setShowNumWeek(bool on);
  bool ShowToday() const { return m_showToday; }
  void setShowToday(bool on);
  int StartOfWeek() const { return m_model.StartOfWeek(); }
  void setStartOfWeek(int isoWeekday);
  int StartOfWeekEnd() const { return m_model.StartOfWeekEnd(); }
  void setStartOfWeekEnd(int isoWeekday);
  int WeekEndDays() const { return m_model.WeekEndDays(); }
  void setWeekEndDays(int days);
  TBevelCut BevelInner() const { return m_bevelInner; }
  void setBevelInner(TBevelCut b);
  TBevelCut BevelOuter() const { return m_bevelOuter; }
  void setBevelOuter(TBevelCut b);
  TBorderStyle BorderStyle() const { return m_borderStyle; }
  void setBorderStyle(TBorderStyle b);
  bool TabStop() const { return m_tabStop; }
  void setTabStop(bool on);

  // The valid-date list (OnlyValidDates): dates the user may pick.
  void AddValidDate(TDateTime date);
  void ClearValidDates();

  CalendarModel& model() { return m_model; }
  const Layout& layout() const { return m_layout; }
  // Recomputes the areas from the font and resizes the control to them.
  void updateLayout();
  // The slot (1..42) strictly inside the grid at a client point, or 0.
  int slotAt(const QPoint& p) const;
  Arrow arrowAt(const QPoint& p) const;
  QMenu* monthMenu() const { return m_monthMenu.get(); }
  // The repeat of a held arrow button (interval KeyRepeat); repeatTick is one of its ticks.
  const QTimer& repeatTimer() const { return m_repeatTimer; }
  void repeatTick();
  // The "TODAY" picture; its top-left pixel's colour is transparent.
  static QImage todayImage();

  QSize sizeHint() const override;

 signals:
  void OnDateChange();
  void OnDateClick();
  void OnKeyEnter();
  void OnKeyCancel();
  void OnKillFocus();
  void OnDblClick();
  void OnMouseUp();
  void BeforeNewMonth(double fromDate, double tillDate);
  void AfterNewMonth(double fromDate, double tillDate);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void stepArrow(Arrow a);
  void drawFrame(QPainter& p);
  void drawTitle(QPainter& p);
  void drawArrows(QPainter& p);
  void drawDayNames(QPainter& p);
  void drawGrid(QPainter& p);
  void drawSlot(QPainter& p, int slot);
  void drawToday(QPainter& p);
  QRect slotRect(int slot) const;
  QColor colorOfDate(TDateTime date) const;
  void chooseMonthFromMenu(int month);

  CalendarModel m_model;
  TCalendarColors m_colors;
  TDayName m_dayNames;
  TMonthName m_monthNames;
  QImage m_todayImage;
  std::unique_ptr<QMenu> m_monthMenu;
  QTimer m_repeatTimer;
  Arrow m_repeatArrow = Arrow::None;
  Layout m_layout;
  int m_keyRepeat = 100;
  bool m_showNumWeek = false;
  bool m_showToday = true;
  bool m_tabStop = false;
  bool m_gridPressed = false;
  TBevelCut m_bevelInner = bvNone;
  TBevelCut m_bevelOuter = bvRaised;
  TBorderStyle m_borderStyle = bsNone;
};

}  // namespace vel
