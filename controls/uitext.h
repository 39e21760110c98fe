// Text between the system's 8-bit std::string (in the code page in use, core/base
// ansicodepage.h) and Qt's QString.
// Every window and control converts through these two functions (never through
// QString::fromLatin1/fromUtf8/toStdString), so the code page's letters such as the euro sign
// and typographic quotes survive. Characters the code page lacks become '?'.
// Pure functions; thread-safe.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vel {

QString ansiToQString(std::string_view ansi);
std::string qStringToAnsi(const QString& text);

}  // namespace vel
