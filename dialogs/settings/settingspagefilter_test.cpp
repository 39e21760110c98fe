/*
 * Tests the search-filter page over five fixed rules, rebuilt before each case, by reading the
 * rule list's names and active flags back. The cases check four things. In the execution view
 * showing only active rules, each row acts on the rule it shows. Copying with nothing chosen
 * changes nothing. A 150-character group name survives drag and drop and copy. Deleting a group
 * node also removes the rules hidden under it.
 */
#include "dialogs/settings/settingspagefilter.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTreeWidget>
#include <functional>

#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "dialogs/settings/settingspagetestutil.h"

namespace vel {
namespace {

// Group of rule C; its length of 150 is how the long-group test finds this group's node.
const std::string kLongGroup(150, 'g');

class FilterPage : public test::PageTest {
 protected:
  // Rules "A".."E": A, C and E active; A and B in group g1, C in a group with a name of
  // 150 characters, D and E in none.
  void SetUp() override {
    PageTest::SetUp();
    reset();
  }
  // A fresh dialog over those rules.
  void reset() {
    // Each call opens a new dialog, so a case run inside a loop starts from the same five rules
    // whatever the case before it changed.
    form = open();
    filterPage = page<TFilterPage>(*form, "tssearchfilter");
    ASSERT_NE(filterPage, nullptr);
    TFilterlist& list = rules();
    list.Clear();
    const struct {
      const char* name;
      std::string group;
      bool active;
    } rows[] = {{"A", "g1", true},
                {"B", "g1", false},
                {"C", kLongGroup, true},
                {"D", "", false},
                {"E", "", true}};
    for (const auto& r : rows) {
      auto rule = std::make_unique<TFilter>();
      rule->FilterName = r.name;
      rule->GroupName = r.group;
      rule->Active = r.active;
      rule->Expression = std::string("x") + r.name;
      list.Add(std::move(rule));
    }
    form->ShowSheet("tssearchfilter");
    // Empty texts rebuild the view with nothing chosen to select, after the rule list was replaced
    // behind the page.
    filterPage->DisplayRulelist({}, {});
  }
  TFilterlist& rules() { return *form->Data().RuleList; }
  // "name+" for an active rule, "name-" for an inactive one, in list order.
  std::string state() {
    std::string s;
    for (int i = 0; i < rules().Count(); ++i)
      s += rules()[i]->FilterName + (rules()[i]->Active ? "+" : "-");
    return s;
  }
  QListWidget* rowList() { return control<QListWidget>(form.get(), "clrulelist"); }
  QTreeWidget* tree() { return control<QTreeWidget>(form.get(), "vtvexpressions"); }
  void byExecution(bool onlyActive) {
    test::showInner(form.get(), "tsbyexecution");
    auto* only = control<QCheckBox>(form.get(), "cbonlyshowactive");
    // Clicks only when the box differs from the wanted state; clicking every time would flip an
    // already matching box.
    if (only->isChecked() != onlyActive) only->click();
  }
  void selectRow(int row) {
    // Both the current row and the selection are set, so the row counts as chosen whichever of the
    // two the page reads.
    rowList()->setCurrentRow(row);
    rowList()->item(row)->setSelected(true);
  }

