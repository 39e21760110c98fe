/*
 * Exercises the filter tester (the Outlook edition) on one message held in a mail host, with
 * filter.dat in a data folder of the test's own. The fixture writes the rules, shows the form
 * without a modal loop and runs CheckAgain, so each test reads the grid, the colours and the
 * processor's list straight away. Modal dialogs that the tester opens (questions, the builder, the
 * error box) are answered by test::whenModal handlers that are registered before the click that
 * raises them. The last tests go through RunFilterBuilder and RunFilterTester, whose modal loops
 * end only when the handler clicks OK.
 */
#include "dialogs/filters/expressiontester.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "controls/StringAlignGrid.h"
#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/clock.h"
#include "core/engines/filterprocessoroutlook.h"
#include "core/engines/localeformat.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/filters/filtertestutil.h"
#include "dialogs/filters/filterwindows.h"
#include "dialogs/filters/olexpressiondesigner.h"
#include "dialogs/filters/olexpressiontester.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using F = TFilterFlag;
using Col = TFExpressionTester::Column;
using test::child;
using test::makeRule;

// Sets the group and rule names that the grid's first two columns show, and hands the same rule
// back so it can be pushed straight into a list.
std::unique_ptr<TFilter> named(std::unique_ptr<TFilter> rule, const char* group, const char* name) {
  rule->GroupName = group;
  rule->FilterName = name;
  return rule;
}

