#include "dialogs/base/keyboardorder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "controls/testsupport/guitestmain.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/filters/expressiondesigner.h"

namespace vel {
namespace {

std::string nameOf(const QWidget* w) {
  return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

QRect rectIn(const QWidget* w, const QWidget* ancestor) {
  return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// The child of ancestor on the way down to w.
const QWidget* childTowards(const QWidget* ancestor, const QWidget* w) {
  while (w->parentWidget() != ancestor) w = w->parentWidget();
  return w;
}

// Whether b comes after a when reading the window: below it, on the same line to its right, or
// in a column to its right.
// Controls in different boxes compare as their boxes do (a column is read to its end first).
bool readsAfter(const QWidget* a, const QWidget* b, const QWidget* window) {
  if (a->isAncestorOf(b) || b->isAncestorOf(a)) return true;
  const QWidget* common = a->parentWidget();
  while (common != window && !common->isAncestorOf(b)) common = common->parentWidget();
  const QRect ra = rectIn(childTowards(common, a), common);
  const QRect rb = rectIn(childTowards(common, b), common);
  const bool sameLine = std::abs(ra.top() - rb.top()) * 2 < std::min(ra.height(), rb.height());
  if (rb.left() >= ra.right()) return true;  // the next column
  return sameLine ? rb.left() >= ra.left() : rb.top() > ra.top();
}

// The Tab stops a user meets from the window's start, in order.
std::vector<QWidget*> tabStops(QWidget* window) {
  std::vector<QWidget*> stops;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
        !w->focusProxy())
      stops.push_back(w);
  }
  return stops;
}

bool isCompound(const QWidget* w) {
  return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         (qobject_cast<const QAbstractScrollArea*>(w) &&
          w->metaObject() != &QScrollArea::staticMetaObject);
}

// What a user sees as one thing on screen: a label, a button, a tab row or a control that
// takes focus; the parts of a compound control (spin edit, combo box, list) are not.
bool isShownThing(const QWidget* w, const QWidget* window) {
  if (!w->isVisibleTo(window)) return false;
  for (const QWidget* up = w->parentWidget(); up && up != window; up = up->parentWidget())
    if (isCompound(up)) return false;
  if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
      qobject_cast<const QTabBar*>(w))
    return true;
  return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() &&
         !qobject_cast<const QTabWidget*>(w) && !qobject_cast<const QGroupBox*>(w) &&
         !qobject_cast<const QStackedWidget*>(w) && w->metaObject() != &QScrollArea::staticMetaObject;
}

bool isInput(const QWidget* w) {
  return !qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w) &&
         !qobject_cast<const QTabBar*>(w);
}

bool endsInColon(const QLabel* label) {
  return label->textFormat() != Qt::RichText &&
         WithoutMnemonic(label->text()).trimmed().endsWith(':');
}

// What a label ending in ':' names, as a reader sees it: the first thing to its right on its
// line, or else (nothing there, or a row of such labels over their controls) the first thing
// below it under its text. Null when that is no input: the label then describes (a hint over
// a row of pages, a count shown beside it) and wants no key.
QWidget* namedControl(const QLabel* label, QWidget* window) {
  if (!endsInColon(label)) return nullptr;
  const QRect own = rectIn(label, window);
  const int middle = own.center().y();
  QWidget* right = nullptr;
  QWidget* below = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w == label || !isShownThing(w, window)) continue;
    const QRect r = rectIn(w, window);
    if (r.top() <= middle && middle <= r.bottom() && r.left() >= own.right()) {
      if (!right || r.left() < rectIn(right, window).left()) right = w;
    } else if (r.top() >= own.bottom() && r.left() <= own.right() && r.right() >= own.left()) {
      if (!below || r.top() < rectIn(below, window).top()) below = w;
    }
  }
  auto* rightLabel = qobject_cast<QLabel*>(right);
  QWidget* named = right && !(rightLabel && endsInColon(rightLabel)) ? right : below;
  return named && isInput(named) ? named : nullptr;
}

// Whether Alt should reach the control: a button with a caption, or a label naming an input.
bool wantsMnemonic(const QWidget* w, QWidget* window) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return namedControl(label, window) != nullptr;
  auto* button = qobject_cast<const QAbstractButton*>(w);
  return (qobject_cast<const QPushButton*>(w) || qobject_cast<const QCheckBox*>(w) ||
          qobject_cast<const QRadioButton*>(w)) &&
         !button->text().trimmed().isEmpty();
}

QString textOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  return {};
}

// Shown labels and buttons: no two share a key, a label's key leads to its buddy, a label
// naming an input has that input as its buddy, and a control that wants a key has one unless
// every letter of its caption is taken by another control of the window (hidden ones included,
// those on pages not shown excluded).
void checkMnemonics(QWidget* window) {
  QMap<QString, QWidget*> keys;
  QSet<QChar> taken;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QKeySequence key = QKeySequence::mnemonic(textOf(w));
    if (!key.isEmpty() && w->parentWidget()->isVisibleTo(window))
      taken.insert(QKeySequence(key[0].key()).toString().toLower().at(0));
  }
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    const QString text = textOf(w);
    const QKeySequence key = QKeySequence::mnemonic(text);
    auto* label = qobject_cast<QLabel*>(w);
    if (QWidget* named = label ? namedControl(label, window) : nullptr) {
      EXPECT_EQ(label->buddy(), named) << nameOf(w) << " leads to "
                                       << (label->buddy() ? nameOf(label->buddy()) : "nothing")
                                       << " instead of " << nameOf(named);
    }
    if (key.isEmpty()) {
      if (!wantsMnemonic(w, window)) continue;
      QString free;
      for (QChar c : WithoutMnemonic(text))
        if (c.isLetterOrNumber() && !taken.contains(c.toLower())) free += c;
      EXPECT_TRUE(free.isEmpty()) << nameOf(w) << " has no mnemonic although "
                                  << free.toStdString() << " are free";
      continue;
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_NE(label->buddy(), nullptr) << "mnemonic without a buddy: " << nameOf(w);
    }
    const QString k = key.toString();
    EXPECT_FALSE(keys.contains(k)) << k.toStdString() << " on " << nameOf(w) << " and "
                                   << nameOf(keys.value(k));
    keys.insert(k, w);
  }
}

