/*
 * Lays out two repeating arrow buttons side by side, relays their clicks as OnUpClick and
 * OnDownClick, and tracks which button has the focus for keyboard use. A press moves focus to the
 * focus control when it can take it, or else to this control if it is a tab stop. Focus in and out
 * turn the focused button's dotted rectangle on and off.
 */
#include "controls/qirspinbutton.h"

#include <QKeyEvent>
#include <algorithm>

namespace vel {

TQIRSpinButton::TQIRSpinButton(QWidget* parent)
    : QWidget(parent),
      m_up(new TQIRTimerSpeedButton(TQIRTimerSpeedButton::Arrow::Up, this)),
      m_down(new TQIRTimerSpeedButton(TQIRTimerSpeedButton::Arrow::Down, this)),
      m_focused(m_up) {
  m_up->setObjectName("FUpButton");
  m_down->setObjectName("FDownButton");
  m_up->setAllowTimer(true);
  m_down->setAllowTimer(true);
  // Takes no focus until setTabStop(true).
  setFocusPolicy(Qt::NoFocus);
  connect(m_up, &QAbstractButton::pressed, this, [this] { pressed(m_up); });
  connect(m_down, &QAbstractButton::pressed, this, [this] { pressed(m_down); });
  connect(m_up, &QAbstractButton::clicked, this, &TQIRSpinButton::OnUpClick);
  connect(m_down, &QAbstractButton::clicked, this, &TQIRSpinButton::OnDownClick);
  resize(30, 17);
}

void TQIRSpinButton::setFocusedButton(TQIRTimerSpeedButton* button) {
  if (button == m_focused) return;
  m_focused = button;
  // Redraws the focus rectangles only while they are showing; otherwise focusInEvent draws them
  // when focus arrives.
  if (m_tabStop && hasFocus()) {
    m_up->setFocusRect(m_focused == m_up);
    m_down->setFocusRect(m_focused == m_down);
  }
}

void TQIRSpinButton::setTabStop(bool on) {
  m_tabStop = on;
  setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void TQIRSpinButton::setFlat(bool on) {
  m_flat = on;
  m_up->setFlat(on);
  m_down->setFlat(on);
  layoutButtons();
}

void TQIRSpinButton::layoutButtons() {
  // Never below 15 pixels. For example, a width of 30 gives halves of 15. Flat buttons are then 13
  // wide and one pixel in from the top and bottom, with a one-pixel gap between them.
  const int w = std::max(15, width());
  const int half = w / 2;
  if (m_flat) {
    m_up->setGeometry(1, 1, half - 2, height() - 2);
    m_down->setGeometry(half, 1, half - 2, height() - 2);
  } else {
    m_up->setGeometry(0, 0, half, height());
    m_down->setGeometry(half, 0, half, height());
  }
}

void TQIRSpinButton::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // If the width is too narrow, it resizes again, and the resulting resize event lays out the
  // buttons.
  if (width() < 15) {
    resize(15, height());
    return;
  }
  layoutButtons();
}

void TQIRSpinButton::pressed(TQIRTimerSpeedButton* button) {
  setFocusedButton(button);
  QWidget* fc = m_focusControl;
  // The focus control takes the focus only if it is enabled, accepts tab focus and does not
  // already have it. Otherwise the spin button itself takes it, when it is a tab stop.
  if (fc && fc->isEnabled() && fc->focusPolicy() & Qt::TabFocus && !fc->hasFocus()) {
    fc->setFocus(Qt::MouseFocusReason);
  } else if (m_tabStop && isEnabled() && !hasFocus()) {
    setFocus(Qt::MouseFocusReason);
  }
}

void TQIRSpinButton::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Space:
      // Emitting clicked directly raises the matching OnUpClick or OnDownClick without putting the
      // button down.
      emit m_focused->clicked(false);
      break;
    case Qt::Key_Up:
      setFocusedButton(m_up);
      emit m_up->clicked(false);
      break;
    case Qt::Key_Down:
      setFocusedButton(m_down);
      emit m_down->clicked(false);
      break;
    default:
      // Other keys go to QWidget unaccepted, so they can propagate to the parent.
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}

void TQIRSpinButton::focusInEvent(QFocusEvent* e) {
  m_focused->setFocusRect(true);
  QWidget::focusInEvent(e);
}

void TQIRSpinButton::focusOutEvent(QFocusEvent* e) {
  m_up->setFocusRect(false);
  m_down->setFocusRect(false);
  QWidget::focusOutEvent(e);
}

}  // namespace vel
