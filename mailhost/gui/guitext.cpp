/*
 * Converts between the host's values and Qt's. 8-bit texts go through UTF-8 into QString, serial
 * dates are decoded into a QDateTime, and button faces are copied pixel by pixel between 0xRRGGBB
 * vectors and ARGB32 images.
 */
#include "mailhost/gui/guitext.h"

#include "core/base/ansitext.h"
#include "core/base/datetime.h"

namespace mailhost {

QString fromAnsi(std::string_view text) {
  return fromUtf8(vel::AnsiToUtf8(text));
}

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toAnsi(const QString& text) {
  // A surrogate pair is one character the code page lacks: one "?".
  const QByteArray utf8 = text.toUtf8();
  return vel::Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QDateTime toQDateTime(DateTime value) {
  // The day is decoded first, then the fraction as the time of day: .5 gives 12:00 and .625 gives
  // 15:00.
  if (value.value == 0 || !vel::IsKnownDateTime(value.value)) return {};
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  vel::DecodeDate(value.value, y, m, d);
  vel::DecodeTime(value.value, h, n, s, ms);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

QImage toImage(const PictureDisp& face, const PictureDisp* mask) {
  const int w = face.Width(), h = face.Height();
  // A face with too few pixels for its size yields a null image.
  if (w <= 0 || h <= 0 || face.Pixels().size() < static_cast<std::size_t>(w) * h) return {};
  // A mask of another size, or one too short, is treated as no mask.
  const bool masked = mask && mask->Width() == w && mask->Height() == h &&
                      mask->Pixels().size() >= static_cast<std::size_t>(w) * h;
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // Only the low 24 bits count. Under a white mask pixel the result is 0, fully transparent;
      // otherwise face 0xFF0000 becomes opaque 0xFFFF0000.
      const bool clear = masked && (mask->Pixels()[i] & 0xFFFFFF) == 0xFFFFFF;
      image.setPixel(x, y, clear ? 0 : (0xFF000000u | (face.Pixels()[i] & 0xFFFFFF)));
    }
  return image;
}

std::shared_ptr<PictureDisp> toPicture(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(argb.width()) * argb.height());
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) {
      const QRgb p = argb.pixel(x, y);
      // Alpha below 128 becomes white, the value toImage reads as transparent in a mask. Other
      // pixels lose their alpha.
      pixels.push_back(qAlpha(p) < 128 ? 0xFFFFFF : (p & 0xFFFFFF));
    }
  return std::make_shared<PictureDisp>(argb.width(), argb.height(), std::move(pixels));
}

}  // namespace mailhost
