// Keyboard access of a window: Alt mnemonics on buttons and labels, each caption label tied to
// the control it names, and the Tab order in reading order. Every window of the add-in runs it
// once its controls stand (TParentedFormBase::Create) and again after its texts change.
// GUI thread only.
#pragma once

#include <QChar>
#include <QString>
#include <vector>

class QWidget;

namespace vel {

// The controls of window in reading order: the order of their layouts (rows top to bottom,
// left to right within a row), the pages of a tab or stack one after another. Holds the
// controls that take Tab focus and the labels; compound controls (spin edits, combo boxes,
// lists) count as one.
std::vector<QWidget*> ReadingOrder(QWidget& window);

// Gives every button with a caption and every caption label (text ending in ':') a mnemonic
// on a letter no other control shows at the same time, ties each caption label to the control
// that follows it (its buddy), and sets the Tab order to the reading order. Mnemonics already
// in a text (from a translation) are kept.
void ApplyKeyboardOrder(QWidget& window);

// The letter a text's mnemonic marks, in lower case; null when it has none ("&&" is a
// literal ampersand).
QChar MnemonicOf(const QString& text);

// The text as shown, without its mnemonic mark ("&&" stays one ampersand).
QString WithoutMnemonic(const QString& text);

}  // namespace vel
