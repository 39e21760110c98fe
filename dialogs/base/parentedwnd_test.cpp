/*
 * Tests TParentedFormBase through two small subclasses: the order of the creation steps and the
 * shared icon, Localize from cached design texts across languages, finding the owner by window
 * handle, Esc, the close button and the owner's close as mrCancel, and a dialog freed once with
 * its destroyed owner. The DialogHelp fixture installs a help routine that records each (form id,
 * control id) pair and removes it after every test. The help tests trace how controlHelpId walks
 * up parents and, where tabs stand in the way, down into the innermost page shown.
 */
#include "dialogs/base/parentedwnd.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/modalresult.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/keyboardorder.h"

namespace vel {
namespace {

// A small dialog with one control of each kind Localize knows.
class TTestForm : public TParentedFormBase {
 public:
  // steps, when given, records the order in which Create calls the two virtual steps.
  explicit TTestForm(std::uintptr_t parentWindow, std::vector<std::string>* steps = nullptr)
      : TParentedFormBase(parentWindow), m_steps(steps) {}

  QLabel* label = nullptr;
  QPushButton* button = nullptr;
  QCheckBox* check = nullptr;
  QGroupBox* group = nullptr;
  QLineEdit* edit = nullptr;
  QTabWidget* tabs = nullptr;
  QWidget* page = nullptr;
  QTreeWidget* tree = nullptr;

 protected:
  // Help ids: 300 for the form and 310 for the group. The check box and edit inside the group
  // inherit 310; label, button, tabs and tree have none and fall back to the form.
  void CreateControls() override {
    if (m_steps) m_steps->push_back("CreateControls");
    setWindowTitle("Test form");
    SetHelpContext(this, 300);
    auto* layout = new QVBoxLayout(this);
    group = new QGroupBox("Options", this);
    SetHelpContext(group, 310);
    auto* inner = new QVBoxLayout(group);
    check = new QCheckBox("enabled", group);
    edit = new QLineEdit(group);
    edit->setObjectName("edit");
    inner->addWidget(check);
    inner->addWidget(edit);
    // The design line feed becomes CR LF before Translate and a line feed again when shown.
    label = new QLabel("Line one\nline two", this);
    button = new QPushButton("Apply", this);
    tabs = new QTabWidget(this);
    // The page has no parent until addTab puts it in the tab widget, which is what lets tabOfPage
    // find its tab.
    page = new QWidget;
    // The spaces around the tab text must survive translation.
    tabs->addTab(page, " General ");
    tree = new QTreeWidget(this);
    tree->setHeaderLabels({"long name", "short name"});
    for (QWidget* w : std::initializer_list<QWidget*>{group, label, button, tabs, tree})
      layout->addWidget(w);
  }
  void FormCreate() override {
    if (m_steps) m_steps->push_back("FormCreate");
  }

