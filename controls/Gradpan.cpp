/*
 * Paints TGradPan once per paintEvent, in layers: the panel colour, then the chosen background (a
 * flat fill, a linear or two-sided gradient built from ColorTable's bands, or the bitmap), then
 * the caption and its effect copies, then the bevels when BorderWidth is non-zero. The macro-made
 * setters store a value and repaint, while setBitmap repaints only when an image background shows
 * it. On a movable panel, a left press records the hit zone, the global press point and the start
 * geometry. Each later move recomputes position or size from those three, never from the previous
 * move, and release ends the drag.
 */
#include "controls/Gradpan.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "controls/frame3d.h"
#include "controls/uimath.h"

namespace vel {

namespace {

enum class Anchor { Start, End, Centre };

// Draws text whose top lies at y and which starts, ends or is centred at x (in the painter's
// current frame).
void drawAnchored(QPainter& p, const QString& text, int x, int y, Anchor a) {
  // y is the text's top, so the baseline is y + ascent. End puts the right edge at x, and Centre
  // subtracts half the width rounded down, so an odd width leaves its extra pixel right of x.
  const QFontMetrics fm(p.font());
  const int w = fm.horizontalAdvance(text);
  int left = x;
  if (a == Anchor::End) left = x - w;
  if (a == Anchor::Centre) left = x - w / 2;
  p.drawText(QPoint(left, y + fm.ascent()), text);
}

// A 50x50 white image with a one-pixel black outline, so that a new panel has something to stretch
// or tile.
QImage defaultBitmap() {
  QImage img(50, 50, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 49, 49);
  return img;
}

}  // namespace

TGradPan::TGradPan(QWidget* parent) : QWidget(parent), m_bitmap(defaultBitmap()) {
  // The panel starts mouse-transparent to match m_moveable's false default. Mouse tracking
  // delivers moves with no button held, which updateCursorAt needs to change the cursor over the
  // edges.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setMouseTracking(true);
}

// ---- properties

void TGradPan::setBitmap(const QImage& image) {
  m_bitmap = image;
  // The other effects never draw the bitmap, so they need no repaint.
  if (m_effect == bdStretchImage || m_effect == bdTileImage) update();
}

// Each generated setter stores the value and schedules a repaint, even when the new value equals
// the old one.
#define VEL_GRADPAN_SETTER(name, member, type) \
  void TGradPan::name(type v) {                \
    member = v;                                \
    update();                                  \
  }
VEL_GRADPAN_SETTER(setBackGroundEffect, m_effect, TDirection)
VEL_GRADPAN_SETTER(setColorStart, m_colorStart, TColor)
VEL_GRADPAN_SETTER(setColorEnd, m_colorEnd, TColor)
VEL_GRADPAN_SETTER(setColorShadow, m_colorShadow, TColor)
VEL_GRADPAN_SETTER(setCtl3D, m_ctl3d, bool)
VEL_GRADPAN_SETTER(setTextEffect, m_textEffect, TTextEffect)
VEL_GRADPAN_SETTER(setTextRotation, m_rotation, TTextRotation)
VEL_GRADPAN_SETTER(setVertAlign, m_vertAlign, TVertAlign)
VEL_GRADPAN_SETTER(setMarge, m_marge, int)
VEL_GRADPAN_SETTER(setCaption, m_caption, const QString&)
VEL_GRADPAN_SETTER(setAlignment, m_alignment, TAlignment)
VEL_GRADPAN_SETTER(setBevelInner, m_bevelInner, TBevelCut)
VEL_GRADPAN_SETTER(setBevelOuter, m_bevelOuter, TBevelCut)
VEL_GRADPAN_SETTER(setBevelWidth, m_bevelWidth, int)
VEL_GRADPAN_SETTER(setBorderWidth, m_borderWidth, int)
VEL_GRADPAN_SETTER(setColor, m_color, TColor)
#undef VEL_GRADPAN_SETTER

void TGradPan::setMoveable(bool on) {
  m_moveable = on;
  // A panel that is not movable takes no mouse input: it goes to what lies below.
  setAttribute(Qt::WA_TransparentForMouseEvents, !on);
  // Drops any resize or move cursor that updateCursorAt left behind.
  if (!on) unsetCursor();
  update();
}

// ---- gradient

std::array<TColor, TGradPan::kBands> TGradPan::ColorTable(TColor start, TColor end) {
  // System colours are resolved to RGB first, so the table holds plain RGB values. Each channel is
  // (to - from) / 200 * i + from, truncated. Entry 199 therefore stops one step short of the end
  // colour. For example, a channel running from 10 to 20 gives trunc(10 / 200 * 50 + 10) = 12 at i
  // = 50.
  const TColor s = ColorToRGB(start), e = ColorToRGB(end);
  auto part = [](int from, int to, int i) {
    return static_cast<int>(std::trunc((to - from) / static_cast<double>(kBands) * i + from));
  };
  std::array<TColor, kBands> table{};
  for (int i = 0; i < kBands; ++i)
    table[static_cast<size_t>(i)] =
        RGB(part(GetRValue(s), GetRValue(e), i), part(GetGValue(s), GetGValue(e), i),
            part(GetBValue(s), GetBValue(e), i));
  return table;
}

int TGradPan::bandStart(int band, int extent) {
  // Band 200 starts at the extent itself, so bands 0 to 199 together cover [0, extent) with no
  // gap.
  return MulDiv(band, extent, kBands);
}

void TGradPan::paintGradient(QPainter& p, bool vertical, TColor from, TColor to) {
  const auto table = ColorTable(from, to);
  const int extent = vertical ? height() : width();
  for (int i = 0; i < kBands; ++i) {
    const int a = bandStart(i, extent), b = bandStart(i + 1, extent);
    // A band that gets no pixel is skipped; this happens whenever the extent is shorter than 200
    // pixels.
    if (b <= a) continue;
    // With vertical true the bands are full-width strips stacked down the panel, so the colour
    // changes along y and entry 0 is at the top.
    const QRect band = vertical ? QRect(0, a, width(), b - a) : QRect(a, 0, b - a, height());
    p.fillRect(band, toQColor(table[static_cast<size_t>(i)]));
  }
}

void TGradPan::paintTwoSided(QPainter& p, bool horizontalBands, TColor edge, TColor middle) {
  const auto table = ColorTable(edge, middle);
  const int extent = horizontalBands ? height() : width();
  for (int i = 0; i < kBands; ++i) {
    // Runs the colour from the edge to the middle and back. The first half of the bands takes the
    // odd entries 1, 3, .. 199 and the second half the even entries 198, 196, .. 0. So band 0 gets
    // entry 1, band 99 gets 199, band 100 gets 198 and band 199 gets entry 0.
    const int entry = i < kBands / 2 ? 2 * i + 1 : 2 * (kBands - 1 - i);
    const int a = bandStart(i, extent), b = bandStart(i + 1, extent);
    if (b <= a) continue;
    const QRect band = horizontalBands ? QRect(0, a, width(), b - a) : QRect(a, 0, b - a, height());
    p.fillRect(band, toQColor(table[static_cast<size_t>(entry)]));
  }
}

void TGradPan::paintBitmap(QPainter& p) {
  // With Ctl3D on, the image is kept inside both bevels and the border, an inset of a pixels on
  // every side.
  const int a = m_ctl3d ? 2 * m_bevelWidth + m_borderWidth : 0;
  // An empty image falls back to the start colour over the whole panel; this test also keeps the
  // tiling loop below from dividing by zero.
  if (m_bitmap.isNull() || m_bitmap.width() == 0 || m_bitmap.height() == 0) {
    p.fillRect(rect(), toQColor(m_colorStart));
    return;
  }
  if (m_effect == bdStretchImage) {
    // A QRect built from two corners includes both, so the target is width - 2a by height - 2a
    // pixels.
    p.drawImage(QRect(QPoint(a, a), QPoint(width() - a - 1, height() - a - 1)), m_bitmap);
    return;
  }
  const int bw = m_bitmap.width(), bh = m_bitmap.height();
  // Draws one more tile than fit whole, so the partial last column and row are covered. For
  // example, width 120, a = 0 and bw = 50 give i from 0 to 2, with tiles at x = 0, 50 and 100.
  for (int i = 0; i <= (width() - 2 * a) / bw; ++i)
    for (int j = 0; j <= (height() - 2 * a) / bh; ++j)
      p.drawImage(QPoint(a + i * bw, a + j * bh), m_bitmap);
}

// ---- caption

int TGradPan::captionDrawCount() const {
  // The counts match the at() calls in paintCaption: the effect copies plus the final ink copy.
  if (m_caption.isEmpty()) return 0;
  switch (m_textEffect) {
    case tenone:
      return 1;
    case teShadow:
      return 2;
    case teRaised:
    case teLowered:
    case teEmbossed:
      return 5;
  }
  return 0;
}

void TGradPan::paintCaption(QPainter& p) {
  if (m_caption.isEmpty()) return;
  p.setFont(font());
  // e is the distance from the panel edge to the inside of the outer bevel and border, which the
  // caption keeps clear of.
  const int e = m_borderWidth + m_bevelWidth;
  const int th = QFontMetrics(font()).height();  // the height of "^_"
  const int w = width(), h = height();
  int x = 0, y = 0;
  Anchor anchor = Anchor::Start;
  // A value of 0 means left or top, 1 means right or bottom, and 2 covers any other value,
  // including centred.
  const int along = m_alignment == taLeftJustify ? 0 : m_alignment == taRightJustify ? 1 : 2;
  const int vert = m_vertAlign == vlTop ? 0 : m_vertAlign == VlBottom ? 1 : 2;
  double angle = 0;
  switch (m_rotation) {
    case trNone:
      // Unrotated case. With w = 100 and centred alignment, x = 50 and the text is centred on it.
      // For the bottom, y = h - e - th - 1 places the text's bottom just above the inset.
      x = along == 0 ? e + 2 : along == 1 ? w - e - 2 : w / 2;
      y = vert == 0 ? e + 2 : vert == 1 ? h - e - th - 1 : h / 2 - th / 2;
      anchor = along == 0 ? Anchor::Start : along == 1 ? Anchor::End : Anchor::Centre;
      break;
    case TrUp:
      // An angle of -90 makes the text read bottom to top with its top edge facing left, so the
      // glyphs occupy x to x + th; right alignment therefore subtracts th.
      x = along == 0 ? e + 2 : along == 1 ? w - e - th - 1 : w / 2 - th / 2;
      y = vert == 0 ? e + 2 : vert == 1 ? h - e - 1 : h / 2 - th / 2;
      // Because the text runs upward, at the top End puts the caption's end at y and the text
      // extends down. At the bottom, Start puts its start at y and it extends up.
      anchor = vert == 0 ? Anchor::End : vert == 1 ? Anchor::Start : Anchor::Centre;
      angle = -90;
      break;
    case TrDown:
      // An angle of 90 makes the text read top to bottom with its top edge facing right, so the
      // glyphs occupy x - th to x; left alignment therefore adds th.
      x = along == 0 ? th + e + 1 : along == 1 ? w - e - 2 : th / 2 + w / 2;
      y = vert == 0 ? e + 1 : vert == 1 ? h - e - 2 : h / 2 - th / 2;
      anchor = vert == 0 ? Anchor::Start : vert == 1 ? Anchor::End : Anchor::Centre;
      angle = 90;
      break;
  }
  const QColor shadow = toQColor(m_colorShadow), black = Qt::black;
  const QColor ink = palette().color(QPalette::WindowText);
  // Each copy saves and restores the painter, so pen, offset and rotation never add up across
  // copies. The offset is applied before rotating, so dx and dy are screen pixels whatever the
  // rotation.
  auto at = [&](int dx, int dy, const QColor& c) {
    p.save();
    p.setPen(c);
    p.translate(x + dx, y + dy);
    p.rotate(angle);
    drawAnchored(p, m_caption, 0, 0, anchor);
    p.restore();
  };
  switch (m_textEffect) {
    case tenone:
      break;
    case teShadow:
      // Drawn before the ink copy, so only its one-pixel offset stays visible.
      at(1, 1, shadow);
      break;
    case teRaised:
      // Raised puts shadow copies up and left and black copies down and right; lowered below uses
      // the opposite sides.
      at(-1, 0, shadow);
      at(0, -1, shadow);
      at(1, 0, black);
      at(0, 1, black);
      break;
    case teLowered:
      at(1, 0, shadow);
      at(0, 1, shadow);
      at(-1, 0, black);
      at(0, -1, black);
      break;
    case teEmbossed:
      at(-1, 0, shadow);
      at(1, 0, shadow);
      at(0, -1, shadow);
      at(0, 1, shadow);
      break;
  }
  // The ink copy in the palette's window-text colour is drawn last, on top of every effect copy.
  at(0, 0, ink);
}

// ---- bevels

void TGradPan::paintBevels(QPainter& p) {
  // bvNone and bvSpace draw nothing. Each of the m_bevelWidth rings is one pixel further in.
  // Raised uses white at top-left and grey at bottom-right, and any other cut uses the reverse.
  auto bevel = [&](TBevelCut cut, int inset) {
    if (cut == bvNone || cut == bvSpace) return;
    const QColor topLeft = cut == bvRaised ? Qt::white : QColor(128, 128, 128);
    const QColor bottomRight = cut == bvRaised ? QColor(128, 128, 128) : Qt::white;
    for (int i = 0; i < m_bevelWidth; ++i) {
      const QRect r(QPoint(inset + i, inset + i),
                    QPoint(width() - 1 - inset - i, height() - 1 - inset - i));
      drawFrame3D(p, r, topLeft, bottomRight);
    }
  };
  bevel(m_bevelOuter, 0);
  // The inner bevel starts past the outer bevel and the border, so the border band lies between
  // the two bevels.
  const int inner = m_bevelWidth + m_borderWidth;
  bevel(m_bevelInner, inner);
  // The border band is filled ring by ring in the panel colour, and only when Ctl3D is on and an
  // inner bevel exists.
  if (m_ctl3d && m_bevelInner != bvNone) {
    p.setPen(toQColor(m_color));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < m_borderWidth; ++i) {
      const int k = m_bevelWidth + i;
      p.drawRect(QRect(QPoint(k, k), QPoint(width() - 1 - k, height() - 1 - k)));
    }
  }
}

