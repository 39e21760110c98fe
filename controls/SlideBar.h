// TSlideBar: a track bar drawn by the control: a groove with tick marks and a picture thumb,
// moved by dragging, by clicks beside the thumb (one unit toward the click) and by the keys
// (arrows StepLine, Page Up/Down StepPage, Home Min, End Max). Optional hand cursor and a
// groove colour that follows the position on a hue wheel (FlashColor).
// Position outside Min..Max is ignored (not clamped); OnChange is raised by every Position
// write. A range of zero (Max = Min) puts the thumb at the start; a control smaller than its
// thumb draws nothing outside itself. The thumb follows every orientation change (writer or
// resize) to the picture made for that orientation. GUI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "controls/uicolors.h"

namespace vel {

enum TOrientation { orVertical, orHorizontal };
enum TBarStyle { bsLowered, bsRaised };
enum TThumbStyle {
  tsBar1,
  tsBar2,
  tsBar3,
  tsBar4,
  tsCircle1,
  tsSquare1,
  tsDiamond1,
  tsDiamond2,
  tsDiamond3,
  tsDiamond4,
  tsStdDown,
  tsStdUp,
  tsStdVBar,
  tsStdUpDown,
  tsStdLeft,
  tsStdRight,
  tsStdHBar,
  stStdLeftRight
};

class TSlideBar : public QWidget {
  Q_OBJECT

 public:
  explicit TSlideBar(QWidget* parent = nullptr);

  int Min() const { return m_min; }
  void setMin(int v);
  int Max() const { return m_max; }
  void setMax(int v);
  int Position() const { return m_position; }
  void setPosition(int v);
  TOrientation Orientation() const { return m_orientation; }
  void setOrientation(TOrientation o);
  TBarStyle Style() const { return m_style; }
  void setStyle(TBarStyle s);
  int Thickness() const { return m_thickness; }
  void setThickness(int t);
  TThumbStyle ThumbStyle() const { return m_thumbStyle; }
  // Throws std::invalid_argument "TSlideBar.SetThumbStyle: Bad value" outside the table.
  void setThumbStyle(TThumbStyle t);
  bool Ticks() const { return m_ticks; }
  void setTicks(bool on);
  TColor TicksColor() const { return m_ticksColor; }
  void setTicksColor(TColor c);
  int Frequency() const { return m_frequency; }
  void setFrequency(int f);
  int StepLine() const { return m_stepLine; }
  void setStepLine(int v);
  int StepPage() const { return m_stepPage; }
  void setStepPage(int v);
  TColor FocusColor() const { return m_focusColor; }
  void setFocusColor(TColor c);
  bool FlashColor() const { return m_flashColor; }
  void setFlashColor(bool on);
  bool HandCursor() const { return m_handCursor; }
  void setHandCursor(bool on);
  bool ReadOnly() const { return m_readOnly; }
  void setReadOnly(bool on);
  const QStringList& Labels() const { return m_labels; }
  void setLabels(const QStringList& labels);

  // Geometry, for painting and tests.
  struct Groove {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty() const { return x2 <= x1 || y2 <= y1; }
  };
  Groove groove() const;
  QRect thumbRect() const;
  // Pixel coordinates (along the bar) of the tick marks.
  std::vector<int> tickPositions() const;
  int valueAt(const QPoint& p) const;
  QSize thumbSize() const { return m_thumb.size(); }
  // The thumb picture of a style (transparent where the thumb is not).
  static QImage thumbImage(TThumbStyle style);
  // The style that stands for `style` on a bar of the given orientation.
  static TThumbStyle thumbForOrientation(TThumbStyle style, TOrientation o);

  QSize sizeHint() const override { return QSize(15, 100); }

 signals:
  void OnChange();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void rangeChanged();
  void flash(int previousPosition);
  void updateCursor();
  int along(const QPoint& p) const { return m_orientation == orVertical ? p.y() : p.x(); }
  double scale() const;

  int m_min = 0;
  int m_max = 100;
  int m_position = 1;
  TOrientation m_orientation = orVertical;
  TBarStyle m_style = bsLowered;
  int m_thickness = 2;
  TThumbStyle m_thumbStyle = tsBar3;
  QImage m_thumb;
  bool m_ticks = true;
  TColor m_ticksColor = clGray;
  int m_frequency = 2;
  int m_stepLine = 1;
  int m_stepPage = 10;
  TColor m_focusColor = clSilver;
  bool m_flashColor = false;
  bool m_handCursor = false;
  bool m_readOnly = false;
  QStringList m_labels;
  bool m_grabbed = false;
  int m_lastCoord = 0;
};

}  // namespace vel