 private:
  std::vector<std::string>* m_steps;
};

// Form group 5000; each control has its own item id, and the tree's two header columns are parts 0
// and 1 with items 70 and 80.
void localizeAll(TTestForm& f) {
  f.Localize(5000, {{&f, 10},
                    {f.label, 20},
                    {f.button, 30},
                    {f.check, 40},
                    {f.group, 50},
                    {f.page, 60},
                    {f.tree, 70, 0},
                    {f.tree, 80, 1}});
}

TEST(DialogBase, CreationStepsReachTheSubclassAndSetTheIcon) {
  LoadFormIcon("MainIcon");  // names compare without regard to case
  ASSERT_FALSE(FormIcon().isNull());
  std::vector<std::string> steps;
  auto form = CreateForm<TTestForm>(0, &steps);
  EXPECT_EQ(steps, (std::vector<std::string>{"CreateControls", "FormCreate"}));
  EXPECT_FALSE(form->windowIcon().isNull());
  EXPECT_EQ(form->Owner(), nullptr);
  // A name without a picture nulls the shared icon, and Create then leaves the window icon alone.
  LoadFormIcon("no such picture");
  EXPECT_TRUE(FormIcon().isNull());
}

TEST(DialogBase, LocalizeTranslatesEveryCaptionFromItsDesignText) {
  test::ScopedFolders folders;
  auto form = CreateForm<TTestForm>(0);
  {
    // In the language file \n stands for a line break and \s for a space, as the expected label
    // and tab texts show. Item 80 has no section; its Kurzname comes from the [magic] entry keyed
    // by the design text.
    test::ScopedLanguage lang(folders,
                              "[5000-10]\r\n0=Testformular\r\n"
                              "[5000-20]\r\n0=Zeile eins\\nZeile zwei\r\n"
                              "[5000-30]\r\n0=Anwenden\r\n"
                              "[5000-40]\r\n0=aktiv\r\n"
                              "[5000-50]\r\n0=Optionen\r\n"
                              "[5000-60]\r\n0=\\sAllgemein\\s\r\n"
                              "[5000-70]\r\n0=langer Name\r\n"
                              "[magic]\r\nshort name=Kurzname\r\n");
    localizeAll(*form);
  }
  EXPECT_EQ(form->windowTitle(), "Testformular");
  EXPECT_EQ(form->label->text(), "Zeile eins\nZeile zwei");
  EXPECT_EQ(WithoutMnemonic(form->button->text()), "Anwenden");
  EXPECT_EQ(WithoutMnemonic(form->check->text()), "aktiv");
  EXPECT_EQ(form->group->title(), "Optionen");
  EXPECT_EQ(form->tabs->tabText(0), " Allgemein ");
  EXPECT_EQ(form->tree->headerItem()->text(0), "langer Name");
  EXPECT_EQ(form->tree->headerItem()->text(1), "Kurzname");

  // Another language starts from the design texts again.
  test::ScopedLanguage other(folders, "[5000-30]\r\n0=Appliquer\r\n");
  localizeAll(*form);
  EXPECT_EQ(WithoutMnemonic(form->button->text()), "Appliquer");
  // Localize after Create gives the fresh texts mnemonics again.
  EXPECT_FALSE(MnemonicOf(form->button->text()).isNull()) << "mnemonics given again";
  EXPECT_EQ(WithoutMnemonic(form->check->text()), "enabled");
  EXPECT_EQ(form->label->text(), "Line one\nline two");
  EXPECT_EQ(form->tabs->tabText(0), " General ");
}

TEST(DialogBase, OwnerFoundByItsWindowHandle) {
  QWidget owner;
  owner.show();
  auto owned = CreateForm<TTestForm>(owner.winId());
  EXPECT_EQ(owned->Owner(), &owner);
  EXPECT_EQ(owned->parentWidget(), &owner);
  EXPECT_EQ(owned->ParentWindow(), owner.winId());
  // A handle the windowed host does not know (the headless host's numbers): no owner.
  auto unknown = CreateForm<TTestForm>(0x10001);
  EXPECT_EQ(unknown->Owner(), nullptr);
  EXPECT_EQ(unknown->parentWidget(), nullptr);
}

TEST(DialogBase, EscAndCloseButtonCancel) {
  auto form = CreateForm<TTestForm>(0);
  // The handler acts on the running modal dialog; both routes end in reject, which gives mrCancel.
  test::whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  test::whenModal([](QWidget* w) { w->close(); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST(DialogBase, ClosingTheOwnerOnlyRejects) {
  QWidget owner;
  owner.show();
  auto form = CreateForm<TTestForm>(owner.winId());
  // The event filter on the owner sees its Close event and rejects the dialog; the owner is
  // closed, not destroyed.
  test::whenModal([&owner](QWidget*) { owner.close(); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  ASSERT_TRUE(form) << "the dialog lives on until its creator frees it";
  EXPECT_FALSE(form->isVisible());
}

TEST(DialogBase, DestroyingTheOwnerFreesTheDialogOnce) {
  auto owner = std::make_unique<QWidget>();
  owner->show();
  auto form = CreateForm<TTestForm>(owner->winId());
  // Destroying the owner deletes its Qt children, so the dialog dies inside exec; ShowModal's
  // QPointer notices and returns mrCancel, and the TFormPtr turns null.
  test::whenModal([&owner](QWidget*) { owner.reset(); });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_FALSE(form) << "freed with its owner";
  form.reset();  // must not free it again

  // Not running: the same.
  auto owner2 = std::make_unique<QWidget>();
  auto form2 = CreateForm<TTestForm>(owner2->winId());
  // Without a modal run the dialog is deleted with the owner all the same, and the TFormPtr turns
  // null.
  owner2.reset();
  EXPECT_FALSE(form2);
}

class DialogHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The routine captures this, so TearDown removes it before the fixture goes away.
    SetHelpCallback([this](int32_t form, int32_t control) { calls.emplace_back(form, control); });
  }
  void TearDown() override { SetHelpCallback(nullptr); }
  std::vector<std::pair<int32_t, int32_t>> calls;
};

TEST_F(DialogHelp, F1AsksHelpForTheFocusedControl) {
  auto form = CreateForm<TTestForm>(0);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->edit->setFocus();
  QTest::keyClick(form->edit, Qt::Key_F1);
  form->button->setFocus();
  QTest::keyClick(form->button, Qt::Key_F1);
  // Shift+F1 and Ctrl+F1 do not match the plain F1 shortcut, so only two calls arrive: the edit
  // takes its group's 310, the button the form's 300 because nothing in the shown page has an id.
  QTest::keyClick(form->button, Qt::Key_F1, Qt::ShiftModifier);
  QTest::keyClick(form->button, Qt::Key_F1, Qt::ControlModifier);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{300, 310}, {300, 300}}));
}

TEST_F(DialogHelp, ControlWithoutHelpIdAnywhereSendsMinusOne) {
  auto form = CreateForm<TTestForm>(0);
  // With the form's id 0, the button finds no id up to the window and sends -1, a null control
  // sends -1 because the upward loop never starts, and the check box still finds its group's 310.
  SetHelpContext(form.get(), 0);
  form->ShowHelpFor(form->button);
  form->ShowHelpFor(nullptr);
  form->ShowHelpFor(form->check);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {0, -1}, {0, 310}}));
  SetHelpCallback(nullptr);
  form->ShowHelpFor(form->check);
  EXPECT_EQ(calls.size(), 3u) << "no help routine: nothing";
}

