/*
 * Draws and drives a month calendar widget on top of CalendarModel, which holds the date, the slot
 * grid and the stepping rules. updateLayout derives all geometry from the font and options into
 * m_layout. Every hit test (slotAt, arrowAt, the today and title rectangles) and the draw routines
 * read their rectangles from that struct, so it must run before painting or input. Input handlers
 * turn keys, clicks, drags and the arrow repeat timer into model steps and then call update(). The
 * model's callbacks, wired in the constructor, turn its changes into repaints and Qt signals.
 * paintEvent redraws the whole control in a fixed order and draws the today button last, over the
 * grid's bottom-right corner.
 */
#include "controls/DtCal97.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/BmBmp.h"
#include "controls/frame3d.h"
#include "controls/uicolors.h"
#include "controls/uidates.h"
#include "controls/uimath.h"
#include "core/base/clock.h"

namespace vel {

namespace {

// A rectangle whose right and bottom edges belong to it (a point on an edge hits it).
QRect edges(int left, int top, int right, int bottom) {
  // The two-point QRect constructor keeps right() == right, so contains() hits both edges.
  // Neighbouring buttons built this way share a pixel column: prevYear and prevMonth both include
  // x = 2M+B.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Fills a triangle with its tip at the middle of r's left (or right) side and its base on the
// opposite side. The brush is reset afterwards, but the pen stays at color.
void triangle(QPainter& p, const QRect& r, bool left, const QColor& color) {
  QPolygon tri;
  if (left) {
    tri << QPoint(r.left(), r.center().y()) << QPoint(r.right(), r.top())
        << QPoint(r.right(), r.bottom());
  } else {
    tri << QPoint(r.right(), r.center().y()) << QPoint(r.left(), r.top())
        << QPoint(r.left(), r.bottom());
  }
  p.setPen(color);
  p.setBrush(color);
  p.drawPolygon(tri);
  p.setBrush(Qt::NoBrush);
}

}  // namespace

// m_todayImage is built in the initializer list because updateLayout, called at the end of this
// constructor, sizes the today button from its width.
TCalendar97::TCalendar97(QWidget* parent) : QWidget(parent), m_todayImage(todayImage()) {
  // Mouse tracking delivers moves with no button held, which the hover highlight in mouseMoveEvent
  // depends on.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  m_monthMenu = std::make_unique<QMenu>();
  // Twelve actions in month order. mousePressEvent relabels them by index before each popup.
  for (int m = 1; m <= 12; ++m) {
    QAction* a = m_monthMenu->addAction(m_monthNames.Month(m));
    // Each lambda captures its own month number, 1 for January to 12 for December.
    connect(a, &QAction::triggered, this, [this, m] { chooseMonthFromMenu(m); });
  }
  m_repeatTimer.setInterval(m_keyRepeat);
  connect(&m_repeatTimer, &QTimer::timeout, this, &TCalendar97::repeatTick);

  // Colour and name changes only repaint; they do not touch the font-derived geometry.
  m_colors.onChange = [this] { update(); };
  m_dayNames.onChange = [this] { update(); };
  m_monthNames.onChange = [this] { update(); };
  m_model.onDateChange = [this] { emit OnDateChange(); };
  m_model.onMonthSetUp = [this] { update(); };
  m_model.beforeNewMonth = [this](TDateTime from, TDateTime till) {
    emit BeforeNewMonth(from, till);
  };
  m_model.afterNewMonth = [this](TDateTime from, TDateTime till) {
    emit AfterNewMonth(from, till);
  };
  // The window's creation: no date yet means today.
  m_model.setDate(clock().now());
  // Without this call m_layout would stay all zero, every hit test would miss and the widget would
  // have no size.
  updateLayout();
}

TCalendar97::~TCalendar97() {
  m_model.clearValidDates();
}

// Pixel (0,0) is never painted over, because the frame starts at (1,1). It keeps the magenta fill,
// which drawToday passes as the transparent colour.
QImage TCalendar97::todayImage() {
  // A small page of a tear-off calendar with a red ring, on a magenta (transparent) ground.
  QImage img(18, 14, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  p.setPen(QColor(128, 128, 128));
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(1, 1, 15, 11);
  p.fillRect(2, 2, 14, 3, QColor(0, 0, 128));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(220, 0, 0), 1.5));
  p.setRenderHint(QPainter::Antialiasing);
  p.drawEllipse(QRectF(5.5, 5.5, 7, 5.5));
  return img;
}

void TCalendar97::setDate(TDateTime date) {
  // Only the day part is compared: 2025-01-15 09:00 floors to the serial of 2025-01-15. Setting
  // any time on the day already shown therefore neither calls the model nor repaints.
  if ((date == 0 ? 0 : std::floor(date)) == m_model.Date()) return;
  m_model.setDate(date);
  update();
}

void TCalendar97::setKeyRepeat(int ms) {
  // Clamped to at least 1 ms, so 0 or a negative value becomes 1.
  m_keyRepeat = std::max(1, ms);
  m_repeatTimer.setInterval(m_keyRepeat);
}

void TCalendar97::setOnlyMonth(bool on) {
  // The early return keeps an unchanged value from re-running layout. Turning OnlyMonth on changes
  // the width, because updateLayout then forces week numbers and the today button off.
  if (on == m_model.OnlyMonth()) return;
  m_model.setOnlyMonth(on);
  updateLayout();
}

void TCalendar97::setOnlyValidDates(bool on) {
  m_model.setOnlyValidDates(on);
  update();
}

void TCalendar97::setShowNumWeek(bool on) {
  // Week numbers change the width by WC (3*CW), hence the relayout. While OnlyMonth is on,
  // updateLayout sets this flag back to false at once.
  if (on == m_showNumWeek) return;
  m_showNumWeek = on;
  updateLayout();
}

void TCalendar97::setShowToday(bool on) {
  // No relayout is needed: the today rectangle is reserved whatever this flag is.
  m_showToday = on;
  update();
}

void TCalendar97::setStartOfWeek(int isoWeekday) {
  // Week start and weekend settings change which weekday heads each column and which dates get the
  // weekend colour, not the geometry, so a repaint suffices.
  m_model.setStartOfWeek(isoWeekday);
  update();
}

void TCalendar97::setStartOfWeekEnd(int isoWeekday) {
  m_model.setStartOfWeekEnd(isoWeekday);
  update();
}

void TCalendar97::setWeekEndDays(int days) {
  m_model.setWeekEndDays(days);
  update();
}

void TCalendar97::setBevelInner(TBevelCut b) {
  m_bevelInner = b;
  update();
}

void TCalendar97::setBevelOuter(TBevelCut b) {
  m_bevelOuter = b;
  update();
}

void TCalendar97::setBorderStyle(TBorderStyle b) {
  m_borderStyle = b;
  update();
}

void TCalendar97::setTabStop(bool on) {
  m_tabStop = on;
  // StrongFocus lets Tab reach the control. drawSlot draws the dotted focus box only while this
  // flag is on.
  setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TCalendar97::AddValidDate(TDateTime date) {
  m_model.addValidDate(date);
  update();
}

void TCalendar97::ClearValidDates() {
  m_model.clearValidDates();
  update();
}

void TCalendar97::updateLayout() {
  // OnlyMonth overrides both options. Because they are cleared here, they stay off after OnlyMonth
  // is turned off again until they are set anew.
  if (m_model.OnlyMonth()) {
    m_showNumWeek = false;
    m_showToday = false;
  }
  const QFontMetrics fm(font());
  Layout l;
  // Example: averageCharWidth 6 and height 13 give CW = 10 (from 9.6), CH = 17 (from 17.33), B =
  // max(16, 15) = 16, M = 3, WC = 30. That makes the width 222 (252 with week numbers) and the
  // height 142.
  l.CW = static_cast<int>(RoundHalfEven(fm.averageCharWidth() * 1.6));
  l.CH = static_cast<int>(RoundHalfEven(fm.height() * 4.0 / 3.0));
  l.B = std::max(16, (3 * l.CW) / 2);
  l.M = l.B / 8 + 1;
  l.WC = 3 * l.CW;
  const int wc = m_showNumWeek ? l.WC : 0;
  // The width minus 4M and wc leaves 21*CW, seven day columns of 3*CW each. The height minus 2CH
  // and 2M leaves 6*CH, six week rows, and the grid below spans exactly that.
  l.width = 21 * l.CW + 4 * l.M + wc;
  l.height = 8 * l.CH + 2 * l.M;
  const int W = l.width, H = l.height, M = l.M, B = l.B, CH = l.CH;
  // Arrow buttons are B by B squares, B+1 pixels counting both edges, two at each end of the title
  // row. With the numbers above (W 222), prevYear spans x 6..22, prevMonth 22..38, nextMonth
  // 184..200 and nextYear 200..216.
  l.prevYear = edges(2 * M, M, 2 * M + B, M + B);
  l.prevMonth = edges(2 * M + B, M, 2 * M + 2 * B, M + B);
  l.nextMonth = edges(W - 2 * M - 2 * B, M, W - 2 * M - B, M + B);
  l.nextYear = edges(W - 2 * M - B, M, W - 2 * M, M + B);
  // The title sits between the inner arrows, one pixel clear of each, so a title click never also
  // hits an arrow.
  l.title = edges(2 * M + 2 * B + 1, M, W - 2 * M - 2 * B - 1, CH);
  l.dayNames = edges(M, CH + M, W - M, 2 * CH + M);
  // The grid's left edge, M + wc + M, is the same x at which drawDayNames starts the day names.
  l.grid = edges(2 * M + wc, 2 * CH + M, W - 2 * M, H - M);
  const int todayRight = W - 2 * M - B;
  // The today button ends where nextYear begins and lies over the grid's last row. With the
  // numbers above it spans x 178..200 and y 122..138, covering parts of slots 41 and 42.
  // mousePressEvent tests it before the grid, and paintEvent draws it after the grid.
  l.today = edges(todayRight - (m_todayImage.width() + 4), H - B - M - 1, todayRight, H - M - 1);
  m_layout = l;
  // The control's size follows only the font and options; layouts cannot stretch it.
  setFixedSize(W, H);
  update();
}

QSize TCalendar97::sizeHint() const {
  return QSize(m_layout.width, m_layout.height);
}

int TCalendar97::slotAt(const QPoint& p) const {
  const QRect& g = m_layout.grid;
  // The strict comparisons exclude the grid's own border pixels, so a point on its edge gives 0.
  if (p.x() <= g.left() || p.x() >= g.right() || p.y() <= g.top() || p.y() >= g.bottom()) return 0;
  const int row = (p.y() - g.top()) / m_layout.CH;
  const int col = (p.x() - g.left()) / (3 * m_layout.CW);
  // Example with CW 10, CH 17, grid left 6 and top 37: the point (100, 60) gives row 23/17 = 1,
  // col 94/30 = 3, slot 1*7+3+1 = 11. The guard keeps the result within 1..42.
  if (row > 5 || col > 6) return 0;
  return row * 7 + col + 1;
}

TCalendar97::Arrow TCalendar97::arrowAt(const QPoint& p) const {
  // On a shared edge pixel, the button tested first in this list wins.
  if (m_layout.prevYear.contains(p)) return Arrow::PrevYear;
  if (m_layout.prevMonth.contains(p)) return Arrow::PrevMonth;
  if (m_layout.nextMonth.contains(p)) return Arrow::NextMonth;
  if (m_layout.nextYear.contains(p)) return Arrow::NextYear;
  return Arrow::None;
}

QRect TCalendar97::slotRect(int slot) const {
  // Inverse of slotAt. With the numbers above, slot 11 gives row 1, col 3: the cell at
  // grid.left()+90, grid.top()+17, 30 wide and 17 high.
  const int row = (slot - 1) / 7, col = (slot - 1) % 7;
  const int w = 3 * m_layout.CW;
  return QRect(m_layout.grid.left() + col * w, m_layout.grid.top() + row * m_layout.CH, w,
               m_layout.CH);
}

QColor TCalendar97::colorOfDate(TDateTime date) const {
  // Dates, and any value not listed, fall through to the plain date colour.
  switch (m_model.dateColor(date)) {
    case CalendarModel::DateColor::Valid:
      return toQColor(m_colors.ColorValid());
    case CalendarModel::DateColor::WeekEnd:
      return toQColor(m_colors.ColorWeekEnd());
    case CalendarModel::DateColor::Dates:
      break;
  }
  return toQColor(m_colors.ColorDates());
}

void TCalendar97::stepArrow(Arrow a) {
  using Step = CalendarModel::Step;
  // The model receives the current time for its steps. None returns before the repaint.
  const TDateTime today = clock().now();
  switch (a) {
    case Arrow::PrevYear:
      m_model.step(Step::PrevYear, today);
      break;
    case Arrow::PrevMonth:
      m_model.step(Step::PrevMonth, today);
      break;
    case Arrow::NextMonth:
      m_model.step(Step::NextMonth, today);
      break;
    case Arrow::NextYear:
      m_model.step(Step::NextYear, today);
      break;
    case Arrow::None:
      return;
  }
  update();
}

void TCalendar97::repeatTick() {
  // A tick that finds no held arrow stops the timer instead of stepping.
  if (m_repeatArrow == Arrow::None) {
    m_repeatTimer.stop();
    return;
  }
  stepArrow(m_repeatArrow);
}

void TCalendar97::chooseMonthFromMenu(int month) {
  // The model chooses the day in the new month; the tests show 31 March 2021 becoming 28 February
  // 2021.
  m_model.chooseMonth(month);
  update();
}

// ---- input

void TCalendar97::keyPressEvent(QKeyEvent* e) {
  using Step = CalendarModel::Step;
  const TDateTime today = clock().now();
  // Each handled key becomes one model step computed against the current clock. Enter and Escape
  // only raise their signals.
  switch (e->key()) {
    case Qt::Key_Left:
      m_model.step(Step::PrevDay, today);
      break;
    case Qt::Key_Right:
      m_model.step(Step::NextDay, today);
      break;
    case Qt::Key_Up:
      m_model.step(Step::PrevWeek, today);
      break;
    case Qt::Key_Down:
      m_model.step(Step::NextWeek, today);
      break;
    case Qt::Key_PageUp:
      m_model.step(Step::PrevMonth, today);
      break;
    case Qt::Key_PageDown:
      m_model.step(Step::NextMonth, today);
      break;
    case Qt::Key_Home:
      m_model.step(Step::PrevYear, today);
      break;
    case Qt::Key_End:
      m_model.step(Step::NextYear, today);
      break;
    case Qt::Key_Space:
      m_model.step(Step::Today, today);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit OnKeyEnter();
      break;
    case Qt::Key_Escape:
      emit OnKeyCancel();
      break;
    default:
      // Unhandled keys go to QWidget and return here, so they neither clear the hover nor repaint.
      QWidget::keyPressEvent(e);
      return;
  }
  // A keyboard move leaves the mouse where it was, so the hover highlight is dropped rather than
  // left on a second slot.
  m_model.setHoverSlot(0);
  e->accept();
  update();
}

void TCalendar97::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // Areas are tested in a fixed order and the first hit wins: arrows, the today button (only when
  // shown), the title, then the grid unless OnlyMonth. The order matters where the today button
  // lies over the grid.
  const Arrow arrow = arrowAt(p);
  if (arrow != Arrow::None) {
    m_repeatArrow = arrow;
    // The first step happens at once in stepArrow. The timer supplies the repeats every KeyRepeat
    // ms until mouseReleaseEvent stops it.
    m_repeatTimer.start(m_keyRepeat);
    stepArrow(arrow);
  } else if (m_showToday && m_layout.today.contains(p)) {
    m_model.step(CalendarModel::Step::Today, clock().now());
    update();
  } else if (m_layout.title.contains(p)) {
    // Labels are refreshed from m_monthNames before each popup, because name changes otherwise
    // only trigger a repaint. The bound on actions.size() keeps indexing within the menu.
    const auto actions = m_monthMenu->actions();
    for (int m = 1; m <= 12 && m <= actions.size(); ++m)
      actions[m - 1]->setText(m_monthNames.Month(m));
    m_monthMenu->popup(mapToGlobal(p));
  } else if (!m_model.OnlyMonth()) {
    const int slot = slotAt(p);
    if (slot != 0) {
      // m_gridPressed marks a press that began on the grid. mouseMoveEvent drags the date only
      // while it is set.
      m_gridPressed = true;
      if (m_model.isSelectableSlot(slot)) {
        // The date moves by the difference in days: clicking the 20th while the 4th is selected
        // passes 16.
        m_model.moveDays(static_cast<int>(m_model.slotDate(slot) - m_model.Date()));
        update();
      } else if (m_model.slotDay(slot) == 0) {
        m_gridPressed = false;
      }
    }
  }
  QWidget::mousePressEvent(e);
}

void TCalendar97::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_gridPressed) {
    m_gridPressed = false;
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  }
  const int slot = slotAt(p);
  // The click is judged at the release point. In OnlyMonth mode a grid press does not move the
  // date, yet a release over a selectable slot still raises OnDateClick. The grid is tested before
  // the today button here.
  if (slot != 0 && m_model.isSelectableSlot(slot)) {
    emit OnDateClick();
  } else if (m_showToday && m_layout.today.contains(p)) {
    // With OnlyValidDates the today button raises the click only for a valid today.
    if (!m_model.OnlyValidDates() || m_model.isValidDate(std::floor(clock().now())))
      emit OnDateClick();
  }
  // Any release ends an arrow repeat, wherever the pointer is.
  m_repeatTimer.stop();
  m_repeatArrow = Arrow::None;
  emit OnMouseUp();
  QWidget::mouseReleaseEvent(e);
}

