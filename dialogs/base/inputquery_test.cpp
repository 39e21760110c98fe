/*
 * Drives the input dialog through InputQueryTranslated, acting on it from a callback once it is
 * modal. Separately checks the translated button texts, the length limit and the title on a dialog
 * built directly.
 */
#include "dialogs/base/inputquery.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "controls/testsupport/guitestmain.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"

namespace vel {
namespace {

TEST(InputQuery, OkGivesTheEditedValueCancelKeepsIt) {
  struct Case {
    const char* name;
    const char* button;  // nullptr: Esc
    const char* typed;
    bool confirmed;
    std::string expected;
  } cases[] = {
      {"ok", "OKButton", "Spam\xE4", true, "Spam\xE4"},
      {"ok with nothing typed", "OKButton", "", true, ""},
      {"cancel", "CancelButton", "other", false, "start"},
      {"esc", nullptr, "other", false, "start"},
  };
  for (const auto& c : cases) {
    std::string value = "start";
    // Registered before the call because exec blocks. The callback replaces the preselected start
    // value and closes the dialog with the named button or with Esc.
    test::whenModal([&c](QWidget* w) {
      auto* edit = test::child<QLineEdit>(w, "Edit");
      EXPECT_EQ(edit->selectedText(), "start") << c.name << ": the value starts selected";
      edit->clear();
      edit->insert(QString::fromLatin1(c.typed));
      if (c.button)
        QTest::mouseClick(test::child<QPushButton>(w, c.button), Qt::LeftButton);
      else
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(InputQueryTranslated("Add entry", "Mask:", value), c.confirmed) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
  }
}

TEST(InputQuery, ButtonsTranslatedAndInputBounded) {
  test::ScopedFolders folders;
  // Supplies items 0 and 2 of group 2700, the ids the dialog asks for its OK and Cancel texts.
  test::ScopedLanguage lang(folders, "[2700-0]\r\n0=Gut\r\n[2700-2]\r\n0=Abbrechen\r\n");
  TInputQueryDialog d("Caption", "Prompt:", std::string(300, 'x'));
  // Strips the mnemonic that keyboard ordering may add before comparing.
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(&d, "OKButton")->text()), "Gut");
  EXPECT_EQ(WithoutMnemonic(test::child<QPushButton>(&d, "CancelButton")->text()), "Abbrechen");
  EXPECT_EQ(d.Value().size(), 255u);
  EXPECT_EQ(d.windowTitle(), "Caption");
}

VEL_SCREENSHOT(dialogs_inputquery) {
  return std::make_unique<TInputQueryDialog>("Add new mail folder", "Foldername:", "Spam 2024");
}

}  // namespace
}  // namespace vel
