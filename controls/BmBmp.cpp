#include "controls/BmBmp.h"

#include "controls/uicolors.h"

namespace vel {

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, const QRect& rect, bool stretch,
                           const QColor& transparent) {
  if (bitmap.isNull()) return;
  // A copy whose pixels of the transparent colour are see-through.
  QImage copy = bitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = transparent.rgb() & 0xFFFFFF;
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x)
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
  }
  if (stretch) {
    painter.drawImage(rect, copy);
  } else {
    painter.drawImage(rect.topLeft(), copy);
  }
}

int DrawEmbossedText(QPainter& painter, const QString& text, const QRect& rect, int flags) {
  painter.save();
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.setPen(toQColor(clBtnHighlight));
  painter.drawText(rect.translated(1, 1), flags, text);
  painter.restore();
  // The pen stays at the shadow colour, as the VCL leaves its font colour.
  painter.setPen(toQColor(clBtnShadow));
  QRect drawn;
  painter.drawText(rect, flags, text, &drawn);
  return drawn.height();
}

}  // namespace vel
