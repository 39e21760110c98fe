// TBetterSpinEdit: the integer input field with a pair of arrow buttons at its right edge.
// The arrows (and the Up/Down keys) step by Increment, repeat while held, and after a hold of
// more than 5 seconds step to the next multiple of Increment5s in their direction.
// MinValue = MaxValue means no range; otherwise Value is clamped when set and when the field
// is left. Reading Value parses the text and does not clamp.
//
// Text that is not a plain integer stands for a value (see ParseValue) and is rewritten to it
// when the field is left, so the field always shows what it holds. Values are 64-bit; steps
// stop at the 64-bit limits instead of wrapping. OnChange follows every text change.
// Refused characters and stepping a read-only field beep (messageBeep). With EditorEnabled off
// nothing the user types, cuts, pastes, deletes or undoes changes the text; the arrows still
// step. GUI thread only.
#pragma once

#include <QLineEdit>
#include <cstdint>

#include "controls/qirspinbutton.h"

namespace vel {

class TBetterSpinEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TBetterSpinEdit(QWidget* parent = nullptr);

  int64_t Value() const;
  void setValue(int64_t v);
  int64_t MinValue() const { return m_minValue; }
  void setMinValue(int64_t v) { m_minValue = v; }
  int64_t MaxValue() const { return m_maxValue; }
  void setMaxValue(int64_t v) { m_maxValue = v; }
  int64_t Increment() const { return m_increment; }
  void setIncrement(int64_t v) { m_increment = v; }
  int64_t Increment5s() const { return m_increment5s; }
  void setIncrement5s(int64_t v) { m_increment5s = v; }
  bool EditorEnabled() const { return m_editorEnabled; }
  void setEditorEnabled(bool on);
  // Not 3-D: flat arrow buttons.
  bool Ctl3D() const { return m_ctl3d; }
  void setCtl3D(bool on);
  bool AutoSelect() const { return m_autoSelect; }
  void setAutoSelect(bool on) { m_autoSelect = on; }
  TQIRSpinButton* Button() const { return m_button; }

  // The value a text stands for: blanks around it are ignored; an optional sign and digits
  // give that number (beyond the 64-bit range: the nearest limit); digits followed by the
  // decimal separator and more digits give the whole part; anything else gives `fallback`.
  static int64_t ParseValue(const QString& text, int64_t fallback);
  // The value clamped into MinValue..MaxValue (unchanged when they are equal).
  int64_t CheckValue(int64_t v) const;
  // One step from v, saturating at the 64-bit limits (before clamping).
  static int64_t StepBy(int64_t v, int64_t increment);
  // The next multiple of `multiple` above (up) or below v, saturating.
  static int64_t CoarseStep(int64_t v, int64_t multiple, bool up);

  virtual bool IsValidChar(QChar key) const;

 public slots:
  virtual void UpClick();
  virtual void DownClick();

 signals:
  void OnChange();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void step(bool up);
  bool mayChangeText() const { return m_editorEnabled && !isReadOnly(); }
  void placeButton();

  TQIRSpinButton* m_button;  // owned as a child
  int64_t m_minValue = 0;
  int64_t m_maxValue = 0;
  int64_t m_increment = 1;
  int64_t m_increment5s = 10;
  bool m_editorEnabled = true;
  bool m_autoSelect = true;
  bool m_ctl3d = true;
};

}  // namespace vel
