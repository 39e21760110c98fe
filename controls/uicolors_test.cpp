/*
 * Checks the byte order of TColor, the conversion of fixed colours both ways and the palette
 * lookup of system colours. The palette test reads QApplication's palette, so an application must
 * already exist.
 */
#include "controls/uicolors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

namespace vel {
namespace {

TEST(UiColors, RedIsTheLowByte) {
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412);
  EXPECT_EQ(GetRValue(0x563412), 0x12);
  EXPECT_EQ(GetGValue(0x563412), 0x34);
  EXPECT_EQ(GetBValue(0x563412), 0x56);
  // clNavy is 0x800000, so its blue byte 0x80 gives QColor(0, 0, 128).
  EXPECT_EQ(toQColor(clNavy), QColor(0, 0, 128));
  EXPECT_EQ(toQColor(clTeal), QColor(0, 128, 128));
  EXPECT_EQ(fromQColor(QColor(255, 0, 0)), clRed);
  EXPECT_EQ(fromQColor(QColor(1, 2, 3, 4)), RGB(1, 2, 3));  // alpha dropped
}

TEST(UiColors, SystemColoursComeFromThePalette) {
  const QPalette pal = QApplication::palette();
  EXPECT_EQ(toQColor(clBtnFace), pal.color(QPalette::Button));
  EXPECT_EQ(ColorToRGB(clBtnFace), fromQColor(pal.color(QPalette::Button)));
  // A resolved system colour comes back as a plain RGB value without the flag bit.
  EXPECT_FALSE(IsSystemColor(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(ColorToRGB(clWhite), clWhite);
  EXPECT_EQ(toQColor(clNone).alpha(), 0);
}

}  // namespace
}  // namespace vel
