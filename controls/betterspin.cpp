/*
 * Implements TBetterSpinEdit, a line edit holding a 64-bit integer as text with a TQIRSpinButton
 * child at its right edge. Text is parsed with saturation, falling back to the minimum, and
 * clamped to the minimum and maximum when set or on leaving the field. The buttons and the Up and
 * Down keys step by the increment, or by coarse multiples once a button has been held more than
 * five seconds. Keys, the mouse, drops and the context menu are filtered when the editor is
 * disabled or the text may not change, with a beep for refused input.
 */
#include "controls/betterspin.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <limits>
#include <memory>

#include "controls/beep.h"
#include "core/base/clock.h"
#include "core/base/saturating.h"

namespace vel {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int kButtonWidth = 30;
constexpr int64_t kCoarseAfterMs = 5000;

// On overflow the result saturates by the signs: kMax * 2 gives kMax, kMin * -1 gives kMax, kMax *
// -2 gives kMin.
int64_t saturatingMul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) == (b < 0) ? kMax : kMin;
}

}  // namespace

// The text margin reserves the button's width plus 2, so the text never runs under the button.
TBetterSpinEdit::TBetterSpinEdit(QWidget* parent)
    : QLineEdit(parent), m_button(new TQIRSpinButton(this)) {
  m_button->setObjectName("FButton");
  m_button->setFocusControl(this);
  m_button->setCursor(Qt::ArrowCursor);
  connect(m_button, &TQIRSpinButton::OnUpClick, this, &TBetterSpinEdit::UpClick);
  connect(m_button, &TQIRSpinButton::OnDownClick, this, &TBetterSpinEdit::DownClick);
  connect(this, &QLineEdit::textChanged, this, &TBetterSpinEdit::OnChange);
  setTextMargins(0, 0, kButtonWidth + 2, 0);
  setText("0");
  placeButton();
}

// Accepts an optional sign and ASCII digits only; no digits, or any other trailing text, gives the
// fallback. Out-of-range numbers saturate, "-9223372036854775808" parses exactly, and "12.5" reads
// as 12.
int64_t TBetterSpinEdit::ParseValue(const QString& text, int64_t fallback) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const qsizetype digitsStart = i;
  int64_t v = 0;
  bool saturated = false;
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    const int d = t[i].unicode() - '0';
    // Digits after saturation are still consumed, so a long number is not taken for trailing text.
    if (saturated) continue;
    // Accumulate toward the sign, so the lowest value is reachable.
    if (negative ? v < (kMin + d) / 10 : v > (kMax - d) / 10) {
      saturated = true;
      v = negative ? kMin : kMax;
      continue;
    }
    v = v * 10 + (negative ? -d : d);
  }
  if (i == digitsStart) return fallback;
  if (i == t.size()) return v;
  // A decimal part: the whole part stands for the value.
  const QString sep = QLocale().decimalPoint();
  // The locale's decimal point or '.' is accepted, but only if digits follow to the end: "12."
  // gives the fallback.
  if (t.mid(i, sep.size()) == sep || t[i] == '.') {
    qsizetype j = i + (t.mid(i, sep.size()) == sep ? sep.size() : 1);
    const qsizetype fractionStart = j;
    while (j < t.size() && t[j].isDigit() && t[j].unicode() < 128) ++j;
    if (j == t.size() && j > fractionStart) return v;
  }
  return fallback;
}

// Text that cannot be parsed reads as the minimum.
int64_t TBetterSpinEdit::Value() const {
  return ParseValue(text(), m_minValue);
}

int64_t TBetterSpinEdit::CheckValue(int64_t v) const {
  // Equal limits, such as both 0, mean no limit.
  if (m_minValue == m_maxValue) return v;
  if (v < m_minValue) return m_minValue;
  if (v > m_maxValue) return m_maxValue;
  return v;
}

void TBetterSpinEdit::setValue(int64_t v) {
  setText(QString::number(CheckValue(v)));
}

int64_t TBetterSpinEdit::StepBy(int64_t v, int64_t increment) {
  return saturatingAdd(v, increment);
}

// Integer division truncates toward zero, so the remainder corrects it. 7 by 5 up: q 1, then 2,
// giving 10; down: q 2, then 1, giving 5. An exact multiple moves a whole step: 10 up gives 15; -7
// up gives -5.
int64_t TBetterSpinEdit::CoarseStep(int64_t v, int64_t multiple, bool up) {
  if (multiple <= 0) return v;
  // Floor (up) or ceiling (down) of v / multiple, then one multiple further.
  int64_t q = v / multiple;
  const int64_t r = v % multiple;
  if (up && r < 0) --q;
  if (!up && r > 0) ++q;
  return saturatingMul(saturatingAdd(q, up ? 1 : -1), multiple);
}

