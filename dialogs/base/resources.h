// The library's own resources: the pictures (dialog icon, button faces, wait animation) and
// texts compiled into it. Names compare without regard to case ("MainIcon" = "mainicon").
// GUI thread only for pictures (QImage is fine on any thread, but callers paint on the GUI
// thread).
#pragma once

#include <QImage>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// The picture of that name; a null image when there is none.
QImage LoadResourceBitmap(std::string_view name);
// The face picture of a command (32-bit RGB): every pixel of the top-left pixel's colour
// takes the button colour. A null image when there is no such picture.
QImage LoadCommandFace(std::string_view name, QRgb buttonColour);
// The bytes of the text of that name (Windows-1252, as shipped); nullopt when there is none.
std::optional<std::string> LoadResourceText(std::string_view name);

}  // namespace vel