// A dialog of tabs: page "a" (401) and page "b" without an id of its own, whose inner tabs
// "b1" (411) and "b2" (412) sit below a check box of page b; a button outside the tabs.
class TTabbedForm : public TParentedFormBase {
 public:
  using TParentedFormBase::TParentedFormBase;
  QTabWidget* outer = nullptr;
  QTabWidget* inner = nullptr;
  QCheckBox* onB = nullptr;
  QPushButton* outside = nullptr;

 protected:
  void CreateControls() override {
    SetHelpContext(this, 400);
    auto* layout = new QVBoxLayout(this);
    outer = new QTabWidget(this);
    auto* a = new QWidget;
    SetHelpContext(a, 401);
    new QVBoxLayout(a);
    a->layout()->addWidget(new QLineEdit(a));
    outer->addTab(a, "a");
    auto* b = new QWidget;
    auto* bLayout = new QVBoxLayout(b);
    onB = new QCheckBox("on b", b);
    // inner is a child of page b, so the walk up from the inner tabs passes b, which has no id of
    // its own.
    inner = new QTabWidget(b);
    for (int id : {411, 412}) {
      auto* page = new QWidget;
      SetHelpContext(page, id);
      inner->addTab(page, QString::number(id));
    }
    bLayout->addWidget(onB);
    bLayout->addWidget(inner);
    outer->addTab(b, "b");
    outside = new QPushButton("OK", this);
    layout->addWidget(outer);
    layout->addWidget(outside);
  }
};

// Tabs speak through the innermost page they show, whatever has the focus.
TEST_F(DialogHelp, TabsAskForTheInnermostPageTheyShow) {
  auto form = CreateForm<TTabbedForm>(0);
  // Example: the outer tab bar with b and inner page 1 shown stands for the outer tab widget,
  // whose shown page b has no id; the search goes down to inner's shown page and finds 412 before
  // any outer or window id.
  const struct {
    const char* name;
    int outerPage, innerPage;
    std::function<QWidget*(TTabbedForm&)> control;
    int32_t asked;
  } cases[] = {
      {"outer tab bar on a", 0, 0, [](TTabbedForm& f) { return f.outer->tabBar(); }, 401},
      {"outer tab bar on b", 1, 1, [](TTabbedForm& f) { return f.outer->tabBar(); }, 412},
      {"outer tab widget on b", 1, 0, [](TTabbedForm& f) { return f.outer; }, 411},
      {"inner tab bar", 1, 1, [](TTabbedForm& f) { return f.inner->tabBar(); }, 412},
      {"a control on b outside its tabs", 1, 0, [](TTabbedForm& f) { return f.onB; }, 411},
      {"a control outside every page, a shown", 0, 1, [](TTabbedForm& f) { return f.outside; },
       401},
      {"a control outside every page, b shown", 1, 1, [](TTabbedForm& f) { return f.outside; },
       412},
      {"the window itself", 1, 0, [](TTabbedForm& f) { return &f; }, 411},
      {"no control", 1, 0, [](TTabbedForm&) { return nullptr; }, -1},
  };
  // Both tab widgets are set before each case, because the result depends on which pages are
  // shown.
  for (const auto& c : cases) {
    calls.clear();
    form->outer->setCurrentIndex(c.outerPage);
    form->inner->setCurrentIndex(c.innerPage);
    form->ShowHelpFor(c.control(*form));
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{400, c.asked}})) << c.name;
  }
}

TEST_F(DialogHelp, HelpButtonClickAsksHelpForTheControlUnderTheMouse) {
  auto form = CreateForm<TTestForm>(0);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QPoint pos = form->check->mapTo(form.get(), form->check->rect().center());
  // The event is sent straight to the form at the check box's centre in form coordinates; childAt
  // finds the check box, which takes 310 from its group.
  QHelpEvent help(QEvent::WhatsThis, pos, form->mapToGlobal(pos));
  QApplication::sendEvent(form.get(), &help);
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{300, 310}}));
}

}  // namespace
}  // namespace vel
