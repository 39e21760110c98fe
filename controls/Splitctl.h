// TBetterSplitter: a splitter bar bound to one aligned widget (its ResizingControl) of a
// TAlignLayout: it takes the widget's alignment, sits right after it, and a drag with the left
// button resizes the widget once, at the release. During the drag an outline follows the mouse
// and the position is held inside the area that keeps the widget at least MinSize + 4 pixels
// and MinLeft pixels free beyond the bar (the other aligned widgets counted); OnMoving is
// raised on every move. A widget with another alignment is refused with the exception
// "Control's align must be left, right, top or bottom" (std::invalid_argument) and leaves the
// splitter detached; a destroyed widget detaches it. GUI thread only.
#pragma once

#include <QPointer>
#include <QRubberBand>
#include <QWidget>
#include <memory>

#include "controls/alignlayout.h"

namespace vel {

class TBetterSplitter : public QWidget {
  Q_OBJECT

 public:
  explicit TBetterSplitter(QWidget* parent = nullptr);
  ~TBetterSplitter() override;

  QWidget* ResizingControl() const { return m_control; }
  void setResizingControl(QWidget* control);
  int MinSize() const { return m_minSize; }
  void setMinSize(int v) { m_minSize = v; }
  int MinLeft() const { return m_minLeft; }
  void setMinLeft(int v) { m_minLeft = v; }
  TAlign Align() const { return TAlignLayout::alignOf(this); }

  // The area (parent coordinates) the mouse is held in during a drag.
  QRect dragLimits() const;
  // The outline shown during a drag (parent coordinates), or an empty rectangle.
  QRect outline() const;

 signals:
  void OnMoving(Qt::KeyboardModifiers Shift, int X, int Y);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void attach(QWidget* control);
  void detach();
  bool vertical() const;                        // the bar moves up and down
  QPoint heldPoint(const QPoint& local) const;  // parent coordinates, kept in the limits
  int delta(const QPoint& parentPoint) const;

  QPointer<QWidget> m_control;
  QMetaObject::Connection m_destroyed;
  int m_minSize = 0;
  int m_minLeft = 0;
  bool m_dragging = false;
  QRect m_limits;
  QPoint m_pressPoint;  // parent coordinates
  QPoint m_lastPoint;
  std::unique_ptr<QRubberBand> m_band;
  int m_updating = 0;
};

}  // namespace vel
