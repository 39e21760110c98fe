// TGradPan: a panel whose background is a 200-band colour gradient (eight directions), a flat
// colour or a stretched or tiled bitmap, with a caption drawn with one of five text effects,
// optionally rotated by 90 or 270 degrees, and optionally movable and resizable by the user
// (the border Marge pixels wide resizes, the rest moves; OnPanelMove before every move).
// Colours are TColor (system colours resolved when drawn). GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>

#include "controls/uicolors.h"
#include "controls/vcltypes.h"

namespace vel {

enum TDirection {
  bdFlat,
  bdStretchImage,
  bdTileImage,
  bdUp,
  bdDown,
  bdLeft,
  bdRight,
  bdHorzIn,
  bdHorzOut,
  bdVertIn,
  bdVertOut
};
enum TTextEffect { tenone, teShadow, teRaised, teLowered, teEmbossed };
enum TTextRotation { trNone, TrUp, TrDown };
enum TVertAlign { vlTop, vlCenter, VlBottom };

class TGradPan : public QWidget {
  Q_OBJECT

 public:
  // Window hit-test answers of a movable panel.
  enum HitTest {
    htNowhere,
    htCaption,
    htLeft,
    htRight,
    htTop,
    htTopLeft,
    htTopRight,
    htBottom,
    htBottomLeft,
    htBottomRight
  };
  static constexpr int kBands = 200;

  explicit TGradPan(QWidget* parent = nullptr);

  const QImage& Bitmap() const { return m_bitmap; }
  void setBitmap(const QImage& image);
  TDirection BackGroundEffect() const { return m_effect; }
  void setBackGroundEffect(TDirection d);
  TColor ColorStart() const { return m_colorStart; }
  void setColorStart(TColor c);
  TColor ColorEnd() const { return m_colorEnd; }
  void setColorEnd(TColor c);
  TColor ColorShadow() const { return m_colorShadow; }
  void setColorShadow(TColor c);
  bool Ctl3D() const { return m_ctl3d; }
  void setCtl3D(bool on);
  TTextEffect TextEffect() const { return m_textEffect; }
  void setTextEffect(TTextEffect e);
  TTextRotation TextRotation() const { return m_rotation; }
  void setTextRotation(TTextRotation r);
  TVertAlign VertAlign() const { return m_vertAlign; }
  void setVertAlign(TVertAlign v);
  int Marge() const { return m_marge; }
  void setMarge(int m);
  bool Moveable() const { return m_moveable; }
  void setMoveable(bool on);

  // The panel's own properties.
  QString Caption() const { return m_caption; }
  void setCaption(const QString& c);
  TAlignment Alignment() const { return m_alignment; }
  void setAlignment(TAlignment a);
  TBevelCut BevelInner() const { return m_bevelInner; }
  void setBevelInner(TBevelCut b);
  TBevelCut BevelOuter() const { return m_bevelOuter; }
  void setBevelOuter(TBevelCut b);
  int BevelWidth() const { return m_bevelWidth; }
  void setBevelWidth(int w);
  int BorderWidth() const { return m_borderWidth; }
  void setBorderWidth(int w);
  TColor Color() const { return m_color; }
  void setColor(TColor c);

  // The 200 colours between two colours: entry 0 is the first, entry 199 one step short of
  // the second.
  static std::array<TColor, kBands> ColorTable(TColor start, TColor end);
  // Band i of a linear gradient covers [bandStart(i), bandStart(i + 1)) of the extent.
  static int bandStart(int band, int extent);
  HitTest hitTest(const QPoint& p) const;
  // How many times the caption is drawn by the current effect (tests).
  int captionDrawCount() const;

 signals:
  void OnPanelMove();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void paintGradient(QPainter& p, bool vertical, TColor from, TColor to);
  void paintTwoSided(QPainter& p, bool horizontalBands, TColor edge, TColor middle);
  void paintBitmap(QPainter& p);
  void paintCaption(QPainter& p);
  void paintBevels(QPainter& p);
  void updateCursorAt(const QPoint& p);

  QImage m_bitmap;
  TDirection m_effect = bdVertIn;
  TColor m_colorStart = RGB(0, 128, 128);
  TColor m_colorEnd = clWhite;
  TColor m_colorShadow = clGray;
  bool m_ctl3d = false;
  TTextEffect m_textEffect = teShadow;
  TTextRotation m_rotation = trNone;
  TVertAlign m_vertAlign = vlCenter;
  int m_marge = 6;
  bool m_moveable = false;
  QString m_caption;
  TAlignment m_alignment = taCenter;
  TBevelCut m_bevelInner = bvNone;
  TBevelCut m_bevelOuter = bvRaised;
  int m_bevelWidth = 1;
  int m_borderWidth = 0;
  TColor m_color = clBtnFace;
  // The move or resize in progress.
  HitTest m_drag = htNowhere;
  QPoint m_dragStart;
  QRect m_startGeometry;
};

}  // namespace vel
