/*
 * Drives TInplaceEditEx with real key clicks on "abc", from a table of keys, modifiers, option
 * state and caret position. Each case checks whether EditEnded fired, with which flag, what
 * Accept() reports, and whether the text changed.
 */
#include "controls/inplaceeditex.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace vel {
namespace {

TEST(InplaceEditEx, WhichKeysEndTheEdit) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool alwaysShowEditor;
    int caret;  // -1: the whole text selected
    int ended;  // -1: no end, 0: discarded, 1: committed
  } cases[] = {
      {"Enter", Qt::Key_Return, {}, false, 1, 1},
      {"Tab", Qt::Key_Tab, {}, false, 1, 1},
      {"Alt+Tab", Qt::Key_Tab, Qt::AltModifier, false, 1, -1},
      {"PageDown", Qt::Key_PageDown, {}, false, 1, 1},
      {"Esc", Qt::Key_Escape, {}, false, 1, 0},
      {"Insert", Qt::Key_Insert, {}, true, 1, -1},
      {"Left inside", Qt::Key_Left, {}, true, 1, -1},
      {"Left at the start", Qt::Key_Left, {}, true, 0, 1},
      {"Left, all selected", Qt::Key_Left, {}, true, -1, 1},
      {"Left at the start, editor not always shown", Qt::Key_Left, {}, false, 0, -1},
      {"Ctrl+Left inside", Qt::Key_Left, Qt::ControlModifier, true, 1, 1},
      {"Home at the start", Qt::Key_Home, {}, true, 0, 1},
      {"Right inside", Qt::Key_Right, {}, true, 1, -1},
      {"Right at the end", Qt::Key_Right, {}, true, 3, 1},
      {"End, all selected", Qt::Key_End, {}, true, -1, 1},
      {"letter", Qt::Key_A, {}, true, 1, -1},
  };
  for (const Case& c : cases) {
    // The lambda reads the current case, just as the grid's option is asked on each key.
    TInplaceEditEx ed(nullptr, [&c] { return c.alwaysShowEditor; });
    ed.UpdateContents("abc");
    if (c.caret < 0) {
      // A caret of -1 selects the whole text, which counts as being at both edges.
      ed.selectAll();
    } else {
      ed.setCursorPosition(c.caret);
    }
    QSignalSpy ended(&ed, &TInplaceEditEx::EditEnded);
    QTest::keyClick(&ed, c.key, c.mods);
    if (c.ended < 0) {
      EXPECT_EQ(ended.count(), 0) << c.name;
    } else {
      ASSERT_EQ(ended.count(), 1) << c.name;
      // The signal's argument and the stored flag must agree: true for a commit, false for Esc.
      EXPECT_EQ(ended[0][0].toBool(), c.ended == 1) << c.name;
      EXPECT_EQ(ed.Accept(), c.ended == 1) << c.name;
    }
    // Only the letter key reaches text editing; with the caret at 1 it inserts "a", giving "aabc".
    // Every other key leaves the text unchanged, whether or not it commits.
    EXPECT_EQ(ed.text(), c.key == Qt::Key_A ? "aabc" : "abc") << c.name;
  }
}

TEST(InplaceEditEx, LoadingATextAcceptsAgain) {
  TInplaceEditEx ed(nullptr, [] { return false; });
  // Discarding sets the flag to false; the next loaded cell must not inherit it.
  ed.EndEdit(false);
  EXPECT_FALSE(ed.Accept());
  ed.UpdateContents("x");
  EXPECT_TRUE(ed.Accept());
}

}  // namespace
}  // namespace vel
