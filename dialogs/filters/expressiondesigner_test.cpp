/*
 * Drives the Filter Builder through its named child widgets and checks both what the dialog shows
 * and the rule that GetFilter returns. The Builder fixture tests the edition-neutral form:
 * enabling of OK, the round trip of every field, expression tabs and sub-rules, expiry, the
 * assistants, the clipboard and the group list. The OLBuilder fixture gives the Outlook edition a
 * test message before showing it, then checks the head-item menu, the value preview and the result
 * words. Most tests reuse one form for several cases, so each case relies on SetFilter or
 * ClearForm replacing the state left by the one before.
 */
#include "dialogs/filters/expressiondesigner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "controls/DtCal97.h"
#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "controls/uitext.h"
#include "core/base/clock.h"
#include "core/engines/filterclipboard.h"
#include "core/engines/localeformat.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/filters/filtertestutil.h"
#include "dialogs/filters/olexpressiondesigner.h"

namespace vel {
namespace {

using F = TFilterFlag;
using test::child;
using test::makeRule;

// A rule on the subject with sub-rules on the sender and the body.
std::unique_ptr<TFilter> ruleWithSubs(int Count) {
  // The main rule tests the subject for "cheap". Sub-rule 0 tests "from" and any later sub-rule
  // tests "Body", with expressions "pills0", "pills1" and so on, so each tab's text can be told
  // apart.
  auto rule = makeRule("subject", "cheap");
  rule->SubFilters = std::make_unique<TFilterlist>();
  for (int i = 0; i < Count; ++i) {
    auto sub = makeRule(i == 0 ? "from" : "Body", "pills" + std::to_string(i));
    sub->FilterName = "sub" + std::to_string(i);
    // Sub-rules are given no group; the OK test's cases pass with complete sub-rules anyway, so
    // only the main rule's group counts toward OK.
    sub->GroupName.clear();
    rule->SubFilters->Add(std::move(sub));
  }
  return rule;
}

void setText(QWidget* form, const char* edit, const char* text) {
  // Setting the text fires the edit's change signal, so the dialog re-checks its input just as it
  // would for typing.
  child<QLineEdit>(form, edit)->setText(QString::fromLatin1(text));
}

// Selecting a tab runs the same tab-change handling as a user's click: the tab being left stores
// its fields and the new tab loads its own.
void showTab(QWidget* form, int index) {
  child<QTabWidget>(form, "pcexpressions")->setCurrentIndex(index);
}

void click(QWidget* form, const char* name) {
  auto* b = child<QAbstractButton>(form, name);
  // A missing button gives a null pointer here, and the click is then skipped instead of crashing;
  // the assertions that follow catch the miss.
  if (b) QTest::mouseClick(b, Qt::LeftButton);
}

class Builder : public ::testing::Test {
 protected:
  test::ScopedFolders folders;
  // Members are destroyed in reverse order, so the form goes before the scoped folders it may have
  // used. Each test gets a fresh form with no parent window.
  TFormPtr<TBaseExpressionDesigner> form = CreateForm<TBaseExpressionDesigner>(0);
};

// Each case loads a rule with two sub-rules (tabs 0, 1 and 2), changes one thing, acts in the
// dialog, then checks both OkEnabled and the real enabled state of the OK button.
TEST_F(Builder, OkNeedsEveryRuleCompleteWhateverTabIsActive) {
  using Change = std::function<void(TFilter&)>;
  using Act = std::function<void(QWidget*)>;
  const Change none = [](TFilter&) {};
  const struct {
    const char* what;
    Change change;  // of the loaded rule (two sub-rules)
    Act act;        // in the dialog
    bool ok;
  } cases[] = {
      {"complete, main tab", none, [](QWidget*) {}, true},
      {"complete, sub-rule tab", none, [](QWidget* f) { showTab(f, 2); }, true},
      {"no group", [](TFilter& r) { r.GroupName.clear(); }, [](QWidget*) {}, false},
      {"no group, sub-rule tab", [](TFilter& r) { r.GroupName.clear(); },
       [](QWidget* f) { showTab(f, 1); }, false},
      {"no name", [](TFilter& r) { r.FilterName.clear(); }, [](QWidget*) {}, false},
      {"name typed in", [](TFilter& r) { r.FilterName.clear(); },
       [](QWidget* f) { setText(f, "edname", "typed"); }, true},
      {"sub-rule without expression, main tab",
       [](TFilter& r) { (*r.SubFilters)[0]->SetExpression(""); }, [](QWidget*) {}, false},
      {"sub-rule without head item, main tab",
       [](TFilter& r) { (*r.SubFilters)[1]->HeadItem.clear(); }, [](QWidget*) {}, false},
      {"sub-rule without head item, other sub-rule's tab",
       [](TFilter& r) { (*r.SubFilters)[1]->HeadItem.clear(); }, [](QWidget* f) { showTab(f, 1); },
       false},
      {"sub-rule without expression, its own tab",
       [](TFilter& r) { (*r.SubFilters)[0]->SetExpression(""); }, [](QWidget* f) { showTab(f, 1); },
       false},
      {"sub-rule filled in on its own tab",
       [](TFilter& r) { (*r.SubFilters)[0]->SetExpression(""); },
       [](QWidget* f) {
         // Tab 1 starts with an empty expression; typing one into it completes sub-rule 0 while
         // its tab is still active.
         showTab(f, 1);
         setText(f, "edrule", "pills");
       },
       true},
      {"sub-rule filled in, back on the main tab",
       [](TFilter& r) { (*r.SubFilters)[0]->SetExpression(""); },
       [](QWidget* f) {
         // Leaving tab 1 for tab 0 must store the typed expression into sub-rule 0, or the check
         // made on the main tab would still see it empty.
         showTab(f, 1);
         setText(f, "edrule", "pills");
         showTab(f, 0);
       },
       true},
      {"main rule without expression, sub-rule tab", [](TFilter& r) { r.SetExpression(""); },
       [](QWidget* f) { showTab(f, 2); }, false},
      {"main head item emptied, then a sub-rule tab", none,
       [](QWidget* f) {
         // The emptied main head item has to be stored when tab 2 is entered, or the check on the
         // sub-rule tab would miss it.
         setText(f, "edheaderitem", "");
         showTab(f, 2);
       },
       false},
      {"sub-rule emptied on its tab, then the main tab", none,
       [](QWidget* f) {
         showTab(f, 2);
         setText(f, "edheaderitem", "");
         showTab(f, 0);
       },
       false},
  };
  // The same form serves every case, so SetFilter has to rebuild the tabs and reset the active tab
  // left by the previous case.
  for (const auto& c : cases) {
    auto rule = ruleWithSubs(2);
    c.change(*rule);
    form->SetFilter(*rule);
    c.act(form.get());
    EXPECT_EQ(form->OkEnabled(), c.ok) << c.what;
    // The named "bok" button is checked as well as OkEnabled, so the two cannot disagree.
    EXPECT_EQ(child<QPushButton>(form.get(), "bok")->isEnabled(), c.ok) << c.what;
  }
}

TEST_F(Builder, LoadsAndReturnsEveryField) {
  auto rule = ruleWithSubs(1);
  rule->FilterName = "Price rule";
  rule->GroupName = "Offers";
  rule->Active = false;
  rule->MatchMode = TMatchMode::EndsWith;
  rule->Comment = "first line\r\nsecond line";
  rule->Score = -7;
  rule->Expiration = EncodeDate(2030, 5, 6);
  // Every flag the dialog can carry is set at once, so any flag that is lost or added on the way
  // through the dialog shows up in the comparison of the whole set.
  rule->Actions = {F::HitIsScore,  F::Stopp,      F::Negate,      F::And,
                   F::RemoveWhite, F::ResetScore, F::NegateScore, F::MIME,
                   F::IgnoreCase,  F::InstantDel, F::Secure,      F::SubOr};
  form->SetFilter(*rule);
  const std::unique_ptr<TFilter> back = form->GetFilter();
  // GetFilter returns a new object, not the one that was loaded.
  EXPECT_NE(back.get(), rule.get());
  EXPECT_EQ(back->FilterName, "Price rule");
  EXPECT_EQ(back->GroupName, "Offers");
  EXPECT_FALSE(back->Active);
  EXPECT_EQ(back->HeadItem, "subject");
  EXPECT_EQ(back->Expression, "cheap");
  EXPECT_FALSE(back->IsRegExpr);
  EXPECT_EQ(back->MatchMode, TMatchMode::EndsWith);
  EXPECT_EQ(back->Comment, "first line\r\nsecond line");
  EXPECT_EQ(back->Score, -7);
  EXPECT_EQ(back->Expiration, EncodeDate(2030, 5, 6));
  EXPECT_EQ(back->Actions, rule->Actions) << back->Actions.names();
  ASSERT_TRUE(back->SubFilters);
  ASSERT_EQ(back->SubFilters->Count(), 1);
  EXPECT_EQ((*back->SubFilters)[0]->Expression, "pills0");
  // A sub-rule's tab is labelled with that sub-rule's name.
  EXPECT_EQ(child<QTabWidget>(form.get(), "pcexpressions")->tabText(1), "sub0");
  EXPECT_EQ(rule->FilterName, "Price rule") << "the caller's rule is not changed";
}

TEST_F(Builder, SpamAndScoreLoadAsScore) {
  // The rule carries both the spam and the score mark; the dialog keeps only one mark, the score
  // one, and HitIsSpam does not come back.
  auto rule = makeRule("subject", "cheap", {F::HitIsSpam, F::HitIsScore});
  form->SetFilter(*rule);
  EXPECT_TRUE(child<QRadioButton>(form.get(), "cbscore")->isChecked());
  const auto back = form->GetFilter();
  EXPECT_TRUE(back->Actions.contains(F::HitIsScore));
  EXPECT_FALSE(back->Actions.contains(F::HitIsSpam));
}

TEST_F(Builder, ClearFormGivesAnActiveStoppingSpamRule) {
  // The loaded rule has the white mark, the secure option, LessThan and a regular expression, so
  // ClearForm must reset each of these.
  form->SetFilter(*makeRule("subject", "x", {F::MarkWhite, F::Secure}, TMatchMode::LessThan, true));
  form->ClearForm();
  EXPECT_FALSE(form->OkEnabled());
  const auto rule = form->GetFilter();
  EXPECT_TRUE(rule->Active);
  // The cleared rule's whole flag set is exactly the spam mark and stop.
  EXPECT_EQ(rule->Actions, (TFilterFlags{F::HitIsSpam, F::Stopp}));
  EXPECT_EQ(rule->MatchMode, TMatchMode::Equal);
  EXPECT_FALSE(rule->IsRegExpr);
  EXPECT_EQ(rule->Expression, "");
  EXPECT_EQ(rule->Expiration, 0);
}

TEST_F(Builder, TabsKeepTheirOwnExpressions) {
  form->SetFilter(*ruleWithSubs(1));
  showTab(form.get(), 1);
  EXPECT_EQ(child<QLineEdit>(form.get(), "edheaderitem")->text(), "from");
  setText(form.get(), "edheaderitem", "to");
  setText(form.get(), "edrule", "^ann");
  // The regular-expression box belongs to the active tab: checking it here sets it for sub-rule 0
  // only, and the main tab shows it unchecked again.
  click(form.get(), "cbisregexp");
  showTab(form.get(), 0);
  EXPECT_EQ(child<QLineEdit>(form.get(), "edrule")->text(), "cheap");
  EXPECT_FALSE(child<QCheckBox>(form.get(), "cbisregexp")->isChecked());
  const auto rule = form->GetFilter();
  const TFilter& sub = *(*rule->SubFilters)[0];
  EXPECT_EQ(sub.HeadItem, "to");
  EXPECT_EQ(sub.Expression, "^ann");
  EXPECT_TRUE(sub.IsRegExpr);
  EXPECT_EQ(rule->Expression, "cheap");
}

TEST_F(Builder, AddsASubRuleByName) {
  form->SetFilter(*makeRule("subject", "cheap"));
  // whenModal answers the next modal dialog, which here is the name prompt opened by the chain
  // button; it types the sub-rule name and confirms.
  test::whenModal([](QWidget* w) {
    child<QLineEdit>(w, "Edit")->setText("second");
    QTest::mouseClick(child<QPushButton>(w, "OKButton"), Qt::LeftButton);
  });
  click(form.get(), "btcreatexprchain");
  auto* tabs = child<QTabWidget>(form.get(), "pcexpressions");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), "second");
  EXPECT_EQ(form->ActiveTab(), 1);
  // The new sub-rule has no head item or expression yet, so OK is off until both are typed on its
  // tab.
  EXPECT_FALSE(form->OkEnabled()) << "the new sub-rule is empty";
  setText(form.get(), "edheaderitem", "Body");
  setText(form.get(), "edrule", "pills");
  EXPECT_TRUE(form->OkEnabled());
  const auto rule = form->GetFilter();
  ASSERT_TRUE(rule->SubFilters);
  EXPECT_EQ((*rule->SubFilters)[0]->FilterName, "second");
  EXPECT_EQ((*rule->SubFilters)[0]->Expression, "pills");

