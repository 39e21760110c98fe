// Between the host's own values and Qt's: 8-bit texts (in the process's code page) and
// QString, dates, button faces.
// Pure functions; any thread.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "mailhost/api/commandbars.h"
#include "mailhost/api/variant.h"

namespace mailhost {

// The 8-bit texts of the store, in the process's code page.
QString fromAnsi(std::string_view text);
// A character the code page lacks becomes "?".
std::string toAnsi(const QString& text);
// The store's UTF-8 texts (the message list's columns).
QString fromUtf8(std::string_view text);

// The serial's wall-clock day and time (the system's calendar); an invalid QDateTime for the
// empty date (0), NaN or a serial beyond 0001..9999.
QDateTime toQDateTime(DateTime value);

// A face (0xRRGGBB pixels) as an image; where the mask is white the face is transparent.
QImage toImage(const PictureDisp& face, const PictureDisp* mask = nullptr);
// An image as a face; transparent pixels become white.
std::shared_ptr<PictureDisp> toPicture(const QImage& image);

}  // namespace mailhost