// Holds one filter world (message, data folder, filter.dat) and the tester currently open on it;
// open may be called again in the same test, which replaces the form.
class Tester : public ::testing::Test {
 protected:
  // Writes the rules and opens the tester on the message (shown, not modal), checked.
  void open(std::vector<std::unique_ptr<TFilter>> list) {
    world.writeRules(std::move(list));
    form = CreateForm<TFOLExpressionTester>(0);
    form->Item = world.mail;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->CheckAgain();
  }
  // Rejecting closes a form that a test left open, so no window outlives its world.
  void TearDown() override {
    if (form) form->reject();
  }
  TStringAlignGrid* grid() { return child<TStringAlignGrid>(form.get(), "sgresults"); }
  // Cells are addressed column first, then row; row 0 is the header, so rule i is found on row i +
  // 1.
  std::string cell(int col, int row) { return grid()->Cells(col, row).toStdString(); }
  std::vector<std::string> names() {
    std::vector<std::string> n;
    for (int i = 0; i < form->Processor()->Filters.Count(); ++i)
      n.push_back(form->Processor()->Filters[i]->FilterName);
    return n;
  }
  // Making a cell current is what the tester reads as the selected row.
  void selectRow(int row) { grid()->setCurrentCell(0, row); }
  void click(const char* name) {
    QTest::mouseClick(child<QAbstractButton>(form.get(), name), Qt::LeftButton);
  }
  // The single click first makes the row current, so the double click that follows acts on that
  // row.
  void doubleClickRow(int row) {
    const QRect r = grid()->visualRect(grid()->model().indexOf(0, row));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  // None of these rules hits, since the message's subject "Buy cheap pills now" holds no "no such"
  // text; each result starts out negative, which lets later tests see a rule change.
  std::vector<std::unique_ptr<TFilter>> threeRules() {
    std::vector<std::unique_ptr<TFilter>> list;
    for (const char* n : {"A", "B", "C"})
      list.push_back(named(makeRule("subject", std::string("no such ") + n), "g", n));
    return list;
  }

  test::FilterWorld world;
  TFormPtr<TFOLExpressionTester> form;
};

// One rule per kind of outcome: a plain hit, a score hit, a broken expression, an inactive rule
// (it is still run), a white mark and a miss that also carries Stopp.
TEST_F(Tester, ShowsEachRulesResultScoreAndStatus) {
  std::vector<std::unique_ptr<TFilter>> list;
  list.push_back(named(makeRule("subject", "cheap"), "Spam", "Pills"));
  auto score = named(makeRule("subject", "pills", {F::HitIsScore}), "Score", "Points");
  score->Score = 5;
  list.push_back(std::move(score));
  list.push_back(
      named(makeRule("subject", "a(", {F::HitIsSpam}, TMatchMode::Equal, true), "Spam", "Broken"));
  auto inactive = named(makeRule("subject", "cheap"), "Old", "Inactive");
  inactive->Active = false;
  list.push_back(std::move(inactive));
  list.push_back(named(makeRule("FromName", "Cheap", {F::MarkWhite}), "Friends", "White"));
  list.push_back(named(makeRule("subject", "dear", {F::MarkWhite, F::Stopp}), "Friends", "Miss"));
  open(std::move(list));

  // Seven rows: the header plus the six rules.
  ASSERT_EQ(grid()->Rowcount(), 7);
  EXPECT_EQ(cell(0, 0), "Groupname");
  EXPECT_EQ(cell(5, 0), "Status");
  const struct {
    const char* group;
    const char* name;
    const char* result;
    const char* score;
    const char* status;
    bool activeColour;  // column 3 green: the rule is active
    bool hitColour;     // column 5 green
  } rows[] = {
      {"Spam", "Pills", "SPAM", "0", "Hit SP ", true, true},
      {"Score", "Points", "neutral but true", "5", "Hit HS ", true, true},
      {"Spam", "Broken", "ExpError", "0", "ExE SP ", true, false},
      {"Old", "Inactive", "SPAM", "0", "Hit SP ", false, true},
      {"Friends", "White", "White", "0", "Hit MW ", true, true},
      {"Friends", "Miss", "false", "0", "NoH MW ST ", true, false},
  };
  for (int i = 0; i < 6; ++i) {
    const auto& r = rows[i];
    const int row = i + 1;
    EXPECT_EQ(cell(Col::colGroup, row), r.group);
    EXPECT_EQ(cell(Col::colName, row), r.name);
    // The ID column shows the identifier that the processor's own rule reports, so the test
    // compares against that instead of fixing the text.
    EXPECT_EQ(cell(Col::colID, row), form->Processor()->Filters[i]->GetFilterID());
    EXPECT_EQ(cell(Col::colResult, row), r.result) << r.name;
    EXPECT_EQ(cell(Col::colScore, row), r.score) << r.name;
    EXPECT_EQ(cell(Col::colStatus, row), r.status) << r.name;
    // Only the result cell of an active rule is green, so the inactive row's result stays clWindow
    // even though it hit; the status cell is green only on a hit.
    const TColor green = TFExpressionTester::kActiveColor;
    EXPECT_EQ(form->CellColor(Col::colResult, row, false), r.activeColour ? green : clWindow)
        << r.name;
    EXPECT_EQ(form->CellColor(Col::colStatus, row, false), r.hitColour ? green : clWindow)
        << r.name;
    EXPECT_EQ(form->CellColor(Col::colName, row, true), TFExpressionTester::kSelectedColor);
  }
  // The status bar names the actions of a clicked row, in its own order.
  const QRect r6 = grid()->visualRect(grid()->model().indexOf(0, 6));
  // Row 6 is the "Miss" rule, whose flags are MarkWhite then Stopp, yet the status bar names stop
  // first.
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, r6.center());
  EXPECT_EQ(child<QStatusBar>(form.get(), "sbstatus")->currentMessage(), "stop/white");
  // Every column shows its cells whole, the Status codes inside the window.
  const QFontMetrics metrics(grid()->font());
  // Each cell's text width, measured in the grid's own font, must fit into its column's width.
  for (int col = 0; col < grid()->ColCount(); ++col)
    for (int row = 0; row < grid()->Rowcount(); ++row)
      EXPECT_GE(grid()->columnWidth(col), metrics.horizontalAdvance(grid()->Cells(col, row)))
          << col << "/" << row;
  // The right edge of the Status column must lie inside the viewport, so fitting the columns also
  // widens the window as far as needed.
  EXPECT_LE(grid()->columnViewportPosition(Col::colStatus) + grid()->columnWidth(Col::colStatus),
            grid()->viewport()->width());
}

// Typing the identifiers of A and C in lower case must still mark them, because the mask field
// keeps upper case.
TEST_F(Tester, MaskMarksTheRulesOfItsIdentifiers) {
  open(threeRules());
  // The identifiers are read from the grid rather than built, so the test follows whatever
  // GetFilterID produces.
  const std::string a = cell(Col::colID, 1);
  const std::string c = cell(Col::colID, 3);
  auto* mask = child<QLineEdit>(form.get(), "edfilmask");
  QTest::keyClicks(mask, QString::fromStdString(a + " " + c).toLower());
  EXPECT_EQ(form->FilterMask(), a + " " + c) << "typed in upper case";
  for (int row = 1; row <= 3; ++row) {
    const bool marked = row != 2;
    // Marks colour the group and name cells red; B, whose identifier is not typed, stays clWindow.
    for (int col : {Col::colGroup, Col::colName})
      EXPECT_EQ(form->CellColor(col, row, false),
                marked ? TFExpressionTester::kMarkedColor : clWindow)
          << row << "/" << col;
    // The ID cell itself is never painted in the mark colour.
    EXPECT_NE(form->CellColor(Col::colID, row, false), TFExpressionTester::kMarkedColor);
  }
}