  // Cancelled: nothing is added.
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(child<QPushButton>(w, "CancelButton"), Qt::LeftButton); });
  // Cancelling the name prompt leaves the count at two.
  click(form.get(), "btcreatexprchain");
  EXPECT_EQ(tabs->count(), 2);
}

TEST_F(Builder, ClickOnTheActiveSubRuleTabsImageDeletesIt) {
  form->SetFilter(*ruleWithSubs(1));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* tabs = child<QTabWidget>(form.get(), "pcexpressions");
  QTabBar* bar = tabs->tabBar();
  // The point 8 pixels in from tab 1's top-left corner is the spot this test takes to be on the
  // tab's image.
  const QPoint image = bar->tabRect(1).topLeft() + QPoint(8, 8);
  // The first click on an inactive tab's image only activates it.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, image);
  QTest::qWait(100);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(form->ActiveTab(), 1);
  // A click on the image of the active sub-rule tab deletes it.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, image);
  // The tab count is polled for up to 20000 ms, so the deletion does not have to finish inside the
  // click.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->count() == 1; }, 20000));
  EXPECT_EQ(form->ActiveTab(), 0);
  // Deleting the only sub-rule leaves no sub-rule list at all, not an empty one.
  EXPECT_EQ(form->GetFilter()->SubFilters, nullptr) << "the only sub-rule gone: no list";
  EXPECT_TRUE(form->OkEnabled());
  form->reject();
}