// Every window of the add-in as its screenshot shows it: no two shown controls share a
// mnemonic, caption labels and buttons have one and labels lead to their control, and Tab
// walks the shown controls in reading order.
TEST(KeyboardOrder, EveryWindowHasMnemonicsAndReadingTabOrder) {
  int windows = 0;
  for (const RegisteredScreenshot& registered : registeredScreenshots()) {
    SCOPED_TRACE(registered.name);
    std::unique_ptr<QWidget> shot = registered.factory();
    ASSERT_TRUE(shot);
    renderWidget(*shot);
    QWidget* window = shot->window();
    checkMnemonics(window);
    const std::vector<QWidget*> stops = tabStops(window);
    for (size_t i = 0; i + 1 < stops.size(); ++i)
      EXPECT_TRUE(readsAfter(stops[i], stops[i + 1], window))
          << "Tab from " << nameOf(stops[i]) << " to " << nameOf(stops[i + 1]);
    ++windows;
  }
  EXPECT_GE(windows, 30);
}

TEST(KeyboardOrder, MnemonicLetters) {
  struct Case {
    const char* text;
    QChar letter;
    const char* shown;
  } cases[] = {{"&Name:", 'n', "Name:"},        {"Save && close", QChar(), "Save & close"},
               {"Sa&ve && close", 'v', "Save & close"}, {"OK", QChar(), "OK"},
               {"&&&Go", 'g', "&Go"},             {"", QChar(), ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(MnemonicOf(QString::fromUtf8(c.text)), c.letter) << c.text;
    EXPECT_EQ(WithoutMnemonic(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
  }
}

// A window of two tab pages under a shared row: letters repeat only across pages, a
// translation's own mnemonic stays, a literal ampersand stays literal, a caption label leads
// to its edit and a descriptive label gets nothing.
TEST(KeyboardOrder, LettersPerPageAndBuddies) {
  QWidget window;
  auto* tabs = new QTabWidget(&window);
  auto* first = new QWidget;
  auto* second = new QWidget;
  tabs->addTab(first, "One");
  tabs->addTab(second, "Two");
  auto* nameLabel = new QLabel("Name:", first);
  auto* name = new QLineEdit(first);
  auto* note = new QLabel("Nothing to see here", first);
  auto* newer = new QCheckBox("Newer first", first);
  auto* grid = new QGridLayout(first);
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(name, 0, 1);
  grid->addWidget(note, 1, 0, 1, 2);
  grid->addWidget(newer, 2, 0, 1, 2);
  auto* numbers = new QCheckBox("Numbers", second);
  auto* notes = new QCheckBox("Notes && links", second);
  auto* kept = new QCheckBox("Ne&xt", second);
  auto* secondLayout = new QVBoxLayout(second);
  for (QWidget* w : {numbers, notes, kept}) secondLayout->addWidget(w);
  auto* ok = new QPushButton("OK", &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(tabs);
  layout->addWidget(ok);

  ApplyKeyboardOrder(window);
  EXPECT_EQ(ok->text(), "&OK");
  EXPECT_EQ(nameLabel->text(), "&Name:");
  EXPECT_EQ(nameLabel->buddy(), name);
  EXPECT_EQ(note->text(), "Nothing to see here");
  EXPECT_EQ(note->buddy(), nullptr);
  EXPECT_EQ(newer->text(), "Newer &first") << "n is taken on its page";
  EXPECT_EQ(numbers->text(), "&Numbers") << "another page";
  EXPECT_EQ(notes->text(), "Notes && &links");
  EXPECT_EQ(kept->text(), "Ne&xt");

  const std::vector<QWidget*> order = ReadingOrder(window);
  const std::vector<QWidget*> expected = {
      tabs->tabBar(), nameLabel, name, note, newer, numbers, notes, kept, ok};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(tabs->tabBar()->nextInFocusChain(), name);
  EXPECT_EQ(name->nextInFocusChain(), newer);
  EXPECT_EQ(newer->nextInFocusChain(), numbers);
  EXPECT_EQ(kept->nextInFocusChain(), ok);

  // A text given again (a new language) gets its letter again.
  nameLabel->setText("Nom:");
  ApplyKeyboardOrder(window);
  EXPECT_EQ(nameLabel->text(), "&Nom:");
  EXPECT_EQ(newer->text(), "Newer &first");
}

// Typing a head item, Tab and an expression: the expression lands in its own edit and the
// head item stays (Tab used to stop on the menu button beside the head item).
TEST(KeyboardOrder, FilterBuilderTabGoesFromTheHeadItemToTheExpression) {
  test::ScopedFolders folders;
  auto form = CreateForm<TBaseExpressionDesigner>(0);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* head = test::child<QLineEdit>(form.get(), "edheaderitem");
  auto* rule = test::child<QLineEdit>(form.get(), "edrule");
  head->setFocus();
  QTest::keyClicks(head, "Subject");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), "invoice");
  EXPECT_EQ(head->text(), "Subject");
  EXPECT_EQ(rule->text(), "invoice");
  // Alt and the name label's letter go to the name edit.
  QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), test::child<QLineEdit>(form.get(), "edname"));
}

}  // namespace
}  // namespace vel
