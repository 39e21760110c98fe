// Drawing routines of the calendar.
//   DrawTransparentBitmap  draws a bitmap at the rectangle's top-left corner (or stretched to
//                          the rectangle) so that its pixels of the transparent colour leave
//                          the painter's device unchanged
//   DrawEmbossedText       the disabled, engraved look: the text in the button highlight colour
//                          one pixel right and down, then in the button shadow colour in place;
//                          returns the height of the text as drawn the second time
// GUI thread (they use the application palette).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace vel {

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, bool stretch,
                           const QColor& transparent);
int DrawEmbossedText(QPainter& painter, const QString& text, const QRect& rect, int flags);

}  // namespace vel