void TCalendar97::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  const int slot = slotAt(p);
  const bool held = (e->buttons() & Qt::LeftButton) != 0;
  // Only an in-month day that is not the current one can be hovered or dragged to. Anything else
  // clears an existing hover in the else branch.
  if (slot != 0 && m_model.slotDay(slot) != 0 && slot != m_model.CurrentSlot()) {
    if (!m_model.isSelectableSlot(slot)) return;  // a date outside the valid-date list
    // With the left button held after a grid press, moving over a day moves the date there at once
    // and drops the hover, since the selected frame takes its place.
    if (held && m_gridPressed && !m_model.OnlyMonth()) {
      m_model.moveDays(static_cast<int>(m_model.slotDate(slot) - m_model.Date()));
      m_model.setHoverSlot(0);
      update();
    } else if (slot != m_model.HoverSlot()) {
      m_model.setHoverSlot(slot);
      update();
    }
  } else if (m_model.HoverSlot() != 0) {
    m_model.setHoverSlot(0);
    update();
  }
  QWidget::mouseMoveEvent(e);
}

void TCalendar97::mouseDoubleClickEvent(QMouseEvent* e) {
  // Raised for a double click anywhere on the control, not only on a day.
  emit OnDblClick();
  QWidget::mouseDoubleClickEvent(e);
}

