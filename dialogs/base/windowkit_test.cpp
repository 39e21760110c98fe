/*
 * Tests the window kit: that guards stop and log every kind of throw with the expected lines, that
 * a guarded connection stays connected after its slot throws, the OK/Cancel row's names, texts,
 * default button and roles, the makers' names and plain-text captions, and how a scrolling
 * dialog's opening size relates to its content, its given size and the screen.
 */
#include "dialogs/base/windowkit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/parentedwnd.h"

namespace vel {
namespace {

// A thrown type outside std::exception, which reaches the catch-all branch.
struct NotAnException {};

// What a slot throws stops in the guard; each kind leaves its line, and nothing else follows.
TEST(WindowKit, GuardsCatchEverythingAndLogWithThePrefix) {
  // The log is written into a temporary folder and read back whole with Text().
  test::TempDir dir;
  test::ScopedLog log(dir.path());
  const TSlotGuard guard{"Tfsample"};
  // A std::exception carries its what() text into the line.
  guard("bokClick", [] { throw std::runtime_error("disk full"); });
  guard("bcancelClick", [] { throw NotAnException{}; });
  guard("quietClick", [] {});
  // An int throw goes through Guarded's catch-all, as the struct does through the slot guard.
  Guarded("Tfsample.FormShow", [] { throw 42; });
  // GuardedLine logs only its line, so "hidden" must not appear.
  GuardedLine("Tfsample.vtClick exception", [] { throw std::runtime_error("hidden"); });
  GuardedLine("Tfsample.silent exception", [] {});
  const std::string text = log.Text();
  // Entries ending in "\r\n" prove nothing follows Exception on those lines; bodies that do not
  // throw log nothing under their names.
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
  // The whole log is printed on failure to show what was written.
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
  // The guard and body are moved into the lambda, so both outlive this call.
  guard.Connect(button, &QPushButton::clicked, &window, "bgoClick", [&runs] {
    ++runs;
    throw std::runtime_error("broken");
  });
  // Each click runs the body again; the exception is caught inside the lambda and never reaches
  // the signal's sender.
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
  // Cancel must not become the default even while it has the focus.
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
  // Markup in a design text stays literal in a plain-text label.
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

// A dialog whose page scrolls, with content that needs a given size.
class TScrollingForm : public TParentedFormBase {
 public:
  // The page asks for m_content through its minimum size; m_given is applied afterwards by resize
  // in CreateControls.
  TScrollingForm(std::uintptr_t parentWindow, QSize content, QSize given)
      : TParentedFormBase(parentWindow), m_content(content), m_given(given) {}

 protected:
  void CreateControls() override {
    auto* page = new QWidget;
    page->setObjectName("tspage");
    page->setMinimumSize(m_content);
    auto* layout = new QVBoxLayout(this);
    // The scroll area takes the page's place in the layout, above the OK/Cancel row.
    layout->addWidget(uikit::scrolling(page, this));
    layout->addWidget(uikit::okCancelRow(this).Box);
    resize(m_given);
  }

 private:
  const QSize m_content;
  const QSize m_given;
};

// A window opens at its content's size where the screen has room, scrolls only beyond that,
// and keeps a larger size it was given; with a window manager's frame it stays on the screen.
TEST(WindowKit, WindowsOpenAtTheirContentsSizeAndScrollOnlyBeyondTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Half the screen's width fits without sideways scrolling, twice it cannot, and the third case's
  // given size exceeds its small content and must stay.
  const struct {
    const char* name;
    QSize content;
    QSize given;
    bool scrollsSideways;
  } cases[] = {
      {"content wider than its design", {area.width() / 2, area.height() / 3}, {200, 150}, false},
      {"content wider than the screen", {area.width() * 2, area.height() / 3}, {200, 150}, true},
      {"a larger size stays", {100, 80}, {area.width() * 2 / 3, area.height() / 2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = CreateForm<TScrollingForm>(0, c.content, c.given);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* scroll = form->findChild<QScrollArea*>("tspagescroll");
    ASSERT_NE(scroll, nullptr);
    // With the frame a window manager would draw, it stays on the screen.
    const QRect framed = form->geometry().marginsAdded(QMargins(4, 32, 4, 4));
    EXPECT_TRUE(area.contains(framed)) << framed.width() << "x" << framed.height();
    EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), c.scrollsSideways);
    if (!c.scrollsSideways) {
      // Without sideways scrolling the viewport holds the content's full width, and the height
      // fits too.
      EXPECT_GE(scroll->viewport()->width(), c.content.width());
      EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }
    // A given size is kept unless it exceeds the screen less the frame; in the third case, two
    // thirds of the width, the given width stands.
    EXPECT_GE(form->width(), std::min(c.given.width(), area.width() - 8));
    EXPECT_GE(form->height(), std::min(c.given.height(), area.height() - 36));
    // Rejecting closes the dialog before the next case creates another.
    form->reject();
  }
}

}  // namespace
}  // namespace vel
