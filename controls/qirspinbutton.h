// TQIRSpinButton: the up and the down button side by side (up left, down right), raising
// OnUpClick / OnDownClick, both repeating while held. A press gives the focus to FocusControl
// (the spin edit) when that takes it; with a tab stop of its own the control takes Space, Up
// and Down and shows a focus rectangle on its focused button. GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "controls/qirtimerspeedbutton.h"

namespace vel {

class TQIRSpinButton : public QWidget {
  Q_OBJECT

 public:
  explicit TQIRSpinButton(QWidget* parent = nullptr);

  TQIRTimerSpeedButton* UpButton() const { return m_up; }
  TQIRTimerSpeedButton* DownButton() const { return m_down; }
  TQIRTimerSpeedButton* FocusedButton() const { return m_focused; }
  void setFocusedButton(TQIRTimerSpeedButton* button);

  QWidget* FocusControl() const { return m_focusControl; }
  void setFocusControl(QWidget* w) { m_focusControl = w; }
  bool TabStop() const { return m_tabStop; }
  void setTabStop(bool on);
  // Flat buttons (when the owning edit is not 3-D).
  void setFlat(bool on);
  void setUpGlyph(const QPixmap& glyph, int numGlyphs = 1) { m_up->setGlyph(glyph, numGlyphs); }
  void setDownGlyph(const QPixmap& glyph, int numGlyphs = 1) { m_down->setGlyph(glyph, numGlyphs); }

  QSize sizeHint() const override { return QSize(30, 17); }

 signals:
  void OnUpClick();
  void OnDownClick();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void layoutButtons();
  void pressed(TQIRTimerSpeedButton* button);

  TQIRTimerSpeedButton* m_up;    // owned as a child
  TQIRTimerSpeedButton* m_down;  // owned as a child
  TQIRTimerSpeedButton* m_focused;
  QPointer<QWidget> m_focusControl;
  bool m_tabStop = false;
  bool m_flat = false;
};

}  // namespace vel
