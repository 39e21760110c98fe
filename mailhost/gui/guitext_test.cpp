/*
 * Tests the conversions: text round trips through the default code page and through a scoped
 * Cyrillic one, serial dates inside and outside the supported range, and faces with and without
 * masks.
 */
#include "mailhost/gui/guitext.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/base/ansicodepage_testutil.h"

using namespace mailhost;

TEST(GuiText, WindowsCodePageBothWays) {
  struct Case {
    std::string ansi;
    QString text;
  } cases[] = {
      {"plain", "plain"},
      {"Gr\xFC\xDF"
       "e",
       QString::fromUtf8("Grüße")},
      {"\x80 \x93quoted\x94 \x85", QString::fromUtf8("€ “quoted” …")},
      {"", ""},
  };
  // Each case must convert both ways, so the mapping for these characters is exact.
  for (const auto& c : cases) {
    EXPECT_EQ(fromAnsi(c.ansi), c.text) << c.ansi;
    EXPECT_EQ(toAnsi(c.text), c.ansi) << c.ansi;
  }
  // A character stored in UTF-16 as a surrogate pair still yields only one question mark.
  EXPECT_EQ(toAnsi(QString::fromUtf8("a\u4e2db\U0001F600c")), "a?b?c")
      << "what the code page lacks becomes one ?";
}

TEST(GuiText, TheProcesssCodePage) {
  // Changes the process's code page for this scope only, and both conversions follow it.
  vel::ScopedAnsiCodePage cyrillic(1251);
  EXPECT_EQ(fromAnsi("\xD4\xEE\xF2\xEE \x88"), QString::fromUtf8("Фото €"));
  EXPECT_EQ(toAnsi(QString::fromUtf8("Фото € ä")), "\xD4\xEE\xF2\xEE \x88 ?");
}

TEST(GuiText, DatesOnTheSystemsCalendar) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The cases are the empty date, times taken from the fraction, a negative serial whose day is
  // decoded before its time, the last millisecond of the range, and values beyond it.
  const struct {
    const char* name;
    double serial;
    QDateTime shown;  // invalid: nothing to show
  } cases[] = {
      {"empty date", 0, QDateTime()},
      {"noon", 45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
      {"summer afternoon", 45108.625, QDateTime(QDate(2023, 7, 1), QTime(15, 0))},
      {"before the epoch: day, then time", -1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
      {"last millisecond", 2958465.99999999, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))},
      {"NaN", nan, QDateTime()},
      {"huge", 1e300, QDateTime()},
      {"beyond qint64 milliseconds", -1.1e14, QDateTime()},
      {"day after the last", 2958466.0, QDateTime()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toQDateTime(DateTime{c.serial}), c.shown) << c.name;
    EXPECT_EQ(toQDateTime(DateTime{c.serial}).isValid(), c.shown.isValid()) << c.name;
  }
}

TEST(GuiText, Faces) {

  // A two-pixel face whose mask is white only at the second pixel.
  PictureDisp face(2, 1, {0xFF0000, 0x00FF00});
  PictureDisp mask(2, 1, {0x000000, 0xFFFFFF});
  QImage plain = toImage(face);
  EXPECT_EQ(plain.pixel(0, 0), 0xFFFF0000u);
  QImage masked = toImage(face, &mask);
  EXPECT_EQ(qAlpha(masked.pixel(1, 0)), 0) << "white in the mask is transparent";
  // In the round trip the transparent pixel comes back white and the opaque one keeps its colour.
  EXPECT_EQ(toPicture(masked)->Pixels(), (std::vector<std::uint32_t>{0xFF0000, 0xFFFFFF}));
  PictureDisp otherSize(1, 1, {0});
  EXPECT_EQ(toImage(face, &otherSize).pixel(1, 0), 0xFF00FF00u)
      << "a mask of another size is no mask";
}