void TBetterSpinEdit::step(bool up) {
  if (isReadOnly()) {
    messageBeep();
    return;
  }
  TQIRTimerSpeedButton* b = up ? m_button->UpButton() : m_button->DownButton();
  const int64_t v = Value();
  // Coarse steps need a coarse increment, a running repeat timer and more than 5000 ms since the
  // press.
  if (m_increment5s > 0 && b->hasRepeatTimer() &&
      clock().monotonicMs() - b->lastPressTick() > kCoarseAfterMs) {
    setValue(CoarseStep(v, m_increment5s, up));
  } else {
    // Negating through saturatingMul keeps a kMin increment from overflowing.
    setValue(StepBy(v, up ? m_increment : saturatingMul(m_increment, -1)));
  }
}

void TBetterSpinEdit::UpClick() {
  step(true);
}
void TBetterSpinEdit::DownClick() {
  step(false);
}

// With the editor disabled only control characters other than backspace pass; enabled, everything
// but CR among control characters, digits, signs and the locale's decimal point passes. A sign is
// allowed anywhere, and ParseValue rejects a misplaced one later.
bool TBetterSpinEdit::IsValidChar(QChar key) const {
  const char16_t c = key.unicode();
  const bool control = c < 32;
  if (!m_editorEnabled) return control && c != 8;
  if (control) return c != 13;
  if (c >= '0' && c <= '9') return true;
  if (c == '+' || c == '-') return true;
  return QLocale().decimalPoint() == QString(key);
}

void TBetterSpinEdit::keyPressEvent(QKeyEvent* e) {
  // Up and Down step without returning, so the event still goes through the checks below to the
  // base handler.
  if (e->key() == Qt::Key_Up) UpClick();
  if (e->key() == Qt::Key_Down) DownClick();
  if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
    // Refused silently, without a beep, when mayChangeText() is false.
    if (!mayChangeText()) {
      e->accept();
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  // Keys that change the text without typing a character.
  if (!m_editorEnabled &&
      (e->key() == Qt::Key_Delete || e->matches(QKeySequence::Undo) ||
       e->matches(QKeySequence::Redo) || e->matches(QKeySequence::DeleteEndOfWord) ||
       e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfLine))) {
    messageBeep();
    e->accept();
    return;
  }
  // Enter is left to the dialog (its default button), as the dialog manager does.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  // An event can carry several characters; one invalid character refuses the whole key with a
  // beep.
  for (QChar c : e->text()) {
    if (!IsValidChar(c)) {
      messageBeep();
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TBetterSpinEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // A click keeps its caret position; other focus reasons select all.
  if (m_autoSelect && e->reason() != Qt::MouseFocusReason) selectAll();
}

void TBetterSpinEdit::focusOutEvent(QFocusEvent* e) {
  // Rewrites the text in clamped, canonical form, such as "+007" to "7", and only when it differs,
  // so no needless textChanged or OnChange is raised.
  const int64_t v = CheckValue(Value());
  if (text() != QString::number(v)) setValue(v);
  QLineEdit::focusOutEvent(e);
}

void TBetterSpinEdit::setEditorEnabled(bool on) {
  m_editorEnabled = on;
  // Drops would change the text too, so they follow the editor.
  setAcceptDrops(on);
}

void TBetterSpinEdit::setCtl3D(bool on) {
  m_ctl3d = on;
  m_button->setFlat(!on);
}

// The editing actions are found by Qt's standard object names; the unique_ptr deletes the menu
// after exec returns.
void TBetterSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (!mayChangeText()) {
    for (QAction* a : menu->actions()) {
      const QString name = a->objectName();
      if (name == "edit-cut" || name == "edit-paste" || name == "edit-delete" ||
          name == "edit-undo" || name == "edit-redo")
        a->setEnabled(false);
    }
  }
  menu->exec(e->globalPos());
}

void TBetterSpinEdit::mousePressEvent(QMouseEvent* e) {
  // The X11 selection is pasted with the middle button.
  if (e->button() == Qt::MiddleButton && !mayChangeText()) {
    e->accept();
    return;
  }
  QLineEdit::mousePressEvent(e);
}

void TBetterSpinEdit::mouseReleaseEvent(QMouseEvent* e) {
  // The release is swallowed as well, so neither half of a middle click reaches the base handler.
  if (e->button() == Qt::MiddleButton && !mayChangeText()) {
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
}

// Inside the frame on the right, full inner height and at least 1 pixel tall.
void TBetterSpinEdit::placeButton() {
  const int fw = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  m_button->setGeometry(width() - kButtonWidth - fw, fw, kButtonWidth,
                        std::max(1, height() - 2 * fw));
}

void TBetterSpinEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  placeButton();
}

void TBetterSpinEdit::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    // The button disappears with the edit and its two buttons follow the edit's enabled state.
    m_button->setVisible(isEnabled());
    m_button->UpButton()->setEnabled(isEnabled());
    m_button->DownButton()->setEnabled(isEnabled());
  }
  QLineEdit::changeEvent(e);
}

}  // namespace vel
