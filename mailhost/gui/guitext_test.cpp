#include "mailhost/gui/guitext.h"

#include <gtest/gtest.h>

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
  for (const auto& c : cases) {
    EXPECT_EQ(fromAnsi(c.ansi), c.text) << c.ansi;
    EXPECT_EQ(toAnsi(c.text), c.ansi) << c.ansi;
  }
  EXPECT_EQ(toAnsi(QString::fromUtf8("a\u4e2db\U0001F600c")), "a?b?c")
      << "what the code page lacks becomes one ?";
}

TEST(GuiText, DatesAndFaces) {
  EXPECT_FALSE(toQDateTime(DateTime{0}).isValid());
  EXPECT_EQ(toQDateTime(DateTime{45000.5}), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));

  PictureDisp face(2, 1, {0xFF0000, 0x00FF00});
  PictureDisp mask(2, 1, {0x000000, 0xFFFFFF});
  QImage plain = toImage(face);
  EXPECT_EQ(plain.pixel(0, 0), 0xFFFF0000u);
  QImage masked = toImage(face, &mask);
  EXPECT_EQ(qAlpha(masked.pixel(1, 0)), 0) << "white in the mask is transparent";
  EXPECT_EQ(toPicture(masked)->Pixels(), (std::vector<std::uint32_t>{0xFF0000, 0xFFFFFF}));
  PictureDisp otherSize(1, 1, {0});
  EXPECT_EQ(toImage(face, &otherSize).pixel(1, 0), 0xFF00FF00u)
      << "a mask of another size is no mask";
}
