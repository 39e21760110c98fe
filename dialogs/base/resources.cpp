/*
 * Loads pictures and texts compiled in as Qt resources under ":/velmorant/", by the lower-cased
 * name plus an extension. Each loader first rejects names that are empty or hold a separator,
 * colon or dot. The command-face loader builds on the bitmap loader and recolours the face's
 * background.
 */
#include "dialogs/base/resources.h"

#include <QFile>

#include "core/base/ansitext.h"

namespace vel {

namespace {

// Resource files are stored under lower-case names (see CMakeLists.txt).
QString resourcePath(std::string_view name, const char* extension) {
  // For example "MainIcon" with ".png" gives ":/velmorant/mainicon.png"; Latin-1 keeps each byte
  // of the name as one character.
  return QStringLiteral(":/velmorant/") + QString::fromLatin1(LowerCase(name).c_str()) +
         QLatin1String(extension);
}

// A name such as "../res/maxmindl" or "icon.png" is refused, so a name never carries a path or its
// own extension.
bool plainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '.') return false;
  return true;
}

}  // namespace

QImage LoadResourceBitmap(std::string_view name) {
  if (!plainName(name)) return {};
  return QImage(resourcePath(name, ".png"));
}

QImage LoadCommandFace(std::string_view name, QRgb buttonColour) {
  QImage face = LoadResourceBitmap(name);
  if (face.isNull()) return face;
  // After the conversion every pixel has one 32-bit layout, so pixel() values compare directly
  // with the corner's.
  face = face.convertToFormat(QImage::Format_RGB32);
  const QRgb corner = face.pixel(0, 0);
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x)
      if (face.pixel(x, y) == corner) face.setPixel(x, y, buttonColour);
  return face;
}

std::optional<std::string> LoadResourceText(std::string_view name) {
  if (!plainName(name)) return std::nullopt;
  QFile f(resourcePath(name, ".txt"));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  // The bytes come back unconverted; an empty resource gives an empty string, not nullopt.
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace vel