// Each case gives the start row, the button, the expected order and the row selected afterwards;
// the last four push a rule past an end of the list and expect nothing to change.
TEST_F(Tester, MovesKeepTheListInRange) {
  const struct {
    int row;
    const char* button;
    std::vector<std::string> order;
    int selected;
  } cases[] = {
      {2, "bmoveup", {"B", "A", "C"}, 1},    {2, "bmovedown", {"A", "C", "B"}, 3},
      {3, "bmovefirst", {"C", "A", "B"}, 1}, {1, "bmovelast", {"B", "C", "A"}, 3},
      {3, "bmovedown", {"A", "B", "C"}, 3},  {3, "bmovelast", {"A", "B", "C"}, 3},
      {1, "bmoveup", {"A", "B", "C"}, 1},    {1, "bmovefirst", {"A", "B", "C"}, 1},
  };
  // A fresh tester per case, so each move starts from A, B, C.
  for (const auto& c : cases) {
    open(threeRules());
    selectRow(c.row);
    click(c.button);
    EXPECT_EQ(names(), c.order) << c.button << " on row " << c.row;
    EXPECT_EQ(grid()->Row(), c.selected) << c.button << " on row " << c.row;
    // The selection follows the moved rule: the selected row shows the rule at index selected - 1.
    EXPECT_EQ(cell(Col::colName, c.selected), c.order[c.selected - 1]);
    form->reject();
  }
}

// An empty list still shows one blank row after the header, and that row must never count as a
// rule.
TEST_F(Tester, EmptyListsPlaceholderRowActsOnNothing) {
  open({});
  ASSERT_EQ(grid()->Rowcount(), 2) << "header and one empty row";
  // While the guard lives, any builder or question that appears is recorded and closed, so a
  // button acting on the placeholder would show up in guard.shown().
  test::UnexpectedModal guard;
  selectRow(1);
  EXPECT_EQ(form->SelectedRule(), -1);
  for (const char* b : {"bmovedown", "bmovelast", "bmoveup", "bmovefirst", "bdelete"}) click(b);
  doubleClickRow(1);
  EXPECT_EQ(form->Processor()->Filters.Count(), 0);
  EXPECT_EQ(grid()->Rowcount(), 2);
  EXPECT_TRUE(guard.shown().empty()) << "no builder and no question: " << guard.shown().front();
}

// The first deletion is refused with "bno" and the rule stays; the second is confirmed with
// "byes".
TEST_F(Tester, DeleteAsksAndLeavesAnEmptyRowAtTheEnd) {
  std::vector<std::unique_ptr<TFilter>> list;
  list.push_back(makeRule("subject", "cheap"));
  open(std::move(list));
  selectRow(1);
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(child<QPushButton>(w, "bno"), Qt::LeftButton); });
  click("bdelete");
  EXPECT_EQ(form->Processor()->Filters.Count(), 1);
  test::whenModal(
      [](QWidget* w) { QTest::mouseClick(child<QPushButton>(w, "byes"), Qt::LeftButton); });
  click("bdelete");
  EXPECT_EQ(form->Processor()->Filters.Count(), 0);
  // Deleting the last rule leaves the header and one blank row, not a bare header.
  EXPECT_EQ(grid()->Rowcount(), 2);
  EXPECT_EQ(cell(Col::colName, 1), "");
  // filter.dat still holds the deleted rule, because only OK writes the file.
  EXPECT_NE(world.readRules()->Count(), 0) << "nothing is saved before OK";
}