void TGradPan::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The panel colour goes down first and shows only where the background leaves gaps, such as the
  // inset around a stretched bitmap.
  p.fillRect(rect(), toQColor(m_color));
  switch (m_effect) {
    case bdFlat:
      p.fillRect(rect(), toQColor(m_colorStart));
      break;
    case bdUp:
      paintGradient(p, true, m_colorStart, m_colorEnd);
      break;
    case bdDown:
      paintGradient(p, true, m_colorEnd, m_colorStart);
      break;
    case bdLeft:
      paintGradient(p, false, m_colorStart, m_colorEnd);
      break;
    case bdRight:
      paintGradient(p, false, m_colorEnd, m_colorStart);
      break;
    case bdHorzIn:
      paintTwoSided(p, true, m_colorStart, m_colorEnd);
      break;
    case bdHorzOut:
      paintTwoSided(p, true, m_colorEnd, m_colorStart);
      break;
    case bdVertIn:
      paintTwoSided(p, false, m_colorStart, m_colorEnd);
      break;
    case bdVertOut:
      paintTwoSided(p, false, m_colorEnd, m_colorStart);
      break;
    case bdStretchImage:
    case bdTileImage:
      paintBitmap(p);
      break;
  }
  paintCaption(p);
  // With BorderWidth 0, no bevel is painted at all, neither outer nor inner.
  if (m_borderWidth != 0) paintBevels(p);
}

