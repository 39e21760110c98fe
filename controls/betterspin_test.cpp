/*
 * Exercises TBetterSpinEdit through its static helpers and through synthetic Qt key, mouse and
 * focus events, without showing a window except where visibility is checked. Beeps are counted by
 * a CountingBeeper installed for the test's scope with ScopedUiService, and time comes from a
 * FakeClock installed with ScopedClock. Repeat ticks are called by hand, so the five-second hold
 * is reached exactly. Each test builds its own field and reads the text, Value and the OnChange
 * count.
 */
#include "controls/betterspin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "controls/beep.h"
#include "core/base/clock.h"

namespace vel {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Sends the focus-out event straight to the widget, so focusOutEvent runs its rewrite and clamp
// even though the widget never had real focus.
void leave(QWidget& w) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&w, &out);
}

// The fallback -5 stands in for MinValue; "3." falls back because digits must follow the
// separator, and "1-2" because a sign is taken only in front.
TEST(BetterSpin, TextStandsForAValue) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"42", 42},
      {"  -17 ", -17},
      {"+8", 8},
      {"007", 7},
      {"3.9", 3},  // the whole part of a decimal text
      {"-2.5", -2},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},  // beyond the range: the nearest limit
      {"99999999999999999999999", kMax},
      {"-9223372036854775808", kMin},
      {"-99999999999999999999999", kMin},
      {"", -5},  // the rest: the fallback (MinValue)
      {"-", -5},
      {"abc", -5},
      {"12abc", -5},
      {"1-2", -5},
      {"$1F", -5},
      {"3.", -5},
      {"\xd9\xa3", -5},  // an Arabic-Indic digit is not a digit here
  };
  for (const Case& c : cases)
    EXPECT_EQ(TBetterSpinEdit::ParseValue(QString::fromUtf8(c.text), -5), c.value) << c.text;
}

// Each row is start, step and expected result; kMax - 1 plus 5 stops at kMax instead of wrapping
// to a negative number.
TEST(BetterSpin, StepsSaturateAtTheLimits) {
  struct Case {
    int64_t from, by, to;
  } cases[] = {
      {5, 1, 6},       {5, -10, -5},     {kMax - 1, 5, kMax},
      {kMax, 1, kMax}, {kMin, -1, kMin}, {kMin + 2, -100, kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(TBetterSpinEdit::StepBy(c.from, c.by), c.to) << c.from;
}

// With multiple 10 a value already on a multiple moves a whole multiple (10 up gives 20, 10 down
// gives 0), and other values go to the nearest multiple in their direction. Negative values work
// the same way (-15 down gives -20), so this is not truncation toward zero. Where the next
// multiple would pass a limit, the result stops at that limit (kMax - 3 up gives kMax).
TEST(BetterSpin, CoarseStepsGoToTheNextMultipleInTheirDirection) {
  struct Case {
    int64_t from;
    bool up;
    int64_t to;
  } cases[] = {
      {15, true, 20},          {15, false, 10},    {10, true, 20},         {10, false, 0},
      {3, true, 10},           {0, true, 10},      {0, false, -10},        {-15, true, -10},
      {-15, false, -20},       {-10, true, 0},     {-10, false, -20},      {-5, true, 0},
      {5, false, 0},           {kMax, true, kMax}, {kMax - 3, true, kMax}, {kMin, false, kMin},
      {kMin + 3, false, kMin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TBetterSpinEdit::CoarseStep(c.from, 10, c.up), c.to)
        << c.from << (c.up ? " up" : " down");
}

TEST(BetterSpin, RangeClampsOnSetAndOnLeavingNotOnReading) {
  TBetterSpinEdit edit;
  // A new field shows the default value, 0.
  EXPECT_EQ(edit.text(), "0");
  edit.setMinValue(1);
  edit.setMaxValue(100);
  edit.setText("500");
  // 500 is outside 1..100 but is read back unclamped, because Value only parses the text.
  EXPECT_EQ(edit.Value(), 500);
  leave(edit);
  EXPECT_EQ(edit.text(), "100");
  // setValue clamps -3 up to MinValue 1.
  edit.setValue(-3);
  EXPECT_EQ(edit.text(), "1");

  // Default MinValue and MaxValue are both 0, which means no range, so any 64-bit value is kept.
  TBetterSpinEdit free;
  free.setValue(-123456789012);
  EXPECT_EQ(free.Value(), -123456789012);
}

// One field is reused for every row, and each setText replaces the previous text. The huge number
// saturates to kMax and is then clamped to 50, while "12.7" keeps its whole part 12.
TEST(BetterSpin, UnparsableTextIsRewrittenWhenLeft) {
  TBetterSpinEdit edit;
  edit.setMinValue(5);
  edit.setMaxValue(50);
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"abc", "5"}, {"", "5"}, {"12.7", "12"}, {"+30", "30"}, {"99999999999999999999", "50"}};
  for (const Case& c : cases) {
    edit.setText(c.typed);
    leave(edit);
    EXPECT_EQ(edit.text(), c.shown) << c.typed;
  }
}

// With step 100 in 0..200: 50 goes to 150, then to 200 (clamped, not 250). A third Up changes
// nothing and raises no OnChange, and the down arrow gives 100, so three changes in all. Stepping
// the read-only field is refused and gives the only beep.
TEST(BetterSpin, ArrowsAndKeysStepWithinTheRange) {
  CountingBeeper beeps;
  ScopedUiService<Beeper> useBeeps(beeps);
  TBetterSpinEdit edit;
  edit.setMinValue(0);
  edit.setMaxValue(200);
  edit.setIncrement(100);
  edit.setValue(50);
  QSignalSpy changes(&edit, &TBetterSpinEdit::OnChange);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.Value(), 150);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.Value(), 200);
  QTest::keyClick(&edit, Qt::Key_Up);  // at the top already: no change
  QTest::mouseClick(edit.Button()->DownButton(), Qt::LeftButton);
  EXPECT_EQ(edit.Value(), 100);
  EXPECT_EQ(changes.count(), 3);
  edit.setReadOnly(true);
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.Value(), 100);
  EXPECT_EQ(beeps.count, 1);
}