TEST_F(Builder, DeletingAnEmptySubRuleEnablesOk) {
  auto rule = ruleWithSubs(2);
  (*rule->SubFilters)[1]->SetExpression("");
  form->SetFilter(*rule);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_FALSE(form->OkEnabled());
  QTabBar* bar = child<QTabWidget>(form.get(), "pcexpressions")->tabBar();
  showTab(form.get(), 2);
  // The tab is first made active and then its image is clicked, which is the case where the test
  // expects deletion.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).topLeft() + QPoint(8, 8));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->count() == 2; }, 20000));
  EXPECT_TRUE(form->OkEnabled());
  const auto back = form->GetFilter();
  ASSERT_EQ(back->SubFilters->Count(), 1);
  EXPECT_EQ((*back->SubFilters)[0]->FilterName, "sub0");
  form->reject();
}

TEST_F(Builder, ExpiryButtonsAndCalendar) {
  // The clock is fixed at 2024-01-31 09:15. In this leap year 30 days later is 2024-03-01 and 90
  // days later is 2024-04-30. 180 days gives 2024-07-29 and 365 days gives 2025-01-30. The time of
  // day does not appear in the expected dates.
  FakeClock fake(EncodeDateTime(2024, 1, 31, 9, 15, 0, 0));
  ScopedClock scoped(fake);
  form->ClearForm();
  auto* expiry = child<QLineEdit>(form.get(), "edexpiration");
  const struct {
    const char* button;
    TDateTime date;
  } cases[] = {{"bexpire30", EncodeDate(2024, 3, 1)},
               {"bexpire90", EncodeDate(2024, 4, 30)},
               {"bexpire180", EncodeDate(2024, 7, 29)},
               {"bexpire365", EncodeDate(2025, 1, 30)},
               {"bnoexpiration", 0}};
  for (const auto& c : cases) {
    click(form.get(), c.button);
    // A date of 0 means no expiry and is expected to show as an empty field; any other date shows
    // in the short date format.
    EXPECT_EQ(form->ExpirationText(), c.date ? ShortDateText(c.date) : "") << c.button;
    EXPECT_EQ(form->GetFilter()->Expiration, c.date) << c.button;
  }
  expiry->setText("next week");
  // Free text that is not a date gives an expiration of 0 instead of failing.
  EXPECT_EQ(form->GetFilter()->Expiration, 0) << "a text that is no date stores no expiry";

  form->show();
  auto* calendar = child<TCalendar97>(form.get(), "calExpiration");
  EXPECT_TRUE(calendar->isHidden());
  click(form.get(), "sbmakecalvis");
  EXPECT_TRUE(calendar->isVisible());
  calendar->setDate(EncodeDate(2024, 12, 24));
  // The date-click signal is emitted by hand, which stands in for the user picking a day; the
  // calendar then hides and its date becomes the expiry.
  emit calendar->OnDateClick();
  EXPECT_TRUE(calendar->isHidden());
  EXPECT_EQ(form->GetFilter()->Expiration, EncodeDate(2024, 12, 24));
  form->reject();
}