// Double-clicking row 2 opens the builder on rule B; giving it the expression "cheap" turns its
// result into a hit, while A on row 1 stays negative.
TEST_F(Tester, EditReplacesTheRuleAndChecksAgain) {
  open(threeRules());
  test::whenModal([](QWidget* w) {
    EXPECT_EQ(child<QLineEdit>(w, "edname")->text(), "B");
    child<QLineEdit>(w, "edrule")->setText("cheap");
    QTest::mouseClick(child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  doubleClickRow(2);
  EXPECT_EQ(form->Processor()->Filters[1]->Expression, "cheap");
  EXPECT_EQ(cell(Col::colResult, 2), "SPAM");
  EXPECT_EQ(cell(Col::colResult, 1), "false");
}

// Adding with C selected opens the builder filled from C; the new rule is appended as the fourth
// rule and already shows a hit before anything is saved.
TEST_F(Tester, AddedRuleIsSavedAndTheWorkersEngineUsesIt) {
  open(threeRules());
  selectRow(3);
  test::whenModal([](QWidget* w) {
    EXPECT_EQ(child<QLineEdit>(w, "edname")->text(), "C") << "the selected rule as template";
    child<QLineEdit>(w, "edname")->setText("Pills");
    child<QLineEdit>(w, "edheaderitem")->setText("Body");
    child<QLineEdit>(w, "edrule")->setText("pills");
    QTest::mouseClick(child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  click("baddfilter");
  ASSERT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "Pills"}));
  EXPECT_EQ(cell(Col::colResult, 4), "SPAM");
  // OK writes filter.dat, which a separate processor then loads from disk as the worker would.
  click("bok");
  EXPECT_EQ(form->result(), mrOk);
  // The worker's engine: filter.dat as the worker loads it, run over the message.
  TOutlookFilterProcessor worker(world.filterDat(), world.mail, false, false, true);
  ASSERT_EQ(worker.Filters.Count(), 4);
  EXPECT_TRUE(worker.Execute(false).contains(F::HitIsSpam));
  // HitFilterIDs holds a leading space and then each hit's identifier; only the added rule
  // matches, so exactly its identifier follows.
  EXPECT_EQ(worker.HitFilterIDs, " " + worker.Filters[3]->GetFilterID());
}

// The writer is pointed at a path that cannot be created, so the first OK fails while the dialog's
// own file stays untouched.
TEST_F(Tester, FailedSaveKeepsTheDialogOpenWithTheError) {
  open(threeRules());
  const std::string before = test::readFile(world.filterDat());
  // A target no one can write, not even root: its folder is a file.
  test::TempDir dir;
  test::writeFile(dir.file("notafolder"), "x");
  const std::string blocked = dir.file("notafolder") + "/filter.dat";
  // The replaced writer ignores the file name it is given and saves to the blocked path.
  form->Writer = [&blocked](TFilterlist& list, const std::string&) {
    return list.savetofile(blocked);
  };
  selectRow(1);
  click("bmovelast");
  std::string message;
  test::whenModal([&message](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    message = box->text().toStdString();
    box->button(QMessageBox::Ok)->click();
  });
  // The error box is answered with its OK button by the handler registered just above.
  click("bok");
  EXPECT_NE(message.find("could not be saved"), std::string::npos) << message;
  // The message names the dialog's file name (the real filter.dat), not the blocked path that the
  // writer tried.
  EXPECT_NE(message.find(world.filterDat()), std::string::npos) << message;
  EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
  EXPECT_NE(form->result(), mrOk);
  EXPECT_EQ(test::readFile(world.filterDat()), before);
  // The move made before the failed save is kept, so a second OK saves the same order.
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "A"})) << "the edits are kept";

  // With no writer set, OK falls back to saving filter.dat itself, and the dialog then closes with
  // mrOk.
  form->Writer = nullptr;  // filter.dat itself
  click("bok");
  EXPECT_EQ(form->result(), mrOk);
  const auto saved = world.readRules();
  ASSERT_EQ(saved->Count(), 3);
  EXPECT_EQ((*saved)[2]->FilterName, "A");
}

