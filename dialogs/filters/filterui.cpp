/*
 * Draws the small button faces used by the filter windows and builds the buttons that carry them.
 * Each face is painted by hand with QPainter onto a transparent 16-pixel pixmap that is wrapped in
 * a QIcon; FaceButton puts such an icon on a tool button that takes no focus. SetBackgroundColor
 * paints a widget's background through its palette.
 */
#include "dialogs/filters/filterui.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPolygonF>
#include <QToolButton>
#include <QWidget>

namespace vel {

namespace {

// The side of every face in pixels; the drawing coordinates below assume it is 16.
constexpr int kFaceSize = 16;

// Up puts the apex at the top centre and the base from x 3 to 13 at bottom; down swaps them, e.g.
// Up with top 4 and bottom 12 gives (8,4), (3,12), (13,12).
void drawTriangle(QPainter& p, bool up, double top, double bottom) {
  const double mid = kFaceSize / 2.0;
  QPolygonF t;
  if (up)
    t << QPointF(mid, top) << QPointF(3, bottom) << QPointF(kFaceSize - 3, bottom);
  else
    t << QPointF(3, top) << QPointF(kFaceSize - 3, top) << QPointF(mid, bottom);
  p.drawPolygon(t);
}

// The default is filled shapes in dark ink with no outline; faces that draw lines or outlined
// sheets set their own pen first.
void drawFace(QPainter& p, TFilterFace face) {
  const QColor ink(40, 40, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  switch (face) {
    case TFilterFace::Delete:
      p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    case TFilterFace::Top:
      // The bar above the arrow spans y 2 to 4, just clear of the triangle that starts at 5;
      // Bottom mirrors this with its bar from 12 to 14.
      p.drawRect(QRectF(3, 2, 10, 2));
      drawTriangle(p, true, 5, 13);
      break;
    case TFilterFace::Up:
      drawTriangle(p, true, 4, 12);
      break;
    case TFilterFace::Down:
      drawTriangle(p, false, 4, 12);
      break;
    case TFilterFace::Bottom:
      drawTriangle(p, false, 3, 11);
      p.drawRect(QRectF(3, 12, 10, 2));
      break;
    case TFilterFace::Menu:
      drawTriangle(p, false, 6, 11);
      break;
    case TFilterFace::Calendar:
      // The .5 offsets in the outlined faces centre the 1-pixel pen on pixel rows, so the edges
      // stay sharp.
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 3.5, 11, 10));
      p.setBrush(QColor(200, 0, 0));
      p.drawRect(QRectF(2.5, 3.5, 11, 3));
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      // Two rows (y 8 and 11) of three squares (x 4, 7 and 10) give six day cells below the red
      // header strip.
      for (int y = 8; y <= 11; y += 3)
        for (int x = 4; x <= 10; x += 3) p.drawRect(QRectF(x, y, 2, 2));
      break;
    case TFilterFace::Assistant:
      p.setPen(QPen(QColor(90, 60, 20), 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3, 13), QPointF(10, 6));
      p.setPen(QPen(QColor(230, 170, 0), 1.5));
      p.drawLine(QPointF(12, 1), QPointF(12, 7));
      p.drawLine(QPointF(9, 4), QPointF(15, 4));
      p.drawLine(QPointF(10, 2), QPointF(14, 6));
      p.drawLine(QPointF(14, 2), QPointF(10, 6));
      break;
    case TFilterFace::Chain:
      p.setBrush(QColor(0, 130, 0));
      p.drawRect(QRectF(7, 2, 2, 12));
      p.drawRect(QRectF(2, 7, 12, 2));
      break;
    case TFilterFace::Grab: {
      p.setBrush(QColor(0, 90, 170));
      QPolygonF arrow;
      arrow << QPointF(2, 6) << QPointF(9, 6) << QPointF(9, 3) << QPointF(14, 8) << QPointF(9, 13)
            << QPointF(9, 10) << QPointF(2, 10);
      p.drawPolygon(arrow);
      break;
    }
    case TFilterFace::Copy:
      // Two sheets.
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(2.5, 1.5, 8, 10));
      p.drawRect(QRectF(5.5, 4.5, 8, 10));
      break;
    case TFilterFace::Paste:
      // A sheet on a clip board.
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(170, 120, 60));
      p.drawRect(QRectF(2.5, 2.5, 10, 12));
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(5.5, 1.5, 4, 3));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(7.5, 6.5, 7, 8));
      break;
  }
}

}  // namespace

// Without autoFillBackground the palette's Window colour is not painted behind the widget.
void SetBackgroundColor(QWidget* Widget, TColor Color) {
  QPalette p = Widget->palette();
  p.setColor(QPalette::Window, toQColor(Color));
  Widget->setPalette(p);
  Widget->setAutoFillBackground(true);
}

// The painter is ended before the pixmap is handed to QIcon, so all drawing is done by then.
QIcon FilterFace(TFilterFace Face) {
  QPixmap pixmap(kFaceSize, kFaceSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  drawFace(p, Face);
  p.end();
  return QIcon(pixmap);
}

QToolButton* FaceButton(QWidget* Parent, const char* Name, TFilterFace Face, const char* Hint) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setIcon(FilterFace(Face));
  // A speed button: a click leaves the focus where it is, and Tab passes it by.
  b->setFocusPolicy(Qt::NoFocus);
  if (Hint) b->setToolTip(QString::fromLatin1(Hint));
  return b;
}

}  // namespace vel
