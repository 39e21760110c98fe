/*
 * Tests QtClipboard against the real system clipboard, and that a windowed app's host services
 * hand out that same clipboard.
 */
#include "mailhost/gui/qtclipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "mailhost/gui/guifixture.h"

using namespace mailhost;

TEST(QtClipboard, TextRtfAndPictureLiveOnTheSystemClipboard) {
  QtClipboard clip;
  clip.Clear();
  EXPECT_FALSE(clip.HasText());
  // Host-encoded bytes: fromAnsi turns them into the Unicode text other programs read, and Text
  // must give back the same bytes.
  clip.SetText(
      "Gr\xFC\xDF"
      "e \x80");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße €"))
      << "other programs read it";
  clip.SetRtf("{\\rtf1 hi}");
  // A 2×2 picture whose four pixel values must come back unchanged.
  auto face = std::make_shared<PictureDisp>(2, 2, std::vector<std::uint32_t>{1, 2, 3, 0xABCDEF});
  clip.SetBitmap(face);
  EXPECT_TRUE(clip.HasText()) << "formats are kept side by side";
  EXPECT_EQ(clip.Text(),
            "Gr\xFC\xDF"
            "e \x80");
  EXPECT_TRUE(clip.HasRtf());
  EXPECT_EQ(clip.Rtf(), "{\\rtf1 hi}");
  ASSERT_TRUE(clip.Bitmap());
  EXPECT_EQ(clip.Bitmap()->Pixels(), face->Pixels());
  // Removes only the picture, as the following HasRtf check confirms.
  clip.SetBitmap(nullptr);
  EXPECT_FALSE(clip.Bitmap());
  EXPECT_TRUE(clip.HasRtf());
  clip.Clear();
  EXPECT_FALSE(clip.HasText());
  EXPECT_FALSE(clip.HasRtf());
}

TEST(QtClipboard, TheWindowedHostsServiceIsTheSystemClipboard) {
  GuiFixture g;
  auto& services = g.f.app()->Services();
  QGuiApplication::clipboard()->setText("from another program");
  EXPECT_EQ(services.GetClipboard().Text(), "from another program");
  // PasteFace takes the picture from it.
  auto explorer = g.explorer();
  auto button = QueryInterface<CommandBarButton>(explorer->CommandBars()
                                                     ->Item("Standard")
                                                     ->Controls()
                                                     ->Add(msoControlButton, {}, {}, {}, true));
  services.GetClipboard().SetBitmap(
      std::make_shared<PictureDisp>(1, 1, std::vector<std::uint32_t>{0x123456}));
  // PasteFace reads the picture just set through the services' clipboard.
  button->PasteFace();
  ASSERT_TRUE(button->Face());
  EXPECT_EQ(button->Face()->Pixels(), std::vector<std::uint32_t>{0x123456});
}