// The whole road: a rule built in the quick filter's builder on the message, saved,
// loaded by the worker's engine, and shown as a hit in the tester.
TEST(FilterWindows, RuleFromTheBuilderHitsInTheEngineAndTheTester) {
  // The world starts with one unrelated rule, so the new rule lands second in the list and on grid
  // row 2.
  test::FilterWorld world;
  {
    std::vector<std::unique_ptr<TFilter>> list;
    list.push_back(named(makeRule("subject", "unrelated"), "Old", "Old rule"));
    world.writeRules(std::move(list));
  }
  std::unique_ptr<TFilterlist> rulesOnDisk = world.readRules();
  std::string preview;
  test::whenModal([&preview](QWidget* w) {
    auto* builder = qobject_cast<TOLExpressiondesigner*>(w);
    ASSERT_NE(builder, nullptr);
    child<QLineEdit>(w, "edname")->setText("Cheap pills");
    child<QComboBox>(w, "edgroupname")->setEditText("Spam");
    // The head items sit in submenus of the menu's actions; triggering the one labelled "subject"
    // picks that header for the rule.
    for (QAction* group : builder->HeadItemMenu()->actions())
      if (group->menu())
        for (QAction* e : group->menu()->actions())
          if (e->text() == "subject") e->trigger();
    QTest::mouseClick(child<QAbstractButton>(w, "cbisregexp"), Qt::LeftButton);
    // With the regular-expression box clicked, "cheap\s+pills" matches the subject "Buy cheap
    // pills now".
    child<QLineEdit>(w, "edrule")->setText("cheap\\s+pills");
    preview = builder->ResultText();
    QTest::mouseClick(child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  std::unique_ptr<TFilter> rule;
  // An expiry 30 days ahead keeps the rule unexpired for the worker, which loads only unexpired
  // active rules.
  const std::string expiry = ShortDateText(IncDay(Now(), 30));
  ASSERT_EQ(RunFilterBuilder(0, world.mail, *rulesOnDisk, expiry, rule), mrOk);
  ASSERT_TRUE(rule);
  EXPECT_EQ(preview, " Hit Spam") << "the builder's preview on the message";
  EXPECT_EQ(rule->HeadItem, "subject");
  EXPECT_EQ(ShortDateText(rule->Expiration), expiry);

  // Saved as the quick filter saves it.
  const std::string id = rule->GetFilterID();
  rulesOnDisk->Add(std::move(rule));
  ASSERT_TRUE(rulesOnDisk->savetofile(world.filterDat()));

  // The worker's engine reloads filter.dat: only unexpired active rules, then the run.
  TOutlookFilterProcessor worker(world.filterDat(), world.mail, false, false, true);
  EXPECT_TRUE(worker.Execute(false).contains(F::HitIsSpam));
  EXPECT_EQ(worker.HitFilterIDs, " " + id);

  // The tester on the message shows the rule's hit.
  std::string result, status;
  // The modal tester fills its cells only after it appears, so the handler polls for up to 20
  // seconds before it reads row 2.
  test::whenModal([&](QWidget* w) {
    auto* grid = child<TStringAlignGrid>(w, "sgresults");
    EXPECT_TRUE(
        QTest::qWaitFor([grid] { return !grid->Cells(Col::colResult, 2).isEmpty(); }, 20000));
    EXPECT_EQ(grid->Cells(Col::colID, 2).toStdString(), id);
    result = grid->Cells(Col::colResult, 2).toStdString();
    status = grid->Cells(Col::colStatus, 2).toStdString();
    QTest::mouseClick(child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  EXPECT_EQ(RunFilterTester(0, world.mail, id), mrOk);
  EXPECT_EQ(result, "SPAM");
  // rfind at position 0 tests that the status starts with "Hit SP "; further codes may follow.
  EXPECT_EQ(status.rfind("Hit SP ", 0), 0u) << status;
}

// A screenshot of the tester showing a hit with Stopp, a negative score, a broken expression, an
// inactive rule and a plain rule.
VEL_SCREENSHOT(dialogs_filtertester) {
  auto* holder = new test::FilterWorldHolder;
  std::vector<std::unique_ptr<TFilter>> list;
  list.push_back(named(makeRule("subject", "cheap", {F::HitIsSpam, F::Stopp}), "Spam", "Pills"));
  auto score = named(makeRule("Body", "friend", {F::HitIsScore}), "Scores", "Friendly words");
  score->Score = -10;
  list.push_back(std::move(score));
  list.push_back(
      named(makeRule("subject", "a(", {F::HitIsSpam}, TMatchMode::Equal, true), "Spam", "Broken"));
  auto inactive =
      named(makeRule("FromAddr", "pills.example", {F::MarkWhite}), "Friends", "Pharmacy");
  inactive->Active = false;
  list.push_back(std::move(inactive));
  list.push_back(named(makeRule("subject", "invoice"), "Spam", "Invoices"));
  holder->world.writeRules(std::move(list));
  auto form = CreateForm<TFOLExpressionTester>(0);
  // Parenting the holder to the form keeps the world, and with it the message and filter.dat,
  // alive as long as the window.
  holder->setParent(form.get());
  form->Item = holder->world.mail;
  form->show();
  form->CheckAgain();
  // The mask holds the first rule's identifier, so the screenshot shows one marked row.
  form->SetFilterMask(form->Processor()->Filters[0]->GetFilterID());
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace
}  // namespace vel
