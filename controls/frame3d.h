// The 3-D edge of buttons, bevels and fixed cells: the top and left lines in one colour, the
// bottom and right lines in another, on the rectangle's outermost pixels.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

namespace vel {

inline void drawFrame3D(QPainter& p, const QRect& r, const QColor& topLeft,
                        const QColor& bottomRight) {
  p.setPen(topLeft);
  p.drawLine(r.left(), r.bottom(), r.left(), r.top());
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.setPen(bottomRight);
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

}  // namespace vel
