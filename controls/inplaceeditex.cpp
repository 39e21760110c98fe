/*
 * A frameless QLineEdit that sorts keys into commit, discard or ordinary editing. Commit and
 * discard keys are accepted here and never reach QLineEdit, so the grid's selection does not move.
 * Both go through EndEdit, which stores the accept flag and raises EditEnded.
 */
#include "controls/inplaceeditex.h"

#include <QKeyEvent>

namespace vel {

TInplaceEditEx::TInplaceEditEx(QWidget* parent, std::function<bool()> alwaysShowEditor)
    : QLineEdit(parent), m_alwaysShowEditor(std::move(alwaysShowEditor)) {
  setObjectName("TInplaceEditEx");
  setFrame(false);
}

void TInplaceEditEx::UpdateContents(const QString& text) {
  setText(text);
  m_accept = true;
}

void TInplaceEditEx::EndEdit(bool accept) {
  m_accept = accept;
  emit EditEnded(accept);
}

// True when the caret is at 0 with nothing selected, or when the whole text is selected; for
// example, "abc" fully selected gives start 0 and end 3. An empty text always counts as at the
// left.
bool TInplaceEditEx::caretAtLeft() const {
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
  return start == 0 && (end == 0 || end == text().size());
}

// The mirror of caretAtLeft: the caret is at the end with no selection, or the whole text is
// selected.
bool TInplaceEditEx::caretAtRight() const {
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
  return (start == 0 || start == end) && end == text().size();
}

void TInplaceEditEx::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // Asked on every key, so a change to the grid's option takes effect at once.
  const bool always = m_alwaysShowEditor && m_alwaysShowEditor();
  bool commit = false;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F2:
      commit = true;
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Alt+Tab is left to QLineEdit and ends nothing.
      commit = !(e->modifiers() & Qt::AltModifier);
      break;
    case Qt::Key_Escape:
      e->accept();
      EndEdit(false);
      return;
    // Swallowed without ending the edit, so Insert never reaches QLineEdit.
    case Qt::Key_Insert:
      e->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Home:
      // Ctrl+Left commits from anywhere in the text; plain Left commits only when the caret cannot
      // move further left.
      commit = always && (ctrl || caretAtLeft());
      break;
    case Qt::Key_Right:
    case Qt::Key_End:
      commit = always && (ctrl || caretAtRight());
      break;
    default:
      break;
  }
  if (commit) {
    e->accept();
    EndEdit(true);
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TInplaceEditEx::focusInEvent(QFocusEvent* e) {
  emit FocusEntered();
  QLineEdit::focusInEvent(e);
}

}  // namespace vel
