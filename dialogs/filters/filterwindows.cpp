/*
 * Opens the filter tester and the filter builders as modal dialogs for their callers. Each
 * function creates its form, fills it in before ShowModal and, for the builders, takes the built
 * rule only when the dialog closed with mrOk.
 */
#include "dialogs/filters/filterwindows.h"

#include "controls/modalresult.h"
#include "core/engines/filter.h"
#include "core/engines/filterlist.h"
#include "dialogs/filters/expressiondesigner.h"
#include "dialogs/filters/olexpressiondesigner.h"
#include "dialogs/filters/olexpressiontester.h"

namespace vel {

// An empty mask leaves the mask field as the form set it up; the modal result is returned
// unchanged.
int RunFilterTester(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                    const std::string& FilterMask) {
  auto tester = CreateForm<TFOLExpressionTester>(Owner);
  if (!FilterMask.empty()) tester->SetFilterMask(FilterMask);
  tester->Item = Mail;
  return tester->ShowModal();
}

// Rule is assigned only on mrOk; on any other result it keeps what the caller passed in.
int RunFilterBuilder(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                     const TFilterlist& Rules, const std::string& Expiration,
                     std::unique_ptr<TFilter>& Rule) {
  auto builder = CreateForm<TOLExpressiondesigner>(Owner);
  builder->ClearForm();
  builder->SetGroupList(Rules);
  builder->Item = Mail;
  builder->SetExpirationText(Expiration);
  const int result = builder->ShowModal();
  if (result == mrOk && builder) Rule = builder->GetFilter();
  return result;
}

// Returns null when the builder is cancelled; otherwise a new rule, and the Rule passed in is left
// as it was.
std::unique_ptr<TFilter> EditRuleInBuilder(const TFilter& Rule,
                                           const std::vector<std::string>& Groups,
                                           const std::shared_ptr<mailhost::MailItem>& Preview) {
  auto builder = CreateForm<TOLExpressiondesigner>(0);
  builder->SetFilter(Rule);
  builder->Item = Preview;
  builder->SetGroupList(Groups);
  if (builder->ShowModal() != mrOk || !builder) return nullptr;
  return builder->GetFilter();
}

// Uses the base designer, without a preview message, starting empty with Group preselected; null
// when cancelled.
std::unique_ptr<TFilter> NewRuleInBuilder(const std::string& Group,
                                          const std::vector<std::string>& Groups) {
  auto builder = CreateForm<TBaseExpressionDesigner>(0);
  builder->ClearForm();
  builder->SetGroupList(Groups);
  builder->SetGroupName(Group);
  if (builder->ShowModal() != mrOk || !builder) return nullptr;
  return builder->GetFilter();
}

}  // namespace vel
