/*
 * Turns TColor values into QColor and back. System colours take their index from the low byte and
 * are looked up in the application palette, read again at each call. Plain colours are split into
 * their red, green and blue bytes.
 */
#include "controls/uicolors.h"

#include <QGuiApplication>
#include <QPalette>

namespace vel {

namespace {

// Without a QGuiApplication instance a default QPalette is used instead of the application
// palette.
QPalette currentPalette() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette()
                                                                      : QPalette();
}

QColor systemColor(TColor c) {
  const QPalette pal = currentPalette();
  // The low byte is the index that the system colour constants in uicolors.h carry. The flag bit
  // is not checked here, and any unknown index gives the Window colour.
  switch (c & 0xFF) {
    case 5:
      return pal.color(QPalette::Base);
    case 8:
      return pal.color(QPalette::Text);
    case 13:
      return pal.color(QPalette::Highlight);
    case 14:
      return pal.color(QPalette::HighlightedText);
    case 15:
      return pal.color(QPalette::Button);
    case 16:
      return pal.color(QPalette::Dark);
    case 17:
      return pal.color(QPalette::Disabled, QPalette::Text);
    case 18:
      return pal.color(QPalette::ButtonText);
    case 20:
      return pal.color(QPalette::Light);
    case 21:
      return pal.color(QPalette::Shadow);
    case 22:
      return pal.color(QPalette::Midlight);
    case 23:
      return pal.color(QPalette::ToolTipText);
    case 24:
      return pal.color(QPalette::ToolTipBase);
    default:
      return pal.color(QPalette::Window);
  }
}

}  // namespace

// For any value without the flag the top byte is masked off. This turns clNone into 0xFFFFFF and
// clDefault into 0.
TColor ColorToRGB(TColor c) {
  if (IsSystemColor(c)) return fromQColor(systemColor(c));
  return c & 0x00FFFFFF;
}

// clNone and clDefault are tested before ColorToRGB, whose mask would turn them into white and
// black.
QColor toQColor(TColor c) {
  if (c == clNone) return QColor(Qt::transparent);
  if (c == clDefault) return systemColor(clWindow);
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// toRgb converts other colour specs first, and alpha is dropped.
TColor fromQColor(const QColor& q) {
  QColor rgb = q.toRgb();
  return RGB(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace vel
