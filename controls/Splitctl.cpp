/*
 * TBetterSplitter is a thin bar that sits in a TAlignLayout right after a resizing control with
 * the same edge alignment; dragging it resizes that control. A press fixes drag limits from the
 * parent, the control and the neighbours, a rubber band on the parent shows the bar's moved
 * outline during the drag, and the release adds the dragged distance to the control's extent and
 * calls attach again. m_updating counts the bar's own layout changes so that moveEvent and
 * resizeEvent ignore the moves they cause. The control's destroyed signal detaches the bar.
 */
#include "controls/Splitctl.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

#include "controls/uicolors.h"

namespace vel {

namespace {
constexpr int kEdge = 4;          // the parent's border the drag keeps free
constexpr int kNeighbourMin = 5;  // what stays of the widget beyond the bar
}  // namespace

TBetterSplitter::TBetterSplitter(QWidget* parent) : QWidget(parent) {
  resize(5, 5);
}

// The connection's lambda calls detach on this bar, so it is dropped here.
TBetterSplitter::~TBetterSplitter() {
  disconnect(m_destroyed);
}

// True when the bar moves up and down, for controls docked at the top or bottom.
bool TBetterSplitter::vertical() const {
  const TAlign a = Align();
  return a == alTop || a == alBottom;
}

void TBetterSplitter::detach() {
  disconnect(m_destroyed);
  m_control = nullptr;
  // Detaching also takes the bar out of the layout's alignment.
  if (TAlignLayout* l = TAlignLayout::layoutOf(this)) l->setAlign(this, alNone);
}

void TBetterSplitter::setResizingControl(QWidget* control) {
  attach(control);
}

void TBetterSplitter::attach(QWidget* control) {
  // A null control detaches instead of throwing.
  if (!control) {
    detach();
    return;
  }
  const TAlign a = TAlignLayout::alignOf(control);
  // Any other alignment detaches and throws; this happens before m_updating is raised, so the
  // counter stays balanced.
  if (a != alTop && a != alBottom && a != alLeft && a != alRight) {
    detach();
    throw std::invalid_argument("Control's align must be left, right, top or bottom");
  }
  ++m_updating;
  if (parentWidget() != control->parentWidget()) setParent(control->parentWidget());
  TAlignLayout* layout = TAlignLayout::layoutOf(control);
  const auto order = layout->widgets();
  const auto at = std::find(order.begin(), order.end(), control);
  // The bar counts as in place only when it comes directly after the control in the layout's order
  // with the same alignment; otherwise placeAfter is called. This lets moveEvent call attach again
  // and again without reordering the layout.
  const bool inPlace =
      at != order.end() && at + 1 != order.end() && *(at + 1) == this && layout->align(this) == a;
  if (!inPlace) layout->placeAfter(control, this, a);
  setCursor(a == alTop || a == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
  // Reconnects only for a new control, so repeated attach calls do not pile up destroyed
  // connections.
  if (control != m_control) {
    disconnect(m_destroyed);
    m_destroyed = connect(control, &QObject::destroyed, this, [this] { detach(); });
    m_control = control;
  }
  show();
  --m_updating;
}

// Gives the box, in parent coordinates, that the held point may cover during a drag, or an invalid
// QRect when there is no parent, no control or no edge alignment.
QRect TBetterSplitter::dragLimits() const {
  QWidget* parent = parentWidget();
  QWidget* control = m_control;
  if (!parent || !control) return QRect();
  // Edges as Windows rectangles keep them: right and bottom are one past the last pixel.
  int left = kEdge, top = kEdge, right = parent->width() - kEdge, bottom = parent->height() - kEdge;
  const QRect c = control->geometry();
  const TAlign a = Align();
  switch (a) {
    case alTop:
      // The control keeps at least m_minSize beyond its near edge, plus the kEdge border, and the
      // far side keeps m_minLeft; e.g. a top control at y 0 with m_minSize 20 gives top 24.
      top = c.top() + m_minSize + kEdge;
      bottom -= m_minLeft;
      break;
    case alBottom:
      bottom = c.top() + c.height() - m_minSize - kEdge;
      top += m_minLeft;
      break;
    case alLeft:
      left = c.left() + m_minSize + kEdge;
      right -= m_minLeft;
      break;
    case alRight:
      right = c.left() + c.width() - m_minSize - kEdge;
      left += m_minLeft;
      break;
    default:
      return QRect();
  }
  const QRect bar = geometry();
  if (TAlignLayout* layout = TAlignLayout::layoutOf(this)) {
    for (QWidget* w : layout->widgets()) {
      const TAlign wa = layout->align(w);
      if (w == this || wa == alNone || w->isHidden()) continue;
      const QRect g = w->geometry();
      switch (a) {
        case alTop:
          // For each side: other widgets with the same alignment, stacked past the bar, take their
          // size out of the room, and a widget starting right at the bar's far edge keeps
          // kNeighbourMin of itself.
          if (wa == a && g.top() > bar.top())
            bottom -= g.height();
          else if (g.top() == bar.top() + bar.height())
            bottom = std::min(bottom, g.top() + g.height() - kNeighbourMin);
          break;
        case alBottom:
          if (wa == a && g.top() < bar.top())
            top += g.height();
          else if (g.top() + g.height() == bar.top())
            top = std::max(top, g.top() + kNeighbourMin);
          break;
        case alLeft:
          if (wa == a && g.left() > bar.left())
            right -= g.width();
          else if (g.left() == bar.left() + bar.width())
            right = std::min(right, g.left() + g.width() - kNeighbourMin);
          break;
        case alRight:
          if (wa == a && g.left() < bar.left())
            left += g.width();
          else if (g.left() + g.width() == bar.left())
            left = std::max(left, g.left() + kNeighbourMin);
          break;
        default:
          break;
      }
    }
  }
  // Turns the one-past edges into QRect's inclusive right and bottom.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QPoint TBetterSplitter::heldPoint(const QPoint& local) const {
  const QPoint p = mapToParent(local);
  // An invalid box from dragLimits means no limit.
  if (!m_limits.isValid()) return p;
  return QPoint(std::clamp(p.x(), m_limits.left(), m_limits.right()),
                std::clamp(p.y(), m_limits.top(), m_limits.bottom()));
}

int TBetterSplitter::delta(const QPoint& parentPoint) const {
  return vertical() ? parentPoint.y() - m_pressPoint.y() : parentPoint.x() - m_pressPoint.x();
}

QRect TBetterSplitter::outline() const {
  if (!m_dragging) return QRect();
  const int d = delta(m_lastPoint);
  return geometry().translated(vertical() ? 0 : d, vertical() ? d : 0);
}

void TBetterSplitter::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_control && parentWidget()) {
    m_limits = dragLimits();
    m_pressPoint = heldPoint(e->position().toPoint());
    m_lastPoint = m_pressPoint;
    m_dragging = true;
    // Created once, on the parent, so the outline can be drawn outside the bar.
    if (!m_band) m_band = std::make_unique<QRubberBand>(QRubberBand::Rectangle, parentWidget());
    m_band->setGeometry(outline());
    m_band->show();
  }
  QWidget::mousePressEvent(e);
}