void TCalendar97::leaveEvent(QEvent* e) {
  // Leaving the control drops the hover, because no move event arrives to clear it.
  if (m_model.HoverSlot() != 0) {
    m_model.setHoverSlot(0);
    update();
  }
  QWidget::leaveEvent(e);
}

void TCalendar97::focusInEvent(QFocusEvent* e) {
  // Focus decides whether the selected slot shows its dotted box, so both focus events repaint.
  update();
  QWidget::focusInEvent(e);
}

void TCalendar97::focusOutEvent(QFocusEvent* e) {
  update();
  emit OnKillFocus();
  QWidget::focusOutEvent(e);
}

void TCalendar97::changeEvent(QEvent* e) {
  // Every size derives from the font, so a font change re-runs layout and resizes the control.
  // Enabling or disabling switches the days between normal and embossed drawing.
  if (e->type() == QEvent::FontChange) updateLayout();
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

// ---- painting

void TCalendar97::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The client area is filled with the panel colour first, and each later step paints over it. The
  // today button comes last, so it covers the grid cells beneath it.
  p.fillRect(rect(), toQColor(m_colors.ColorPanel()));
  drawFrame(p);
  drawTitle(p);
  drawArrows(p);
  drawDayNames(p);
  drawGrid(p);
  drawToday(p);
}