TEST(BetterSpin, TypingAcceptsOnlyNumberCharacters) {
  CountingBeeper beeps;
  ScopedUiService<Beeper> useBeeps(beeps);
  TBetterSpinEdit edit;
  edit.clear();
  // Only 'x' is refused, so it adds one beep and the other four characters are typed.
  QTest::keyClicks(&edit, "-12x3");
  EXPECT_EQ(edit.text(), "-123");
  EXPECT_EQ(beeps.count, 1);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "-12");

  // With the editor disabled, the two typed digits and the Backspace each beep, which takes the
  // count from 1 to 4.
  edit.setEditorEnabled(false);
  QTest::keyClicks(&edit, "45");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), "-12");
  EXPECT_EQ(beeps.count, 4);
  QTest::keyClick(&edit, Qt::Key_Up);  // the arrows still step
  EXPECT_EQ(edit.text(), "-11");
}

// Ctrl+X, Ctrl+V and Delete on a selection leave the text alone while EditorEnabled is off. Once
// it is on, a paste replaces the selection with the clipboard. Read-only blocks the paste again.
TEST(BetterSpin, CutPasteAndDeleteOnlyWhenTheEditorIsEnabled) {
  TBetterSpinEdit edit;
  QApplication::clipboard()->setText("77");
  edit.setText("1");
  edit.setEditorEnabled(false);
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.text(), "1");
  edit.setEditorEnabled(true);
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "77");
  edit.setReadOnly(true);
  QApplication::clipboard()->setText("5");
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), "77");
}

TEST(BetterSpin, AHoldOfMoreThanFiveSecondsStepsToMultiples) {
  FakeClock fake;
  ScopedClock useClock(fake);
  TBetterSpinEdit edit;
  edit.setValue(3);
  TQIRTimerSpeedButton* up = edit.Button()->UpButton();
  // Before any press the keyboard steps by Increment.
  QTest::keyClick(&edit, Qt::Key_Up);
  // No press has happened yet, so the key steps by Increment 1, from 3 to 4.
  EXPECT_EQ(edit.Value(), 4);
  QTest::mousePress(up, Qt::LeftButton);
  ASSERT_TRUE(up->hasRepeatTimer());
  EXPECT_TRUE(up->repeatTimer()->isActive());
  EXPECT_EQ(up->repeatTimer()->interval(), TQIRTimerSpeedButton::kFirstRepeatMs);
  std::vector<int64_t> seen;
  // Tick k happens at 0.4 + 0.1k seconds and the value after it is 5 + k while the hold is at most
  // five seconds. Tick 46, at exactly 5.0 s, still gives 51; tick 47 jumps to the next multiple of
  // Increment5s above 51, which is 60.
  for (int tick = 0; tick < 56; ++tick) {  // 400 ms, then every 100 ms: six seconds
    fake.advanceMs(tick == 0 ? 400 : 100);
    up->repeatTick();
    seen.push_back(edit.Value());
  }
  EXPECT_EQ(up->repeatTimer()->interval(), TQIRTimerSpeedButton::kRepeatMs);
  EXPECT_EQ(seen.front(), 5);
  EXPECT_EQ(seen[45], 50);  // at 4.9 s: single steps
  EXPECT_EQ(seen[46], 51);  // at 5.0 s: not more than five seconds yet
  EXPECT_EQ(seen[47], 60);  // at 5.1 s: the next multiple of 10
  EXPECT_EQ(seen[48], 70);
  QTest::mouseRelease(up, Qt::LeftButton);
  EXPECT_FALSE(up->repeatTimer()->isActive());
  // The keyboard now steps coarse too, since the last press was more than 5 s ago.
  const int64_t before = edit.Value();
  QTest::keyClick(&edit, Qt::Key_Up);
  // The expected value is a coarse step up from whatever value the held button left, the next
  // multiple of 10 above `before`.
  EXPECT_EQ(edit.Value(), (before / 10 + 1) * 10);
}

// show() is needed for isVisible to report true. Disabling the field hides the arrow button and
// disables its up arrow, and enabling it shows the button again.
TEST(BetterSpin, ADisabledFieldShowsNoArrows) {
  TBetterSpinEdit edit;
  edit.show();
  EXPECT_TRUE(edit.Button()->isVisible());
  edit.setEnabled(false);
  EXPECT_FALSE(edit.Button()->isVisible());
  EXPECT_FALSE(edit.Button()->UpButton()->isEnabled());
  edit.setEnabled(true);
  EXPECT_TRUE(edit.Button()->isVisible());
}

}  // namespace
}  // namespace vel
