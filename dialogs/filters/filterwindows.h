// The entry points of the filter windows for their callers: the add-in's "Check Filters" and
// "Add Quickfilter" commands and the settings dialog's filter page (through the services the
// add-in's dialogs give it). Each creates its window, runs it modally and frees it.
// GUI thread only (a QApplication must exist).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mailhost {
class MailItem;
}

namespace vel {

class TFilter;
class TFilterlist;

// "Check Filters": the filter tester on Mail over the owner window; FilterMask (when not
// empty) goes into its mask field. mrOk only after filter.dat was saved: the caller then asks
// the worker to reload its configuration.
int RunFilterTester(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                    const std::string& FilterMask);

// "Add Quickfilter": the filter builder for a new rule (cleared, the groups of Rules, Mail for
// the preview, Expiration in the expiry field). On mrOk Rule is the new rule; the caller
// appends it, saves filter.dat and, when that worked, asks the worker to reload.
int RunFilterBuilder(std::uintptr_t Owner, const std::shared_ptr<mailhost::MailItem>& Mail,
                     const TFilterlist& Rules, const std::string& Expiration,
                     std::unique_ptr<TFilter>& Rule);

// The settings dialog's filter builder: Rule edited with Preview's head items and preview
// (the edited copy; null when cancelled), and a new rule in the edition-neutral builder with
// its group preset (null when cancelled). Groups: the group names of the rule list.
std::unique_ptr<TFilter> EditRuleInBuilder(const TFilter& Rule,
                                           const std::vector<std::string>& Groups,
                                           const std::shared_ptr<mailhost::MailItem>& Preview);
std::unique_ptr<TFilter> NewRuleInBuilder(const std::string& Group,
                                          const std::vector<std::string>& Groups);

}  // namespace vel