void TCalendar97::drawFrame(QPainter& p) {
  const QColor shadow = toQColor(clBtnShadow), light = toQColor(clBtnHighlight);
  const QColor face = toQColor(clBtnFace);
  QColor last = Qt::black;  // what a "space" line takes when it is the first one drawn
  // bsSingle pulls the frame's right and bottom edges in by 2 pixels.
  const int shrink = m_borderStyle == bsSingle ? 2 : 0;
  // Each call draws one ring inset by its number, and lowered and raised swap the same two
  // colours. last holds the colour a bvSpace ring repeats: an outer bvRaised with an inner bvSpace
  // draws the inner ring in the shadow colour.
  auto line = [&](TBevelCut cut, int inset) {
    const QRect r(QPoint(inset, inset),
                  QPoint(width() - 1 - inset - shrink, height() - 1 - inset - shrink));
    switch (cut) {
      case bvLowered:
        drawFrame3D(p, r, shadow, light);
        last = light;
        break;
      case bvRaised:
        drawFrame3D(p, r, light, shadow);
        last = shadow;
        break;
      case bvNone:
        drawFrame3D(p, r, face, face);
        last = face;
        break;
      case bvSpace:
        drawFrame3D(p, r, last, last);
        break;
    }
  };
  // The outer ring is drawn first, so an inner bvSpace copies the outer ring's colour.
  line(m_bevelOuter, 0);
  line(m_bevelInner, 1);
}