// ---- moving and resizing

TGradPan::HitTest TGradPan::hitTest(const QPoint& pt) const {
  // A point is on an edge when it is closer than Marge to it, and corners are tested before sides.
  // On a 200x100 panel with Marge 6, x = 5 is on the left edge and x = 6 is not; x = 195 is on the
  // right edge and x = 194 is not.
  if (!m_moveable) return htNowhere;
  const int x = pt.x(), y = pt.y(), w = width(), h = height(), M = m_marge;
  if (x < M) {
    if (y < M) return htTopLeft;
    if (h - y < M) return htBottomLeft;
    return htLeft;
  }
  if (w - x < M) {
    if (y < M) return htTopRight;
    if (h - y < M) return htBottomRight;
    return htRight;
  }
  if (y < M) return htTop;
  if (h - y < M) return htBottom;
  return htCaption;
}

void TGradPan::updateCursorAt(const QPoint& pt) {
  switch (hitTest(pt)) {
    case htLeft:
    case htRight:
      setCursor(Qt::SizeHorCursor);
      break;
    case htTop:
    case htBottom:
      setCursor(Qt::SizeVerCursor);
      break;
    case htTopLeft:
    case htBottomRight:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case htTopRight:
    case htBottomLeft:
      setCursor(Qt::SizeBDiagCursor);
      break;
    case htCaption:
      setCursor(Qt::SizeAllCursor);
      break;
    case htNowhere:
      unsetCursor();
      break;
  }
}

