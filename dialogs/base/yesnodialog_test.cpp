/*
 * Tests of AskYesNo and the dialog, run against a temporary data folder. Each question is answered
 * by a callback that test::whenModal runs on the next modal window: it optionally ticks the box
 * and then clicks a button. The cases cover answers read from user.ini, writing and keeping other
 * keys, not writing, a caller-supplied ini, a failed save, Esc, translation and height fitting. A
 * screenshot fixture ends the file.
 */
#include "dialogs/base/yesnodialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/inifiles.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"

namespace vel {
namespace {

class YesNo : public ::testing::Test {
 protected:
  // The user.ini inside the fixture's data folder, where AskYesNo opens the file when it is given
  // no ini.
  std::string userIni() const { return folders.dataFolder() + "user.ini"; }
  // Answers the next question by clicking `button`, ticking the box first when asked.
  static void answer(const char* button, bool tick, bool* boxShown = nullptr) {
    test::whenModal([button, tick, boxShown](QWidget* w) {
      auto* box = test::child<QCheckBox>(w, "cbdontaskagain");
      // Recorded before ticking, so a test can prove the box was hidden when canRemember was
      // false.
      if (boxShown) *boxShown = !box->isHidden();
      if (tick) box->setChecked(true);
      QTest::mouseClick(test::child<QPushButton>(w, button), Qt::LeftButton);
    });
  }
  test::ScopedFolders folders;
};

// Any stored value of 0 or more is returned unchanged without a dialog, even "0". Negative or
// non-numeric values make the question appear, and it is answered No.
TEST_F(YesNo, RememberedAnswersSkipTheQuestion) {
  struct Case {
    const char* stored;
    int32_t expected;  // -1: the question is asked (answered No here)
  } cases[] = {{"6", mrYes}, {"7", mrNo}, {"2", mrCancel}, {"0", 0}, {"-1", -1}, {"x", -1}};
  for (const auto& c : cases) {
    test::writeFile(userIni(), std::string("[yesno]\r\n42=") + c.stored + "\r\n");
    // An answer is queued only when a dialog is expected.
    if (c.expected < 0) answer("bno", false);
    EXPECT_EQ(AskYesNo(42, "Caption", "Question?", true), c.expected < 0 ? mrNo : c.expected)
        << c.stored;
  }
}

TEST_F(YesNo, TickedBoxRemembersTheAnswerInUserIni) {
  // A key in another section must survive the write done under the user.ini lock.
  test::writeFile(userIni(), "[usermain]\r\nenabled=1\r\n");
  answer("byes", true);
  EXPECT_EQ(AskYesNo(100, "Recheck this message", "Shall I?", true), mrYes);
  TMemIniFile saved(userIni());
  EXPECT_EQ(saved.ReadString("yesno", "100", ""), "6");
  EXPECT_EQ(saved.ReadString("usermain", "enabled", ""), "1");
  // From now on question 100 is answered from user.ini, without a dialog.
  EXPECT_EQ(AskYesNo(100, "Recheck this message", "Shall I?", true), mrYes);
}

// Case one leaves the box unticked. Case two ticks it while it is hidden, which still writes
// nothing because canRemember is false and DontAskAgain ignores a hidden box.
TEST_F(YesNo, UntickedOrUnrememberableNeverWrites) {
  answer("byes", false);
  EXPECT_EQ(AskYesNo(101, "c", "t", true), mrYes);
  // Starts true, so the check below proves the callback set it to false.
  bool boxShown = true;
  answer("bno", true, &boxShown);
  EXPECT_EQ(AskYesNo(102, "c", "t", false), mrNo);
  EXPECT_FALSE(boxShown);
  TMemIniFile saved(userIni());
  // Not even an empty [yesno] section may appear.
  EXPECT_FALSE(saved.SectionExists("yesno"));
}

// A caller-supplied ini receives the answer in memory and is saved together with the caller's own
// pending edit.
TEST_F(YesNo, GivenIniIsWrittenAndLeftOpen) {
  test::writeFile(userIni(), "[usermain]\r\nspamid=**SPAM**\r\n");
  TMemIniFile ini(userIni());
  ini.WriteString("usermain", "spamid", "[S]");  // an edit of the caller, saved with it
  answer("bno", true);
  EXPECT_EQ(AskYesNo(1006, "Delete filter", "Really?", true, &ini), mrNo);
  EXPECT_EQ(ini.ReadInteger("yesno", "1006", -1), mrNo);
  TMemIniFile saved(userIni());
  EXPECT_EQ(saved.ReadInteger("yesno", "1006", -1), mrNo);
  EXPECT_EQ(saved.ReadString("usermain", "spamid", ""), "[S]");
}

// An ini whose path is a folder makes the save fail. AskYesNo must still return the answer, and
// the value written in memory stays there.
TEST_F(YesNo, AnswerStandsWhenItsMemoryCannotBeSaved) {
  const std::string folder = folders.dataFolder() + "user.ini.d/";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  TMemIniFile ini(folder);  // a folder can't be written as a file
  answer("byes", true);
  EXPECT_EQ(AskYesNo(7, "c", "t", true, &ini), mrYes);
  EXPECT_EQ(ini.ReadInteger("yesno", "7", -1), mrYes);
}

// Esc closes the dialog without a button click and yields mrCancel.
TEST_F(YesNo, EscCancels) {
  test::whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(AskYesNo(5, "c", "t", true), mrCancel);
}

// The language section is named after the group and the question id; the escaped "\\n" in the file
// comes out as a real line break in the label.
TEST_F(YesNo, TextsTranslatedWithTheQuestionId) {
  test::ScopedLanguage lang(folders,
                            "[99000-104]\r\n10=Als Spam\r\n20=Auch markieren?\\nSonst nicht.\r\n"
                            "30=Ja\r\n40=Nein\r\n");
  auto d = CreateForm<Tfyesnodialog>(0);
  d->SetQuestion(104, "Consider as Spam", "Shall this message be marked as Spam, too?", true);
  EXPECT_EQ(d->windowTitle(), "Als Spam");
  EXPECT_EQ(test::child<QLabel>(d.get(), "lbinfo")->text(), "Auch markieren?\nSonst nicht.");
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(d.get(), "byes")->text()), "Ja");
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(d.get(), "bno")->text()), "Nein");
}