void TCalendar97::drawTitle(QPainter& p) {
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(toQColor(m_colors.ColorTitle()));
  // A Year of 0 means no date is set, and the title stays empty.
  const QString title = m_model.Year() == 0 ? QString()
                                            : m_monthNames.Month(m_model.Month()) + " " +
                                                  QString::number(m_model.Year());
  p.drawText(m_layout.title, Qt::AlignCenter | Qt::TextSingleLine, title);
  // Restores the widget font for the routines that follow.
  p.setFont(font());
}

void TCalendar97::drawArrows(QPainter& p) {
  const QColor panel = toQColor(m_colors.ColorPanel());
  const QColor arrow = toQColor(m_colors.ColorArrow());
  // q insets the glyph from the button's border: B 16 gives 4 pixels on each side.
  const int q = m_layout.B / 4;
  auto button = [&](const QRect& r, bool left, bool twice) {
    p.fillRect(r, panel);
    drawFrame3D(p, r, toQColor(clBtnHighlight), toQColor(clBtnShadow));
    const QRect inner = r.adjusted(q, q, -q, -q);
    if (!twice) {
      triangle(p, inner, left, arrow);
      return;
    }
    // Year buttons split the inner rect into two triangles side by side, and an odd width gives
    // the extra pixel to the second. A 17-pixel button with q 4 has a 9-pixel inner rect, which
    // splits 4 and 5.
    const int half = inner.width() / 2;
    triangle(p, QRect(inner.left(), inner.top(), half, inner.height()), left, arrow);
    triangle(p, QRect(inner.left() + half, inner.top(), inner.width() - half, inner.height()), left,
             arrow);
  };
  button(m_layout.prevYear, true, true);
  button(m_layout.prevMonth, true, false);
  button(m_layout.nextMonth, false, false);
  button(m_layout.nextYear, false, true);
}

