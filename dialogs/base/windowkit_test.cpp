#include "dialogs/base/windowkit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <stdexcept>

#include "dialogs/base/dialogtestutil.h"

namespace vel {
namespace {

struct NotAnException {};

// What a slot throws stops in the guard; each kind leaves its line, and nothing else follows.
TEST(WindowKit, GuardsCatchEverythingAndLogWithThePrefix) {
  test::TempDir dir;
  test::ScopedLog log(dir.path());
  const TSlotGuard guard{"Tfsample"};
  guard("bokClick", [] { throw std::runtime_error("disk full"); });
  guard("bcancelClick", [] { throw NotAnException{}; });
  guard("quietClick", [] {});
  Guarded("Tfsample.FormShow", [] { throw 42; });
  GuardedLine("Tfsample.vtClick exception", [] { throw std::runtime_error("hidden"); });
  GuardedLine("Tfsample.silent exception", [] {});
  const std::string text = log.Text();
  const struct {
    const char* line;
    bool logged;
  } cases[] = {
      {"Tfsample.bokClick Exception disk full", true},
      {"Tfsample.bcancelClick Exception\r\n", true},
      {"Tfsample.quietClick", false},
      {"Tfsample.FormShow Exception\r\n", true},
      {"Tfsample.vtClick exception\r\n", true},
      {"hidden", false},
      {"Tfsample.silent", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text.find(c.line) != std::string::npos, c.logged) << c.line << "\n" << text;
}

TEST(WindowKit, GuardedConnectRunsTheBodyAndKeepsTheEventLoopSafe) {
  test::TempDir dir;
  test::ScopedLog log(dir.path());
  QWidget window;
  auto* button = new QPushButton(&window);
  const TSlotGuard guard{"Tfsample"};
  int runs = 0;
  guard.Connect(button, &QPushButton::clicked, &window, "bgoClick", [&runs] {
    ++runs;
    throw std::runtime_error("broken");
  });
  button->click();
  button->click();
  EXPECT_EQ(runs, 2) << "a throwing slot stays connected";
  EXPECT_NE(log.Text().find("Tfsample.bgoClick Exception broken"), std::string::npos);
}

TEST(WindowKit, OkCancelRowKeepsTheWindowsNames) {
  QDialog dialog;
  const uikit::TOkCancelRow plain = uikit::okCancelRow(&dialog);
  EXPECT_EQ(plain.Ok->objectName(), "bok");
  EXPECT_EQ(plain.Cancel->objectName(), "bcancel");
  EXPECT_EQ(plain.Ok->text(), "OK");
  EXPECT_EQ(plain.Cancel->text(), "Cancel");
  EXPECT_TRUE(plain.Ok->isDefault());
  EXPECT_FALSE(plain.Cancel->isDefault());
  EXPECT_FALSE(plain.Cancel->autoDefault()) << "Enter never cancels";
  EXPECT_EQ(plain.Box->buttonRole(plain.Ok), QDialogButtonBox::AcceptRole);
  EXPECT_EQ(plain.Box->buttonRole(plain.Cancel), QDialogButtonBox::RejectRole);
  EXPECT_EQ(plain.Box->buttons().size(), 2);

  QDialog query;
  const uikit::TOkCancelRow named = uikit::okCancelRow(
      &query, {QStringLiteral("O.K."), QStringLiteral("Abort"), "OKButton", "CancelButton"});
  EXPECT_EQ(query.findChild<QPushButton*>("OKButton"), named.Ok);
  EXPECT_EQ(query.findChild<QPushButton*>("CancelButton"), named.Cancel);
  EXPECT_EQ(named.Ok->text(), "O.K.");
  EXPECT_EQ(named.Cancel->text(), "Abort");
}

TEST(WindowKit, MakersTakeParentNameAndDesignText) {
  QWidget parent;
  QCheckBox* box = uikit::checkBox(&parent, "cbsample", "ignore case");
  QRadioButton* radio = uikit::radioButton(&parent, "rbsample", "all");
  QLabel* label = uikit::label(&parent, "lbsample",
                               "<b>Gr\xFC\xDF"
                               "e</b>");
  QPushButton* button = uikit::button(&parent, "bsample", "Check again");
  EXPECT_EQ(parent.findChild<QCheckBox*>("cbsample"), box);
  EXPECT_EQ(parent.findChild<QRadioButton*>("rbsample"), radio);
  EXPECT_EQ(parent.findChild<QPushButton*>("bsample"), button);
  EXPECT_EQ(box->text(), "ignore case");
  EXPECT_EQ(label->text(), QString::fromUtf8("<b>Grüße</b>")) << "Windows-1252 design text";
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a label never renders markup";
  EXPECT_FALSE(button->autoDefault());
}

}  // namespace
}  // namespace vel