  TFormPtr<TFormOLSettings> form;
  TFilterPage* filterPage = nullptr;
};

TEST_F(FilterPage, OnlyActiveRowsActOnTheRulesTheyShow) {
  const struct {
    const char* what;
    std::function<void()> act;
    const char* after;
  } cases[] = {
      {"untick the second row", [this] { rowList()->item(1)->setCheckState(Qt::Unchecked); },
       "A+B-C-D-E+"},
      {"delete the third row",
       [this] {
         // Row 2 is E; the yes answer is queued before the page asks its question.
         selectRow(2);
         test::answerYesNo(true);
         filterPage->DeleteClick();
       },
       "A+B-C+D-"},
      {"move the second row up",
       [this] {
         // Row 1 is C; moving it above A swaps list entries 0 and 2, so the hidden B between them
         // keeps its place.
         selectRow(1);
         filterPage->MoveClick(true);
       },
       "C+B-A+D-E+"},
      {"move the last row down",
       [this] {
         // Row 2 is E, already the last rule in the list, so nothing moves.
         selectRow(2);
         filterPage->MoveClick(false);
       },
       "A+B-C+D-E+"},
      {"copy the last row",
       [this] {
         // The copy of E is appended at the end of the list, active like the original.
         selectRow(2);
         filterPage->CopyClick();
       },
       "A+B-C+D-E+E+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    byExecution(true);
    // With only active rules shown, rows 0 to 2 are A, C and E, at list indices 0, 2 and 4.
    ASSERT_EQ(rowList()->count(), 3);
    c.act();
    EXPECT_EQ(state(), c.after);
    // The rows still show the rules they stand for.
    for (int row = 0; row < rowList()->count(); ++row) {
      // RuleOfRow maps a row back to its list index, and the row's text must begin with that
      // rule's name followed by " ID:".
      const int r = filterPage->RuleOfRow(row);
      ASSERT_GE(r, 0);
      EXPECT_TRUE(rowList()->item(row)->text().startsWith(
          QString::fromStdString(rules()[r]->FilterName + " ID:")));
    }
  }
}

TEST_F(FilterPage, CopyWithNothingSelectedDoesNothing) {
  for (bool group : {true, false}) {
    SCOPED_TRACE(group ? "by group" : "by execution");
    if (group) {
      // Group view: no current node; execution view: no selection and no current row.
      tree()->setCurrentItem(nullptr);
    } else {
      byExecution(false);
      rowList()->clearSelection();
      rowList()->setCurrentRow(-1);
    }
    filterPage->CopyClick();
    EXPECT_EQ(state(), "A+B-C+D-E+");
  }
}

TEST_F(FilterPage, LongGroupNamesStayWhole) {
  ASSERT_TRUE(filterPage->ByGroup());
  QTreeWidgetItem* longGroup = nullptr;
  QTreeWidgetItem* unsorted = nullptr;
  for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = tree()->topLevelItem(i);
    // The group node is found by the length of its text, so it only matches if the full
    // 150-character name is shown.
    if (node->text(0).size() == 150) longGroup = node;
    if (node->text(0) == TFilterPage::kUnsortedCaption) unsorted = node;
  }
  ASSERT_NE(longGroup, nullptr);
  ASSERT_NE(unsorted, nullptr);
  // Rule D joins the long group by drag and drop, whole.
  ASSERT_TRUE(filterPage->DropRule(unsorted->child(0), longGroup));
  EXPECT_EQ(rules()[3]->GroupName, kLongGroup);
  // A copy of it stays in that group.
  tree()->setCurrentItem(longGroup->child(1));
  filterPage->CopyClick();
  ASSERT_EQ(rules().Count(), 6);
  // The copy lands at index 5 with D's name and the whole group name.
  EXPECT_EQ(rules()[5]->GroupName, kLongGroup);
  EXPECT_EQ(rules()[5]->FilterName, "D");
}

TEST_F(FilterPage, DeletingAGroupTakesItsHiddenRulesToo) {
  byExecution(true);
  // Only-active was ticked in the execution view, so B is hidden under g1 here and g1 shows one
  // child though two rules belong to it.
  test::showInner(form.get(), "tsbygroup");
  QTreeWidgetItem* g1 = tree()->topLevelItem(0);
  ASSERT_EQ(g1->text(0), "g1");
  ASSERT_EQ(g1->childCount(), 1);
  tree()->setCurrentItem(g1);
  int asked = 0;
  // asked counts the questions; one confirmation must cover both A and B.
  test::answerYesNo(true, &asked);
  filterPage->DeleteClick();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(state(), "C+D-E+");
}

}  // namespace
}  // namespace vel