void TCalendar97::drawDayNames(QPainter& p) {
  const Layout& l = m_layout;
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(toQColor(m_colors.ColorTitle()));
  const int top = l.CH + l.M;
  int x = l.M;
  if (m_showNumWeek) {
    p.drawText(QRect(x, top, l.WC, l.CH), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromUtf8("N\u00b0"));
    x += l.WC;
  }
  x += l.M;
  for (int i = 0; i < 7; ++i) {
    // Maps column i to an ISO weekday starting at StartOfWeek. With StartOfWeek 7, column 0 gives
    // 7 and column 1 gives (7 - 1 + 1) % 7 + 1 = 1.
    const int wd = (m_model.StartOfWeek() - 1 + i) % 7 + 1;
    p.drawText(QRect(x + i * 3 * l.CW, top, 3 * l.CW, l.CH), Qt::AlignCenter | Qt::TextSingleLine,
               m_dayNames.Day(wd));
  }
  p.setFont(font());
  // A two-pixel engraved rule, shadow over white, runs just above the grid between the margins.
  // The week-number column gets a matching vertical rule.
  const int y = l.grid.top() - 2;
  p.setPen(toQColor(clBtnShadow));
  p.drawLine(l.M, y, width() - l.M - 1, y);
  p.setPen(Qt::white);
  p.drawLine(l.M, y + 1, width() - l.M - 1, y + 1);
  if (m_showNumWeek) {
    const int vx = l.M + l.WC;
    p.setPen(toQColor(clBtnShadow));
    p.drawLine(vx, top, vx, height() - 4);
    p.setPen(Qt::white);
    p.drawLine(vx + 1, top, vx + 1, height() - 4);
  }
}