// Esc on the open calendar closes the calendar only (the date moved in it is not taken); the
// next Esc cancels the builder.
TEST_F(Builder, EscClosesTheOpenCalendarFirstThenTheBuilder) {
  form->ClearForm();
  const std::string before = ShortDateText(EncodeDate(2024, 5, 1));
  form->SetExpirationText(before);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* calendar = child<TCalendar97>(form.get(), "calExpiration");
  click(form.get(), "sbmakecalvis");
  ASSERT_TRUE(calendar->isVisible());
  // Opening the calendar moves the keyboard focus into it, so the first Esc reaches the calendar
  // and not the dialog.
  ASSERT_EQ(QApplication::focusWidget(), calendar);
  // The Right key moves the calendar's date away from the stored one, and the date expected after
  // Esc is still the one set before.
  QTest::keyClick(calendar, Qt::Key_Right);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(calendar->isHidden());
  EXPECT_TRUE(form->isVisible()) << "the builder stays open";
  EXPECT_EQ(form->ExpirationText(), before);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // Esc goes to whatever widget has focus after the calendar closed, and it now cancels the whole
  // dialog with result mrCancel.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), mrCancel);
}

TEST_F(Builder, RegularExpressionSwitchShowsTheMatchingAssistant) {
  form->ClearForm();
  auto* condition = child<QToolButton>(form.get(), "bbexprassi");
  auto* expression = child<QToolButton>(form.get(), "bbexpressionassi");
  auto* mode = child<QLabel>(form.get(), "lblogicalexpression");
  // Without a regular expression, the condition assistant and the match-mode label show and the
  // expression assistant is hidden; checking the box swaps all three.
  EXPECT_FALSE(condition->isHidden());
  EXPECT_FALSE(mode->isHidden());
  EXPECT_TRUE(expression->isHidden());
  EXPECT_EQ(mode->text(), "Condition match mode: is equal");
  click(form.get(), "cbisregexp");
  EXPECT_TRUE(condition->isHidden());
  EXPECT_TRUE(mode->isHidden());
  EXPECT_FALSE(expression->isHidden());
  EXPECT_TRUE(form->GetFilter()->IsRegExpr);
}

