/*
 * Checks TGradPan's static helpers directly: the colour table and the band boundaries. It also
 * checks the hit zones and the mouse-transparency switch of a movable panel, moving and resizing
 * by synthetic mouse events, the number of caption copies each effect draws, and that every
 * background paints under every rotation.
 */
#include "controls/Gradpan.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace vel {
namespace {

TEST(Gradpan, ColourTableRunsOneStepShortOfTheEnd) {
  const auto t = TGradPan::ColorTable(RGB(0, 128, 128), clWhite);
  EXPECT_EQ(t[0], RGB(0, 128, 128));
  // trunc((255 - 0) / 200 * 199) = 253, trunc((255 - 128) / 200 * 199 + 128) = 254
  EXPECT_EQ(t[199], RGB(253, 254, 254));
  EXPECT_EQ(t[100], RGB(127, 191, 191));
  const auto down = TGradPan::ColorTable(clWhite, clBlack);
  EXPECT_EQ(down[1], RGB(253, 253, 253));  // trunc(-1.275 + 255)
  const auto flat = TGradPan::ColorTable(clRed, clRed);
  for (TColor c : flat) EXPECT_EQ(c, clRed);
  const auto sys = TGradPan::ColorTable(clBtnFace, clBtnFace);
  // A system colour is resolved before interpolation, so the table starts with its RGB value.
  EXPECT_EQ(sys[0], ColorToRGB(clBtnFace));
}

TEST(Gradpan, BandsOfANarrowPanel) {
  // 100 pixels and 200 bands: every second band is empty; together they cover every pixel once.
  int empty = 0, covered = 0;
  for (int i = 0; i < TGradPan::kBands; ++i) {
    const int a = TGradPan::bandStart(i, 100), b = TGradPan::bandStart(i + 1, 100);
    EXPECT_GE(b, a);
    if (a == b) ++empty;
    covered += b - a;
  }
  EXPECT_EQ(empty, 100);
  EXPECT_EQ(covered, 100);
  EXPECT_EQ(TGradPan::bandStart(200, 10), 10);
}

TEST(Gradpan, HitTestOfAMovablePanel) {
  TGradPan panel;
  panel.resize(200, 100);
  // A new panel is not movable, so even a central point answers htNowhere.
  EXPECT_EQ(panel.hitTest(QPoint(100, 50)), TGradPan::htNowhere);
  EXPECT_TRUE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
  panel.setMoveable(true);
  EXPECT_FALSE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
  struct Case {
    QPoint p;
    TGradPan::HitTest hit;
  } cases[] = {
      {{5, 5}, TGradPan::htTopLeft},        {{100, 5}, TGradPan::htTop},
      {{195, 95}, TGradPan::htBottomRight}, {{100, 50}, TGradPan::htCaption},
      {{5, 50}, TGradPan::htLeft},          {{5, 95}, TGradPan::htBottomLeft},
      {{195, 5}, TGradPan::htTopRight},     {{195, 50}, TGradPan::htRight},
      {{100, 95}, TGradPan::htBottom},      {{6, 6}, TGradPan::htCaption},
      {{194, 94}, TGradPan::htCaption},
  };
  for (const Case& c : cases) EXPECT_EQ(panel.hitTest(c.p), c.hit) << c.p.x() << "," << c.p.y();
}

TEST(Gradpan, DraggingMovesAndResizes) {
  QWidget parent;
  parent.resize(400, 300);
  TGradPan panel(&parent);
  panel.setGeometry(50, 50, 200, 100);
  panel.setMoveable(true);
  parent.show();
  QSignalSpy moves(&panel, &TGradPan::OnPanelMove);
  // (100, 50) on the 200x100 panel is outside every edge zone, so this press starts a move. The
  // later event is 30 right and 10 down, which moves the panel from (50, 50) to (80, 60).
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(100, 50));
  // The event is built by hand so that buttons() reports the left button held, which
  // mouseMoveEvent needs to continue a drag.
  QMouseEvent drag(QEvent::MouseMove, QPointF(130, 60), panel.mapToGlobal(QPointF(130, 60)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&panel, &drag);
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(130, 60));
  EXPECT_EQ(panel.geometry(), QRect(80, 60, 200, 100));
  EXPECT_GE(moves.count(), 1);

  // (197, 97) is within Marge of the right and bottom, so this press resizes from the
  // bottom-right. Moving +20, -10 gives 220 by 90 with the top-left kept at (80, 60).
  QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(197, 97));
  QMouseEvent grow(QEvent::MouseMove, QPointF(217, 87), panel.mapToGlobal(QPointF(217, 87)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&panel, &grow);
  QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(217, 87));
  EXPECT_EQ(panel.geometry(), QRect(80, 60, 220, 90));
}

TEST(Gradpan, CaptionEffects) {
  TGradPan panel;
  EXPECT_EQ(panel.captionDrawCount(), 0);  // no caption, no text
  panel.setCaption("Spam");
  const std::pair<TTextEffect, int> cases[] = {
      {tenone, 1}, {teShadow, 2}, {teRaised, 5}, {teLowered, 5}, {teEmbossed, 5}};
  for (const auto& [effect, count] : cases) {
    panel.setTextEffect(effect);
    EXPECT_EQ(panel.captionDrawCount(), count) << effect;
  }
}

TEST(Gradpan, EveryBackgroundPaints) {
  TGradPan panel;
  panel.resize(60, 10);
  panel.setCaption("x");
  for (int d = bdFlat; d <= bdVertOut; ++d) {
    panel.setBackGroundEffect(static_cast<TDirection>(d));
    for (int r = trNone; r <= TrDown; ++r) {
      panel.setTextRotation(static_cast<TTextRotation>(r));
      // grab() renders through paintEvent, so each background under each rotation runs the full
      // paint path, caption included.
      EXPECT_FALSE(panel.grab().isNull()) << d << " " << r;
    }
  }
  // An empty bitmap under tiling must take the fallback fill and still produce an image.
  panel.setBitmap(QImage());
  panel.setBackGroundEffect(bdTileImage);
  EXPECT_FALSE(panel.grab().isNull());
}

}  // namespace
}  // namespace vel