// One line fits the design height. Twelve long sentences force wrapping, and the form then grows
// by exactly what the label grew: height minus label height stays at 137 - 69 = 68.
TEST_F(YesNo, LongTextGrowsTheDialog) {
  auto shortOne = CreateForm<Tfyesnodialog>(0);
  shortOne->SetQuestion(1, "c", "One line.", true);
  EXPECT_EQ(shortOne->height(), 137);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "This line is long enough to wrap inside the label. ";
  auto longOne = CreateForm<Tfyesnodialog>(0);
  longOne->SetQuestion(2, "c", text, true);
  auto* info = test::child<QLabel>(longOne.get(), "lbinfo");
  auto* image = test::child<QLabel>(longOne.get(), "Image1");
  auto* panel = test::child<QWidget>(longOne.get(), "Panel1");
  EXPECT_GT(longOne->height(), 137);
  EXPECT_EQ(longOne->height() - info->height(), 137 - 69) << "grown by the label's growth";
  // The image is centred on the grown label: 8 + (label height - 32) / 2.
  EXPECT_EQ(image->y(), 8 + (info->height() - 32) / 2) << "image centred on the text";
  EXPECT_EQ(panel->y() + panel->height(), longOne->height());
}

// Shows a two-paragraph question with the remember box visible.
VEL_SCREENSHOT(dialogs_yesno) {
  auto d = CreateForm<Tfyesnodialog>(0);
  d->SetQuestion(104, "Consider as Spam",
                 "Shall this message be marked as Spam, too?\r\n\r\nOtherwise it is only added "
                 "to the BLAST-database to recognize Spam better.",
                 true);
  return std::unique_ptr<QWidget>(d.release());
}

}  // namespace
}  // namespace vel
