/*
 * Runs the filter tester over one message of the mail host. Its processor works on the FileName()
 * rule file with Item. Editing and adding go through a builder over this window that is given the
 * message and the list's groups. After OK the list is changed, the grid is refilled, the affected
 * row is selected and CheckAgain runs the rules again.
 */
#include "dialogs/filters/olexpressiontester.h"

#include "controls/StringAlignGrid.h"
#include "controls/modalresult.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "core/engines/filterprocessoroutlook.h"
#include "dialogs/filters/olexpressiondesigner.h"

namespace vel {

TFOLExpressionTester::TFOLExpressionTester(std::uintptr_t parentWindow)
    : TFExpressionTester(parentWindow) {}

TFOLExpressionTester::~TFOLExpressionTester() = default;

std::unique_ptr<TBaseFilterProcessor> TFOLExpressionTester::CreateProcessor() {
  return std::make_unique<TOutlookFilterProcessor>(FileName(), Item, true, true, false);
}

TFormPtr<TOLExpressiondesigner> TFOLExpressionTester::CreateBuilder() {
  return CreateForm<TOLExpressiondesigner>(static_cast<std::uintptr_t>(winId()));
}

void TFOLExpressionTester::EditRule(int Index) {
  TFilterlist& rules = Processor()->Filters;
  auto builder = CreateBuilder();
  // The builder works on a copy, so a cancelled edit leaves the rule in the list untouched.
  builder->SetFilter(*rules[Index]);
  builder->Item = Item;
  builder->SetGroupList(rules);
  // Cancel, or a builder that no longer exists, returns before the list is touched.
  if (builder->ShowModal() != mrOk || !builder) return;
  rules.Replace(Index, builder->GetFilter());
  // The builder is freed before the grid is refilled and checked again.
  builder.reset();
  FillGrid();
  // Grid rows are rule indices shifted by the fixed rows: rule 2 with one header row selects row
  // 3.
  SelectRow(Index + Grid()->FixedRows());
  CheckAgain();
}

void TFOLExpressionTester::AddRule() {
  if (!Processor()) return;
  TFilterlist& rules = Processor()->Filters;
  auto builder = CreateBuilder();
  const int selected = SelectedRule();
  // The selected rule serves as a template. With no selection the form starts empty.
  if (selected >= 0)
    builder->SetFilter(*rules[selected]);
  else
    builder->ClearForm();
  builder->Item = Item;
  builder->SetGroupList(rules);
  if (builder->ShowModal() != mrOk || !builder) return;
  rules.Add(builder->GetFilter());
  builder.reset();
  FillGrid();
  // Add appends, so the new rule is the last one and its row is Count()-1 plus the fixed rows.
  SelectRow(rules.Count() - 1 + Grid()->FixedRows());
  CheckAgain();
}

}  // namespace vel
