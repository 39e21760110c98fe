#include "controls/uitext.h"

#include "core/base/ansitext.h"

namespace vel {

QString ansiToQString(std::string_view ansi) {
  QString r;
  r.reserve(static_cast<qsizetype>(ansi.size()));
  // Every character of an 8-bit code page lies in the Basic Multilingual Plane: one QChar each.
  for (char c : ansi)
    r.append(QChar(static_cast<char16_t>(AnsiCharToUnicode(static_cast<unsigned char>(c)))));
  return r;
}

std::string qStringToAnsi(const QString& text) {
  std::string r;
  r.reserve(static_cast<size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    char32_t cp = c.unicode();
    // A surrogate pair is one character (outside the code page); a lone surrogate too.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(c, text.at(i + 1));
      ++i;
    }
    r += UnicodeToAnsiChar(cp);
  }
  return r;
}

}  // namespace vel