void TGradPan::mousePressEvent(QMouseEvent* e) {
  // Only a left press on a movable panel starts a drag. The zone, the global press point and the
  // geometry are stored so every later move is measured from the start.
  if (!m_moveable || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  m_drag = hitTest(e->position().toPoint());
  m_dragStart = e->globalPosition().toPoint();
  m_startGeometry = geometry();
}

void TGradPan::mouseMoveEvent(QMouseEvent* e) {
  if (!m_moveable) return QWidget::mouseMoveEvent(e);
  // Without a drag in progress, or once the left button is up, a move only refreshes the cursor.
  if (m_drag == htNowhere || !(e->buttons() & Qt::LeftButton)) {
    updateCursorAt(e->position().toPoint());
    return;
  }
  // Global coordinates are used because the panel moves under the mouse, so local positions would
  // shift with each step.
  const QPoint d = e->globalPosition().toPoint() - m_dragStart;
  QRect g = m_startGeometry;
  // A dragged edge stops minSize pixels from the opposite edge. Since QRect's right and bottom are
  // inclusive, the width or height never drops below minSize + 1; with Marge 6 that is 14.
  const int minSize = 2 * m_marge + 1;
  switch (m_drag) {
    case htCaption:
      // OnPanelMove is emitted before the geometry changes, here and for resizes.
      emit OnPanelMove();
      move(g.topLeft() + d);
      return;
    case htLeft:
      g.setLeft(std::min(g.left() + d.x(), g.right() - minSize));
      break;
    case htRight:
      g.setRight(std::max(g.right() + d.x(), g.left() + minSize));
      break;
    case htTop:
      g.setTop(std::min(g.top() + d.y(), g.bottom() - minSize));
      break;
    case htBottom:
      g.setBottom(std::max(g.bottom() + d.y(), g.top() + minSize));
      break;
    case htTopLeft:
      g.setLeft(std::min(g.left() + d.x(), g.right() - minSize));
      g.setTop(std::min(g.top() + d.y(), g.bottom() - minSize));
      break;
    case htTopRight:
      g.setRight(std::max(g.right() + d.x(), g.left() + minSize));
      g.setTop(std::min(g.top() + d.y(), g.bottom() - minSize));
      break;
    case htBottomLeft:
      g.setLeft(std::min(g.left() + d.x(), g.right() - minSize));
      g.setBottom(std::max(g.bottom() + d.y(), g.top() + minSize));
      break;
    case htBottomRight:
      g.setRight(std::max(g.right() + d.x(), g.left() + minSize));
      g.setBottom(std::max(g.bottom() + d.y(), g.top() + minSize));
      break;
    case htNowhere:
      return;
  }
  emit OnPanelMove();
  setGeometry(g);
}

void TGradPan::mouseReleaseEvent(QMouseEvent* e) {
  // A release of any button ends the drag.
  m_drag = htNowhere;
  QWidget::mouseReleaseEvent(e);
}

}  // namespace vel
