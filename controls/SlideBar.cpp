/*
 * Draws and drives a track-bar widget. The value Position in Min..Max maps to a thumb picture
 * placed along a groove, and drags, clicks, keys and property writers all end in setPosition,
 * which repaints and raises OnChange. Geometry comes from helpers that share one scale: scale
 * turns a value into pixels, thumbRect and tickPositions place the thumb and ticks with it, and
 * valueAt turns a pixel back into a value. Each thumb picture is drawn once per style into
 * m_thumb, so every size calculation follows the current style. Orientation follows the widget's
 * shape on resize and swaps the thumb to the matching picture.
 */
#include "controls/SlideBar.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "controls/uimath.h"

namespace vel {

namespace {

// ---- thumb pictures

QImage blank(int w, int h) {
  // Premultiplied ARGB filled transparent, so everything outside the drawn outline shows the
  // widget behind the thumb.
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// Fills the outline with a diagonal gradient, lighter at the top-left and darker at the
// bottom-right, and strokes it in dark grey; every thumb picture except the circle is built on
// this.
QImage shape(int w, int h, const QPolygon& outline, const QColor& face) {
  QImage img = blank(w, h);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, face.lighter(135));
  g.setColorAt(1, face.darker(115));
  p.setBrush(g);
  p.setPen(QColor(64, 64, 64));
  p.drawPolygon(outline);
  return img;
}

// A grey block with white highlight lines along its top and left edges.
QImage bar(int w, int h) {
  QImage img = shape(w, h, QPolygon(QRect(0, 0, w - 1, h - 1)), QColor(212, 208, 200));
  QPainter p(&img);
  p.setPen(Qt::white);
  p.drawLine(1, 1, w - 3, 1);
  p.drawLine(1, 1, 1, h - 3);
  // A grip line across the middle, along the thumb's long side.
  p.setPen(QColor(128, 128, 128));
  // Taller than wide gets a vertical grip line, otherwise a horizontal one; e.g. 11 x 21 gets a
  // line at x = 5 from y = 3 to 17.
  if (h > w) {
    p.drawLine(w / 2, 3, w / 2, h - 4);
  } else {
    p.drawLine(3, h / 2, w - 4, h / 2);
  }
  return img;
}

QImage circle(int d) {
  QImage img = blank(d, d);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient centre sits up and left of the middle, at 0.35 of the diameter, with a radius of
  // 0.7 of it, so the white spot lies toward the top-left.
  QRadialGradient g(d * 0.35, d * 0.35, d * 0.7);
  g.setColorAt(0, QColor(255, 255, 255));
  g.setColorAt(1, QColor(120, 140, 170));
  p.setBrush(g);
  p.setPen(QColor(64, 64, 64));
  // The half-pixel offset puts the one-pixel antialiased pen on pixel centres and keeps the
  // ellipse inside the d x d image.
  p.drawEllipse(QRectF(0.5, 0.5, d - 1, d - 1));
  return img;
}

QImage diamond(int size, const QColor& face) {
  // The four corners are the midpoints of the edges; e.g. size 13 gives m = 6 and points (6,0),
  // (12,6), (6,12), (0,6).
  const int m = size / 2;
  QPolygon poly;
  poly << QPoint(m, 0) << QPoint(size - 1, m) << QPoint(m, size - 1) << QPoint(0, m);
  return shape(size, size, poly, face);
}

enum class Point { Up, Down, Left, Right, UpDown, LeftRight, None };

// Builds a block with a pointed end whose tip is half the width (or half the height) long, so the
// slopes run at 45 degrees; e.g. Down at 11 x 19 has hw = 5, shoulders at y = 13 and the tip at
// (5, 18).
QImage pointer(int w, int h, Point dir) {
  QPolygon poly;
  const int hw = w / 2, hh = h / 2;
  switch (dir) {
    case Point::Down:
      poly << QPoint(0, 0) << QPoint(w - 1, 0) << QPoint(w - 1, h - 1 - hw) << QPoint(hw, h - 1)
           << QPoint(0, h - 1 - hw);
      break;
    case Point::Up:
      poly << QPoint(hw, 0) << QPoint(w - 1, hw) << QPoint(w - 1, h - 1) << QPoint(0, h - 1)
           << QPoint(0, hw);
      break;
    case Point::UpDown:
      poly << QPoint(hw, 0) << QPoint(w - 1, hw) << QPoint(w - 1, h - 1 - hw) << QPoint(hw, h - 1)
           << QPoint(0, h - 1 - hw) << QPoint(0, hw);
      break;
    case Point::Right:
      poly << QPoint(0, 0) << QPoint(w - 1 - hh, 0) << QPoint(w - 1, hh)
           << QPoint(w - 1 - hh, h - 1) << QPoint(0, h - 1);
      break;
    case Point::Left:
      poly << QPoint(hh, 0) << QPoint(w - 1, 0) << QPoint(w - 1, h - 1) << QPoint(hh, h - 1)
           << QPoint(0, hh);
      break;
    case Point::LeftRight:
      poly << QPoint(hh, 0) << QPoint(w - 1 - hh, 0) << QPoint(w - 1, hh)
           << QPoint(w - 1 - hh, h - 1) << QPoint(hh, h - 1) << QPoint(0, hh);
      break;
    case Point::None:
      poly = QPolygon(QRect(0, 0, w - 1, h - 1));
      break;
  }
  return shape(w, h, poly, QColor(212, 208, 200));
}

}  // namespace

// The pixel sizes here set how much room the thumb leaves along the bar, since scale, groove,
// thumbRect and valueAt all read m_thumb's size.
QImage TSlideBar::thumbImage(TThumbStyle style) {
  switch (style) {
    case tsBar1:
      return bar(11, 21);
    case tsBar2:
      return bar(9, 17);
    case tsBar3:
      return bar(21, 11);
    case tsBar4:
      return bar(17, 9);
    case tsCircle1:
      return circle(15);
    case tsSquare1:
      return shape(13, 13, QPolygon(QRect(0, 0, 12, 12)), QColor(150, 170, 200));
    case tsDiamond1:
      return diamond(11, QColor(212, 208, 200));
    case tsDiamond2:
      return diamond(13, QColor(120, 150, 210));
    case tsDiamond3:
      return diamond(15, QColor(200, 120, 120));
    case tsDiamond4:
      return diamond(17, QColor(120, 190, 120));
    case tsStdDown:
      return pointer(11, 19, Point::Down);
    case tsStdUp:
      return pointer(11, 19, Point::Up);
    case tsStdVBar:
      return pointer(11, 19, Point::None);
    case tsStdUpDown:
      return pointer(11, 21, Point::UpDown);
    case tsStdLeft:
      return pointer(19, 11, Point::Left);
    case tsStdRight:
      return pointer(19, 11, Point::Right);
    case tsStdHBar:
      return pointer(19, 11, Point::None);
    case stStdLeftRight:
      return pointer(21, 11, Point::LeftRight);
  }
  // Reached only for a value outside the listed enumerators.
  throw std::invalid_argument("TSlideBar.SetThumbStyle: Bad value");
}

// Swaps a style to its counterpart from the table when the style belongs to the other orientation;
// styles found in no pair, and styles already right for o, come back unchanged.
TThumbStyle TSlideBar::thumbForOrientation(TThumbStyle style, TOrientation o) {
  // Pairs of (horizontal bar's thumb, vertical bar's thumb).
  static const std::pair<TThumbStyle, TThumbStyle> pairs[] = {
      {tsBar2, tsBar4},        {tsBar1, tsBar3},     {tsStdVBar, tsStdHBar},
      {tsStdDown, tsStdRight}, {tsStdUp, tsStdLeft}, {tsStdUpDown, stStdLeftRight},
  };
  for (const auto& [horizontal, vertical] : pairs) {
    if (o == orHorizontal && style == vertical) return horizontal;
    if (o == orVertical && style == horizontal) return vertical;
  }
  return style;
}

// m_thumbStyle is declared before m_thumb, so its default is already set when m_thumb's
// initializer reads it. The 15 x 100 shape is vertical, matching the default m_orientation.
TSlideBar::TSlideBar(QWidget* parent) : QWidget(parent), m_thumb(thumbImage(m_thumbStyle)) {
  setFocusPolicy(Qt::StrongFocus);
  resize(15, 100);
}

// ---- properties

void TSlideBar::rangeChanged() {
  // A page is a tenth of the range, at least 1, taken in 64 bits so Max - Min cannot overflow;
  // e.g. 0..200 gives 20. setStepPage refuses it when the range is zero or less, so the old steps
  // stay.
  setStepPage(static_cast<int>(std::max<int64_t>(1, (int64_t{m_max} - m_min) / 10)));
  update();
}

void TSlideBar::setMin(int v) {
  m_min = v;
  rangeChanged();
}

void TSlideBar::setMax(int v) {
  m_max = v;
  rangeChanged();
}

void TSlideBar::setOrientation(TOrientation o) {
  // This early return also ends the echo: the resize below reaches resizeEvent, which calls back
  // here with the orientation already set.
  if (o == m_orientation) return;
  m_orientation = o;
  const bool tall = height() > width();
  // Swaps the sides only when the current shape contradicts o, so a 100 x 15 bar set vertical
  // becomes 15 x 100.
  if ((o == orHorizontal && tall) || (o == orVertical && width() > height()))
    resize(height(), width());
  setThumbStyle(thumbForOrientation(m_thumbStyle, o));
  update();
}

void TSlideBar::setStyle(TBarStyle s) {
  m_style = s;
  update();
}

void TSlideBar::setThickness(int t) {
  // Values outside 1..12 are dropped without notice.
  if (t < 1 || t > 12) return;
  m_thickness = t;
  update();
}

void TSlideBar::setThumbStyle(TThumbStyle t) {
  if (t == m_thumbStyle) return;
  // Checked before anything changes, so a throw leaves the old style and picture in place.
  if (t < tsBar1 || t > stStdLeftRight)
    throw std::invalid_argument("TSlideBar.SetThumbStyle: Bad value");
  m_thumb = thumbImage(t);
  m_thumbStyle = t;
  update();
}

void TSlideBar::setTicks(bool on) {
  m_ticks = on;
  update();
}

void TSlideBar::setTicksColor(TColor c) {
  m_ticksColor = c;
  update();
}

void TSlideBar::setFrequency(int f) {
  m_frequency = f;
  update();
}

void TSlideBar::setStepLine(int v) {
  // Refuses zero, negatives, unchanged values and steps larger than the range (in 64 bits so Max -
  // Min cannot wrap). The rule kept is StepLine <= StepPage, here by raising the page.
  if (v == m_stepLine || v <= 0 || v > int64_t{m_max} - m_min) return;
  m_stepLine = v;
  if (m_stepPage < m_stepLine) m_stepPage = m_stepLine;
}

void TSlideBar::setStepPage(int v) {
  if (v == m_stepPage || v <= 0 || v > int64_t{m_max} - m_min) return;
  m_stepPage = v;
  // Keeps StepLine <= StepPage from this side by lowering the line.
  if (m_stepLine > m_stepPage) m_stepLine = m_stepPage;
}

void TSlideBar::setFocusColor(TColor c) {
  m_focusColor = c;
  update();
}

void TSlideBar::setFlashColor(bool on) {
  if (on == m_flashColor) return;
  m_flashColor = on;
  // Switching on starts from a fixed colour; switching off returns the groove to silver, dropping
  // any colour flash had set.
  setFocusColor(on ? RGB(0, 255, 248) : clSilver);
}

void TSlideBar::setHandCursor(bool on) {
  m_handCursor = on;
  updateCursor();
}

void TSlideBar::setReadOnly(bool on) {
  m_readOnly = on;
  updateCursor();
}

void TSlideBar::setLabels(const QStringList& labels) {
  m_labels = labels;
  update();
}

void TSlideBar::updateCursor() {
  // The hand shows only when the thumb can be moved.
  if (m_handCursor && !m_readOnly) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void TSlideBar::flash(int previousPosition) {
  // Computed in double so Max - Min + 1 cannot overflow; it is zero only when Max = Min - 1.
  const double span = static_cast<double>(m_max) - m_min + 1;
  if (span == 0) return;
  // Maps the position to h, offset by 256; e.g. Min 0 and Max 767 give span 768, so position 100
  // yields raw 100 and h = 356.
  const double raw = 768.0 / span * previousPosition;
  // Bounds raw before the conversion to int, so NaN or huge values never reach it.
  if (!std::isfinite(raw) || std::fabs(raw) > 1e6) return;
  const int h = static_cast<int>(std::trunc(raw)) + 256;
  TColor c;
  // Piecewise ramps: each band of 256 fixes one or two channels and moves the third with h; e.g. h
  // = 356 falls in 256..511 and gives RGB(0, 255, 155). Any h outside 0..1536 leaves the colour as
  // it was.
  if (h >= 0 && h < 256)
    c = RGB(0, h, 255);
  else if (h >= 256 && h < 512)
    c = RGB(0, 255, 511 - h);
  else if (h >= 512 && h < 768)
    c = RGB(h - 512, 255, 0);
  else if (h >= 768 && h < 1024)
    c = RGB(255, (1024 - h) % 256, 0);
  else if (h >= 1024 && h < 1280)
    c = RGB(255, 0, h - 1024);
  else if (h >= 1280 && h <= 1536)
    c = RGB((1536 - h) % 256, 0, 255);
  else
    return;
  m_focusColor = c;
  update();
}

void TSlideBar::setPosition(int v) {
  // The colour comes from the position before this write, so it lags one change behind; it is
  // computed even when v is refused.
  if (m_flashColor) flash(m_position);
  // Out-of-range values are ignored, not clamped, yet the repaint and OnChange below still happen,
  // as they do for an unchanged value.
  if (v >= m_min && v <= m_max) m_position = v;
  update();
  emit OnChange();
}

// ---- geometry

double TSlideBar::scale() const {
  const int64_t range = int64_t{m_max} - m_min;
  // No range, or a reversed one, gives scale 0, which puts the thumb at the start.
  if (range <= 0) return 0;
  const int room =
      m_orientation == orVertical ? height() - m_thumb.height() : width() - m_thumb.width();
  // room below zero (a control smaller than its thumb) counts as 0; e.g. width 200 with a 13-wide
  // thumb over -100..100 gives 187 / 200 = 0.935 pixels per unit.
  return std::max(0, room) / static_cast<double>(static_cast<float>(range));
}

TSlideBar::Groove TSlideBar::groove() const {
  const int g = m_thickness;
  const int hw = m_thumb.width() / 2, hh = m_thumb.height() / 2;
  Groove r;
  if (m_orientation == orVertical) {
    // The groove is centred across the bar and thickness + 2 pixels wide including its bevel
    // lines; along the bar it runs from the thumb's centre at one end to its centre at the other.
    r.x1 = width() / 2 - g / 2 - 1;
    r.x2 = r.x1 + g + 1;
    // e.g. vertical 15 x 100 with an 11-high thumb: y1 = 5 and y2 = 100 - 11 + 5 = 94.
    r.y1 = hh;
    r.y2 = height() - m_thumb.height() + hh;
  } else {
    r.x1 = hw;
    r.x2 = width() - m_thumb.width() + hw;
    r.y1 = height() / 2 - g / 2 - 1;
    r.y2 = r.y1 + g + 1;
  }
  return r;
}

QRect TSlideBar::thumbRect() const {
  const int tw = m_thumb.width(), th = m_thumb.height();
  const float s = static_cast<float>(scale());
  if (m_orientation == orVertical) {
    // While dragged the thumb is centred on the mouse coordinate rather than on the value;
    // otherwise the value counts up from the bottom, so Max is at the top. E.g. 113 high with a
    // 13-high thumb over 0..100: scale 1, position 100 gives top 0 and position 0 gives 100.
    int top = m_grabbed ? m_lastCoord - th / 2
                        : height() -
                              static_cast<int>(RoundHalfEven(
                                  static_cast<float>(int64_t{m_position} - m_min) * s)) -
                              th;
    // The upper bound is held at 0 or more so std::clamp always gets lo <= hi, which keeps a thumb
    // larger than the control at the origin.
    top = std::clamp(top, 0, std::max(0, height() - th));
    return QRect(std::max(0, (width() - tw) / 2), top, tw, th);
  }
  // e.g. 200 x 20 over -100..100 with a 13-wide thumb, position 0: (0 + 100) * 0.935 = 93.5, which
  // RoundHalfEven turns into 94.
  int left =
      m_grabbed
          ? m_lastCoord - tw / 2
          : static_cast<int>(RoundHalfEven(static_cast<float>(int64_t{m_position} - m_min) * s));
  left = std::clamp(left, 0, std::max(0, width() - tw));
  return QRect(left, std::max(0, (height() - th) / 2), tw, th);
}

std::vector<int> TSlideBar::tickPositions() const {
  std::vector<int> ticks;
  const int64_t range = int64_t{m_max} - m_min;
  // Empty when ticks are off, the frequency is zero, the range is empty or the groove has no room.
  if (!m_ticks || m_frequency == 0 || range <= 0) return ticks;
  const Groove gr = groove();
  if (gr.empty()) return ticks;
  const float s = static_cast<float>(scale());
  // Every multiple of the frequency in Min..Max (64-bit, so the loop ends at the int limits).
  const int64_t f = std::abs(int64_t{m_frequency});
  // Integer division truncates toward zero, so for a positive Min the first multiple can fall
  // below it and is moved up one step; e.g. Min 7 and f 5 give 5, then 10. For -100..100 and f 25
  // the ticks are -100, -75, ..., 100: nine marks.
  int64_t first = int64_t{m_min} / f * f;
  if (first < m_min) first += f;
  for (int64_t v = first; v <= m_max; v += f) {
    const int offset = static_cast<int>(std::trunc(static_cast<float>(v - m_min) * s));
    if (m_orientation == orVertical) {
      // A tick at Max snaps to the groove's far end instead of the computed offset; vertical
      // offsets count up from the bottom of the groove.
      ticks.push_back(v == m_max ? gr.y1 : gr.y2 - offset - 1);
    } else {
      ticks.push_back(v == m_max ? gr.x2 - 1 : gr.x1 + offset);
    }
  }
  return ticks;
}

int TSlideBar::valueAt(const QPoint& p) const {
  const double range = static_cast<double>(m_max) - m_min;
  // Starts at Min, which stays the result when the bar is no larger than half the thumb.
  double v = m_min;
  if (m_orientation == orVertical) {
    // The span here is the size less half the thumb, unlike scale; e.g. 113 high with a 13-high
    // thumb gives 107, so over 0..100 y = 107 maps to 0 and y = 106 to 1, with Max at the top.
    const int h = height() - m_thumb.height() / 2;
    if (h > 0) v = (h - p.y()) / static_cast<double>(h) * range + m_min;
  } else {
    const int w = width() - m_thumb.width() / 2;
    // e.g. 200 wide with a 13-wide thumb gives 194: over -100..100, x = 194 maps to 100, x = 193
    // to 98.97 (rounded to 99) and x = 97 to 0.
    if (w > 0) v = p.x() / static_cast<double>(w) * range + m_min;
  }
  const double clamped =
      std::clamp(v, static_cast<double>(m_min), static_cast<double>(std::max(m_min, m_max)));
  return static_cast<int>(RoundHalfEven(clamped));
}

// ---- painting

void TSlideBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRect(rect());
  const Groove g = groove();
  if (!g.empty()) {
    const QColor dark(44, 44, 44), light(255, 255, 255);
    // Lowered puts the dark line on the top and left edges and the white on the bottom and right;
    // raised swaps them.
    const QColor first = m_style == bsLowered ? dark : light;
    const QColor second = m_style == bsLowered ? light : dark;
    // The groove's inside, within the bevel lines, shows FocusColor, which FlashColor changes with
    // the position.
    p.fillRect(QRect(QPoint(g.x1 + 1, g.y1 + 1), QPoint(g.x2 - 1, g.y2 - 1)),
               toQColor(m_focusColor));
    p.setPen(first);
    p.drawLine(g.x2, g.y1, g.x1, g.y1);
    p.drawLine(g.x1, g.y1, g.x1, g.y2);
    p.setPen(second);
    p.drawLine(g.x1, g.y2, g.x2, g.y2);
    p.drawLine(g.x2, g.y2, g.x2, g.y1 - 1);
    p.setPen(toQColor(m_ticksColor));
    const int gt = m_thickness;
    // Each tick is two short lines, one on each side of the groove, 3 to 7 pixels away from it.
    for (int t : tickPositions()) {
      if (m_orientation == orVertical) {
        p.drawLine(g.x1 - 3, t, g.x1 - 7, t);
        p.drawLine(g.x1 + gt + 3, t, g.x1 + gt + 7, t);
      } else {
        p.drawLine(t, g.y1 - 3, t, g.y1 - 7);
        p.drawLine(t, g.y1 + gt + 3, t, g.y1 + gt + 7);
      }
    }
  }
  // A disabled bar shows its groove but no thumb; changeEvent repaints when this changes.
  if (isEnabled()) p.drawImage(thumbRect().topLeft(), m_thumb);
  if (hasFocus()) {
    QPen dots(toQColor(clBtnShadow), 1, Qt::DotLine);
    p.setPen(dots);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TSlideBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A square counts as horizontal. This is how a resize swaps the thumb picture, through
  // setOrientation.
  setOrientation(width() >= height() ? orHorizontal : orVertical);
}

void TSlideBar::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(e);
}

void TSlideBar::focusInEvent(QFocusEvent* e) {
  update();
  QWidget::focusInEvent(e);
}

void TSlideBar::focusOutEvent(QFocusEvent* e) {
  update();
  QWidget::focusOutEvent(e);
}

// ---- input

void TSlideBar::keyPressEvent(QKeyEvent* e) {
  // Ignored so the key can go on to the parent.
  if (m_readOnly) {
    e->ignore();
    return;
  }
  // Steps stop at the limits; computed in 64 bits so a step near the int range cannot wrap.
  auto moveBy = [this](int64_t delta) {
    // e.g. position 100 with Max 100 and a page of 20 stays at 100; setPosition still raises
    // OnChange.
    const int64_t target = std::clamp<int64_t>(int64_t{m_position} + delta, m_min, m_max);
    setPosition(static_cast<int>(target));
  };
  switch (e->key()) {
    case Qt::Key_PageUp:
      moveBy(m_stepPage);
      break;
    case Qt::Key_PageDown:
      moveBy(-int64_t{m_stepPage});
      break;
    case Qt::Key_Up:
    case Qt::Key_Right:
      moveBy(m_stepLine);
      break;
    case Qt::Key_Left:
    case Qt::Key_Down:
      moveBy(-int64_t{m_stepLine});
      break;
    case Qt::Key_End:
      setPosition(m_max);
      break;
    case Qt::Key_Home:
      setPosition(m_min);
      break;
    default:
      // Other keys go to QWidget and are not accepted here.
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}

void TSlideBar::mousePressEvent(QMouseEvent* e) {
  // A read-only bar takes no focus from a click.
  if (m_readOnly) return;
  setFocus(Qt::MouseFocusReason);
  const QPoint p = e->position().toPoint();
  // A press beside the thumb does not grab; its effect comes at release. The coordinate is
  // recorded either way.
  m_grabbed = thumbRect().contains(p);
  m_lastCoord = along(p);
}

void TSlideBar::mouseMoveEvent(QMouseEvent* e) {
  // Only drags that began on the thumb and still hold the left button move it.
  if (m_readOnly || !m_grabbed || !(e->buttons() & Qt::LeftButton)) return;
  const QPoint p = e->position().toPoint();
  // Moves across the bar, with the coordinate along it unchanged, are skipped.
  if (along(p) == m_lastCoord) return;
  m_lastCoord = along(p);
  setPosition(valueAt(p));
}

void TSlideBar::mouseReleaseEvent(QMouseEvent* e) {
  if (m_readOnly || e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  // 64 bits so the one-unit step below cannot wrap at the int limits.
  int64_t target = m_position;
  if (m_grabbed) {
    target = valueAt(p);
  } else {
    const QRect t = thumbRect();
    // A click beside the thumb moves one unit toward the click; on a vertical bar Max is at the
    // top, so above the centre means up. A click on the centre line changes nothing but still
    // reaches setPosition.
    if (m_orientation == orVertical) {
      const int centre = t.top() + t.height() / 2;
      if (p.y() < centre) ++target;
      if (p.y() > centre) --target;
    } else {
      const int centre = t.left() + t.width() / 2;
      if (p.x() < centre) --target;
      if (p.x() > centre) ++target;
    }
  }
  // Cleared before setPosition so the repaint places the thumb by its value instead of by the
  // mouse.
  m_grabbed = false;
  // Clamped here, unlike a plain setPosition, so a click beside the thumb at a limit stays at that
  // limit.
  setPosition(static_cast<int>(std::clamp<int64_t>(target, m_min, std::max(m_min, m_max))));
}

}  // namespace vel