void TCalendar97::drawGrid(QPainter& p) {
  p.fillRect(m_layout.grid, toQColor(m_colors.ColorPanel()));
  // Every slot is drawn, empty ones included, so days from the previously shown month are painted
  // over.
  for (int slot = 1; slot <= CalendarModel::kSlots; ++slot) drawSlot(p, slot);
  if (m_showNumWeek) {
    p.setPen(toQColor(m_colors.ColorTitle()));
    for (int row = 0; row < 6; ++row) {
      const int week = m_model.weekNumberOfRow(row);
      // Rows for which the model reports week 0 get no label.
      if (week == 0) continue;
      p.drawText(
          QRect(m_layout.M, m_layout.grid.top() + row * m_layout.CH, m_layout.WC, m_layout.CH),
          Qt::AlignCenter | Qt::TextSingleLine, QString::number(week));
    }
  }
}

void TCalendar97::drawSlot(QPainter& p, int slot) {
  const QRect cell = slotRect(slot);
  const int day = m_model.slotDay(slot);
  p.fillRect(cell, toQColor(m_colors.ColorPanel()));
  // Empty slots keep only the panel background.
  if (day == 0) return;
  const TDateTime date = m_model.slotDate(slot);
  // Slot 42 is never drawn as selected. No selection or hover is shown in OnlyMonth mode or while
  // disabled.
  const bool selected =
      slot == m_model.CurrentSlot() && !m_model.OnlyMonth() && isEnabled() && slot <= 41;
  const bool hover =
      !selected && slot == m_model.HoverSlot() && !m_model.OnlyMonth() && isEnabled();
  QFont f = font();
  f.setBold(selected || hover);
  p.setFont(f);
  const int flags = Qt::AlignCenter | Qt::TextSingleLine;
  const QString text = QString::number(day);
  // When the control is disabled, and under OnlyValidDates for every date not in the list, the day
  // uses the engraved look instead of a colour.
  if (!isEnabled() || (m_model.OnlyValidDates() && !m_model.isValidDate(date))) {
    DrawEmbossedText(p, text, cell, flags);
  } else {
    p.setPen(colorOfDate(date));
    p.drawText(cell, flags, text);
  }
  const QRect frame = cell.adjusted(0, 0, -1, -1);
  if (selected) {
    // With no date (0) the selected frame is drawn in the face colour. Otherwise it uses shadow
    // then white, and hover below uses the same pair in the opposite order.
    if (m_model.Date() == 0) {
      drawFrame3D(p, frame, toQColor(clBtnFace), toQColor(clBtnFace));
    } else {
      drawFrame3D(p, frame, toQColor(clBtnShadow), Qt::white);
    }
    // The dotted focus box appears only while the control has focus and TabStop is on.
    if (hasFocus() && m_tabStop) {
      QPen dots(toQColor(m_colors.ColorDates()), 1, Qt::DotLine);
      p.setPen(dots);
      p.drawRect(frame.adjusted(2, 2, -2, -2));
    }
  } else if (hover) {
    drawFrame3D(p, frame, Qt::white, toQColor(clBtnShadow));
  }
  // Restores the regular font after a bold day.
  p.setFont(font());
}

void TCalendar97::drawToday(QPainter& p) {
  const QRect& r = m_layout.today;
  p.fillRect(r, toQColor(m_colors.ColorPanel()));
  // The area is cleared first, whether or not the button is shown.
  if (!m_showToday) return;
  drawFrame3D(p, r, toQColor(clBtnHighlight), toQColor(clBtnShadow));
  // The image is drawn unstretched, two pixels inside its frame, with its own top-left pixel as
  // the transparent key.
  DrawTransparentBitmap(
      p, m_todayImage,
      QRect(r.left() + 2, r.top() + 2, m_todayImage.width(), m_todayImage.height()), false,
      QColor(m_todayImage.pixel(0, 0)));
}

}  // namespace vel