TEST_F(Builder, ConditionAssistantSetsValueModeAndCase) {
  form->SetFilter(*makeRule("subject", "cheap", {F::HitIsSpam}, TMatchMode::Contains));
  test::whenModal([](QWidget* w) {
    EXPECT_EQ(child<QLineEdit>(w, "edvalue")->text(), "cheap");
    // The Contains mode of the loaded rule shows in the assistant as radio button cbconditioncase1
    // being checked.
    EXPECT_TRUE(child<QRadioButton>(w, "cbconditioncase1")->isChecked());
    child<QLineEdit>(w, "edvalue")->setText("100");
    // In the test's checks, radio button 5 comes back as MoreThan, and the mode label follows it.
    child<QRadioButton>(w, "cbconditioncase5")->click();
    child<QCheckBox>(w, "cbexignorecase")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  click(form.get(), "bbexprassi");
  EXPECT_EQ(form->MatchMode(), TMatchMode::MoreThan);
  EXPECT_EQ(child<QLabel>(form.get(), "lblogicalexpression")->text(),
            "Condition match mode: is more than");
  const auto rule = form->GetFilter();
  EXPECT_EQ(rule->Expression, "100");
  EXPECT_EQ(rule->MatchMode, TMatchMode::MoreThan);
  EXPECT_TRUE(rule->Actions.contains(F::IgnoreCase));
  EXPECT_FALSE(rule->IsRegExpr);

  // Cancel takes nothing back.
  test::whenModal([](QWidget* w) {
    // The mode is changed in the assistant but then cancelled, so MoreThan stays.
    child<QRadioButton>(w, "cbconditioncase0")->click();
    QTest::mouseClick(child<QPushButton>(w, "bcancel"), Qt::LeftButton);
  });
  click(form.get(), "bbexprassi");
  EXPECT_EQ(form->MatchMode(), TMatchMode::MoreThan);
}

TEST_F(Builder, ExpressionAssistantIsKeptWithItsJotter) {
  form->SetFilter(*makeRule("subject", "ch.ap", {F::HitIsSpam}, TMatchMode::Equal, true));
  test::whenModal([](QWidget* w) {
    auto* edit = child<QLineEdit>(w, "edexpression");
    EXPECT_EQ(edit->text(), "ch.ap");
    // The jot button is pressed before the edit, so the jotter holds the expression as the dialog
    // passed it in, "ch.ap".
    QTest::mouseClick(child<QPushButton>(w, "bjotexpression"), Qt::LeftButton);
    edit->setText("ch[e3]ap");
    QTest::mouseClick(child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  click(form.get(), "bbexpressionassi");
  EXPECT_EQ(child<QLineEdit>(form.get(), "edrule")->text(), "ch[e3]ap");
  Tfexpressionassi* first = form->ExpressionAssistant();
  ASSERT_NE(first, nullptr);

  test::whenModal([](QWidget* w) {
    child<QLineEdit>(w, "edexpression")->setText("ignored");
    QTest::mouseClick(child<QPushButton>(w, "bcancel"), Qt::LeftButton);
  });
  click(form.get(), "bbexpressionassi");
  EXPECT_EQ(child<QLineEdit>(form.get(), "edrule")->text(), "ch[e3]ap");
  // The second opening uses the same assistant object, which is why the jotter from the first
  // opening can still be read.
  EXPECT_EQ(form->ExpressionAssistant(), first);
  // The jotted expression follows a CR LF line break, and the text typed in the cancelled session
  // is not added.
  EXPECT_EQ(first->Jotter(), "\r\nch.ap");
}

TEST_F(Builder, ClipboardCarriesTheRule) {
  form->SetFilter(*ruleWithSubs(1));
  click(form.get(), "bsavetoclipboard");
  const std::string text = qStringToAnsi(QApplication::clipboard()->text());
  // Checking rfind(x, 0) == 0 is a prefix test: the clipboard text has to begin with the [Filter]
  // section.
  EXPECT_EQ(text.rfind("[Filter]", 0), 0u) << text;

  auto other = CreateForm<TBaseExpressionDesigner>(0);
  other->ClearForm();
  click(other.get(), "bloadfromclipboard");
  const auto pasted = other->GetFilter();
  // The pasted name is the main rule's name as makeRule gave it, since ruleWithSubs renames only
  // the sub-rules.
  EXPECT_EQ(pasted->FilterName, "rule cheap");
  EXPECT_EQ(pasted->Expression, "cheap");
  ASSERT_TRUE(pasted->SubFilters);
  EXPECT_EQ((*pasted->SubFilters)[0]->Expression, "pills0");
  // Pasting rebuilds the expression tabs: the main tab plus one for the pasted sub-rule.
  EXPECT_EQ(child<QTabWidget>(other.get(), "pcexpressions")->count(), 2);
  EXPECT_TRUE(other->OkEnabled());

  // The text holds a [Filter] section, but only after a leading line; the test expects the form to
  // ignore it.
  QApplication::clipboard()->setText("no rule here\r\n[Filter]\r\nexpression=x\r\n");
  click(other.get(), "bloadfromclipboard");
  EXPECT_EQ(other->GetFilter()->Expression, "cheap") << "text that is no rule changes nothing";
}

TEST_F(Builder, GroupListIsDistinctAndSorted) {
  form->ClearForm();
  setText(form.get(), "edname", "x");
  child<QComboBox>(form.get(), "edgroupname")->setEditText("typed");
  TFilterlist list;
  // The list holds an empty group and two spellings of spam that differ only in case. The test
  // expects three entries, with the empty one dropped and one spam left.
  for (const char* g : {"spam", "Ads", "", "Spam", "news"}) {
    auto r = makeRule("subject", "x");
    r->GroupName = g;
    list.Add(std::move(r));
  }
  form->SetGroupList(list);
  auto* group = child<QComboBox>(form.get(), "edgroupname");
  QStringList items;
  for (int i = 0; i < group->count(); ++i) items << group->itemText(i);
  EXPECT_EQ(items, (QStringList{"Ads", "news", "spam"}));
  // Loading the choices must not overwrite the group text already typed in.
  EXPECT_EQ(group->currentText(), "typed") << "the group typed in stays";
}

// ---- the Outlook edition: the message ----------------------------------------------------

class OLBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Item is set before ClearForm and show, because the head-item menu is filled when the dialog
    // is shown.
    form->Item = world.mail;
    form->ClearForm();
    setText(form.get(), "edname", "Pills");
    // Name and group are filled in here, so the tests only have to type the head item and the
    // expression.
    child<QComboBox>(form.get(), "edgroupname")->setEditText("Spam");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override { form->reject(); }
  std::string preview() {
    return child<QPlainTextEdit>(form.get(), "mmailitem")->toPlainText().toStdString();
  }
  std::string kind() {
    return child<QLabel>(form.get(), "lbsinglemultilinestate")->text().toStdString();
  }

  test::FilterWorld world;
  TFormPtr<TOLExpressiondesigner> form = CreateForm<TOLExpressiondesigner>(0);
};

// The entries of a group of the head-item menu.
QStringList entries(QMenu* menu, const QString& group) {
  QStringList names;
  for (QAction* a : menu->actions())
    if (a->text() == group && a->menu())
      for (QAction* e : a->menu()->actions()) names << e->text();
  return names;
}

TEST_F(OLBuilder, HeadItemMenuOffersTheMessagesHeaderNames) {
  QMenu* menu = form->HeadItemMenu();
  // The counts of the pseudo-header groups are fixed. The header groups are checked for names from
  // the test message.
  EXPECT_EQ(entries(menu, "pseudo headers").size(), 9);
  EXPECT_EQ(entries(menu, "pseudo size headers").size(), 6);
  const QStringList am = entries(menu, "header A..M");
  const QStringList nz = entries(menu, "header N..Z");
  const QStringList x = entries(menu, "X-header");
  EXPECT_TRUE(am.contains("from") && am.contains("content-type") && am.contains("message-id"))
      << am.join(",").toStdString();
  EXPECT_TRUE(nz.contains("subject") && nz.contains("to") && nz.contains("received"))
      << nz.join(",").toStdString();
  EXPECT_EQ(x, QStringList{"x-mailer"});
  // The test message holds a header whose name begins with a digit, and it must not appear in any
  // header group.
  for (const QStringList& group : {am, nz, x})
    EXPECT_FALSE(group.contains("1st-field")) << "a name beginning with a digit is left out";
  for (QAction* a : menu->actions())
    if (a->text() == "header N..Z")
      for (QAction* e : a->menu()->actions())
        if (e->text() == "subject") e->trigger();
  EXPECT_EQ(child<QLineEdit>(form.get(), "edheaderitem")->text(), "subject");
  // The grab button shows once there is a message to take a value from.
  EXPECT_FALSE(child<QToolButton>(form.get(), "btgrabcontent")->isHidden());
}

TEST_F(OLBuilder, PreviewShowsTheValueItsKindAndTheResult) {
  click(form.get(), "cbisregexp");
  setText(form.get(), "edheaderitem", "subject");
  setText(form.get(), "edrule", "cheap");
  child<QRadioButton>(form.get(), "cbisspam")->click();
  // The preview shows the message's value for the head item "subject".
  EXPECT_EQ(preview(), "Buy cheap pills now");
  EXPECT_EQ(kind(), "Type is singleline\n ");
  // A hit shows the result words with a leading space on the hit colour clLime; no hit shows on
  // the pale yellow no-hit colour.
  EXPECT_EQ(form->ResultText(), " Hit Spam");
  EXPECT_EQ(form->ResultColor(), clLime);

  setText(form.get(), "edrule", "dear");
  EXPECT_EQ(form->ResultText(), " no Hit");
  EXPECT_EQ(form->ResultColor(), RGB(255, 255, 231));

  setText(form.get(), "edheaderitem", "Line");
  // The head item "Line" is reported as multiline and previews the body's lines; "HeadSize" is
  // reported as numerical.
  EXPECT_EQ(kind(), "Type is multiline\n ");
  EXPECT_EQ(preview(), "Dear friend,\nour pills are cheap.\n");
  setText(form.get(), "edheaderitem", "HeadSize");
  EXPECT_EQ(kind(), "Type is numerical\n ");

  setText(form.get(), "edheaderitem", "from");
  // Grab copies the previewed value of the head item, here the whole From header, into the
  // expression edit.
  click(form.get(), "btgrabcontent");
  EXPECT_EQ(child<QLineEdit>(form.get(), "edrule")->text(),
            "\"Cheap Pills\" <offers@pills.example>");
}

TEST_F(OLBuilder, WholeRuleOrActiveTabOnly) {
  auto rule = makeRule("subject", "cheap");
  rule->SubFilters = std::make_unique<TFilterlist>();
  rule->SubFilters->Add(makeRule("Body", "no such words"));
  form->SetFilter(*rule);
  // The sub-rule's body expression does not match, so the whole rule gives no hit.
  EXPECT_EQ(form->ResultText(), " no Hit") << "the sub-rule does not hit";
  // After the click the result comes from the active tab's rule alone, and the main tab's "cheap"
  // matches the subject.
  child<QCheckBox>(form.get(), "cbanalysecomplete")->click();
  EXPECT_EQ(form->ResultText(), " Hit Spam") << "the main tab's expression alone";
}

TEST_F(OLBuilder, ResultWordsAsTheRunGivesThem) {
  // The run of a builder test includes every rule and never stops, so of the words only
  // "Hit"/"no Hit", "Spam", "White", "RemWhite", "InstDelete" and "SecMail" can show.
  const struct {
    TFilterFlags actions;
    const char* expression;
    bool regex;
    const char* words;
  } cases[] = {
      {{F::HitIsSpam}, "cheap", false, " Hit Spam"},
      {{F::MarkWhite}, "cheap", false, " Hit White"},
      {{F::MarkWhite, F::RemoveWhite}, "cheap", false, " Hit, RemWhite"},
      {{F::HitIsSpam, F::Negate}, "cheap", false, " Hit"},
      {{F::HitIsSpam, F::InstantDel, F::Secure}, "cheap", false, " Hit Spam, InstDelete, SecMail"},
      {{F::HitIsScore, F::Stopp, F::ResetScore, F::NegateScore, F::IgnoreCase, F::And, F::MIME},
       "cheap",
       false,
       " Hit"},
      {{F::HitIsSpam}, "dear", false, " no Hit"},
      {{F::HitIsSpam}, "a(", true, " no Hit"},
  };
  for (const auto& c : cases) {
    // Every case uses Contains on the subject; the last case's unbalanced "a(" as a regular
    // expression must give no hit rather than an error.
    form->SetFilter(*makeRule("subject", c.expression, c.actions, TMatchMode::Contains, c.regex));
    EXPECT_EQ(form->ResultText(), c.words) << c.actions.names() << " " << c.expression;
  }
}

TEST_F(Builder, WithoutAMessageNothingIsPreviewed) {
  // This test runs under the edition-neutral fixture but builds an Outlook form and gives it no
  // Item, so nothing can be previewed.
  auto ol = CreateForm<TOLExpressiondesigner>(0);
  ol->SetFilter(*makeRule("subject", "cheap"));
  ol->show();
  EXPECT_EQ(child<QPlainTextEdit>(ol.get(), "mmailitem")->toPlainText(), "");
  EXPECT_EQ(child<QLabel>(ol.get(), "lbsinglemultilinestate")->text(), "");
  EXPECT_EQ(ol->ResultText(), "");
  // Without a message there is no value to grab, so the grab button stays hidden.
  EXPECT_TRUE(child<QToolButton>(ol.get(), "btgrabcontent")->isHidden());
  ol->reject();
}

// ---- screenshots ------------------------------------------------------------------------------

TFormPtr<TOLExpressiondesigner> screenshotBuilder() {
  // The holder is parented to the form, so the test message outlives the function and is deleted
  // together with the form.
  auto* holder = new test::FilterWorldHolder;
  auto form = CreateForm<TOLExpressiondesigner>(0);
  holder->setParent(form.get());
  form->Item = holder->world.mail;
  auto rule =
      makeRule("subject", "cheap\\s+pills", {F::HitIsSpam, F::Stopp}, TMatchMode::Contains, true);
  rule->FilterName = "Cheap pills";
  rule->GroupName = "Spam";
  rule->Comment = "Offers of pills";
  rule->SubFilters = std::make_unique<TFilterlist>();
  auto sub = makeRule("FromAddr", "pills.example", {}, TMatchMode::EndsWith);
  sub->FilterName = "sender";
  rule->SubFilters->Add(std::move(sub));
  form->SetFilter(*rule);
  TFilterlist groups;
  for (const char* g : {"Spam", "Offers", "Friends"}) {
    auto r = makeRule("subject", "x");
    r->GroupName = g;
    groups.Add(std::move(r));
  }
  form->SetGroupList(groups);
  form->SetExpirationText(ShortDateText(EncodeDate(2031, 3, 1)));
  return form;
}

VEL_SCREENSHOT(dialogs_filterbuilder) {
  // Ownership passes from the form pointer to the plain widget pointer that the screenshot harness
  // takes.
  return std::unique_ptr<QWidget>(screenshotBuilder().release());
}

VEL_SCREENSHOT(dialogs_filterbuilder_subrule) {
  auto form = screenshotBuilder();
  // The second screenshot shows the sub-rule tab, with the sub-rule's fields in the expression
  // area.
  showTab(form.get(), 1);
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace
}  // namespace vel
