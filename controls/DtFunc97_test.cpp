/*
 * Checks the calendar date functions on dates that carry a time of day, then two drawing routines,
 * DrawTransparentBitmap and DrawEmbossedText, on in-memory QImage canvases.
 */
#include "controls/DtFunc97.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/BmBmp.h"
#include "controls/uicolors.h"

namespace vel {
namespace {

TEST(DtFunc97, LeapYearsAndMonthLengths) {
  struct Case {
    int year, month;
    bool leap;
    int days;
  } cases[] = {
      {2000, 2, true, 29}, {2024, 2, true, 29}, {1900, 2, false, 28},  {2023, 2, false, 28},
      {2024, 1, true, 31}, {2024, 4, true, 30}, {2023, 12, false, 31},
  };
  for (const Case& c : cases) {
    // The 17th at 18:30 gives a non-zero time part, so the answers must come from year and month
    // alone; 1900 covers the century rule and 2000 the 400-year rule.
    const TDateTime any = EncodeDateTime(c.year, c.month, 17, 18, 30, 0, 0);
    EXPECT_EQ(dtfunc97::IsLeapYear(any), c.leap) << c.year;
    EXPECT_EQ(dtfunc97::DaysInMonth(any), c.days) << c.year << "-" << c.month;
  }
}

TEST(DtFunc97, FirstOfMonthDropsDayAndTime) {
  // 31 March at 18:00 must come back as exactly midnight on 1 March, so both the day and the
  // fraction of the day are dropped.
  EXPECT_DOUBLE_EQ(dtfunc97::FirstOfMonth(EncodeDateTime(2024, 3, 31, 18, 0, 0, 0)),
                   EncodeDate(2024, 3, 1));
}

TEST(BmBmp, PixelsOfTheTransparentColourLeaveTheCanvas) {
  QImage canvas(20, 20, QImage::Format_RGB32);
  canvas.fill(QColor(10, 20, 30));
  QImage bitmap(8, 8, QImage::Format_RGB32);
  bitmap.fill(QColor(255, 0, 255));
  bitmap.setPixelColor(3, 3, Qt::black);
  {
    QPainter p(&canvas);
    // The bitmap lands at (4, 4): its magenta pixels keep the canvas colour, its black pixel at
    // (3, 3) appears at canvas (7, 7), and (11, 11) is its last pixel.
    DrawTransparentBitmap(p, bitmap, QRect(4, 4, 8, 8), false, QColor(255, 0, 255));
  }
  EXPECT_EQ(canvas.pixelColor(4, 4), QColor(10, 20, 30));
  EXPECT_EQ(canvas.pixelColor(7, 7), QColor(Qt::black));
  EXPECT_EQ(canvas.pixelColor(11, 11), QColor(10, 20, 30));

  QImage all(8, 8, QImage::Format_RGB32);
  all.fill(QColor(255, 0, 255));
  const QImage before = canvas;
  {
    QPainter p(&canvas);
    // A bitmap made only of the transparent colour, stretched over the whole canvas with the
    // fourth argument true, must leave every canvas pixel unchanged.
    DrawTransparentBitmap(p, all, QRect(0, 0, 20, 20), true, QColor(255, 0, 255));
  }
  EXPECT_EQ(canvas, before);
}

TEST(BmBmp, EmbossedTextLeavesTheShadowColour) {
  QImage canvas(100, 40, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  const int h = DrawEmbossedText(p, "12", QRect(0, 0, 100, 40), Qt::AlignCenter);
  EXPECT_GT(h, 0);
  // The painter's pen is checked after the call, since the routine leaves it set to the
  // button-shadow colour.
  EXPECT_EQ(p.pen().color(), toQColor(clBtnShadow));
}

}  // namespace
}  // namespace vel