void TBetterSplitter::mouseMoveEvent(QMouseEvent* e) {
  if (m_dragging && (e->buttons() & Qt::LeftButton) && m_control) {
    m_lastPoint = heldPoint(e->position().toPoint());
    if (m_band) m_band->setGeometry(outline());
    const QPoint p = e->position().toPoint();
    // OnMoving reports the raw position in bar coordinates, not the clamped one.
    emit OnMoving(e->modifiers(), p.x(), p.y());
  }
  QWidget::mouseMoveEvent(e);
}

void TBetterSplitter::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && m_dragging) {
    m_dragging = false;
    if (m_band) m_band->hide();
    QWidget* control = m_control;
    TAlignLayout* layout = TAlignLayout::layoutOf(control);
    if (control && layout) {
      const int d = delta(heldPoint(e->position().toPoint()));
      const TAlign a = Align();
      // Top and left controls grow as the bar moves down or right, bottom and right ones as it
      // moves up or left; e.g. a bottom bar dragged 30 up gives d = -30 and grow 30.
      const int grow = a == alTop || a == alLeft ? d : -d;
      // m_updating stays raised across setExtent and attach so the moves they cause do not call
      // attach again from moveEvent.
      ++m_updating;
      layout->setExtent(control, layout->extent(control) + grow);
      attach(control);
      --m_updating;
    }
  }
  QWidget::mouseReleaseEvent(e);
}

void TBetterSplitter::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // Moves the bar causes itself, and moves during a drag, are not answered.
  if (m_updating != 0 || m_dragging) return;
  // Re-attach (an event handler must not throw: a control that lost its alignment detaches).
  const TAlign a = TAlignLayout::alignOf(m_control);
  if (m_control && (a == alTop || a == alBottom || a == alLeft || a == alRight)) {
    attach(m_control);
  } else {
    detach();
  }
}

void TBetterSplitter::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A bar without a control leaves the layout's alignment when resized.
  if (m_updating == 0 && !m_dragging && !m_control) detach();
}

void TBetterSplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), toQColor(clBtnFace));
}

}  // namespace vel
