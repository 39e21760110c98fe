// TInplaceEditEx: the grid's in-place editor that commits on Enter and discards on Esc.
// Its accept flag (set when a cell's text is loaded) decides whether the grid stores the text
// when editing ends. Keys that commit (Enter, Tab without Alt, Up, Down, Page Up/Down, F2, and
// Left/Home or Right/End at the text's edge when the grid always shows its editor) end the
// edit without moving the grid's selection. Raises EditEnded(accept). GUI thread only.
#pragma once

#include <QLineEdit>
#include <functional>

namespace vel {

class TInplaceEditEx : public QLineEdit {
  Q_OBJECT

 public:
  // alwaysShowEditor: whether the grid's goAlwaysShowEditor option is on (asked per key).
  TInplaceEditEx(QWidget* parent, std::function<bool()> alwaysShowEditor);

  bool Accept() const { return m_accept; }
  // Loads a cell's text; the accept flag becomes true.
  void UpdateContents(const QString& text);
  void EndEdit(bool accept);

 signals:
  void EditEnded(bool accept);
  void FocusEntered();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  bool caretAtLeft() const;
  bool caretAtRight() const;

  std::function<bool()> m_alwaysShowEditor;
  bool m_accept = true;
};

}  // namespace vel
