// The rule file operations of the filter page: import and export in the three stored forms,
// the merge of the shipped default rules, and the removal of expired rules. Errors are
// logged with the page's lines and never raised.
#pragma once

#include <string>

#include "core/engines/filterlist.h"

namespace vel {

// The forms of the file dialogs' filter list ("Expression Filter|*.dat|Expression
// Inifile|*.ini|Textfile|*.txt"), 1-based as the dialogs count them.
enum TRuleFileForm { rfRecord = 1, rfIni = 2, rfText = 3 };
inline constexpr const char* kRuleFileFilters =
    "Expression Filter|*.dat|Expression Inifile|*.ini|Textfile|*.txt";

// Reads FileName into List with the merge mode (kMergeReplace or kMergeAppendNew). A file
// whose first line begins with "# " is read in the text form whatever Form says.
void ImportRules(TFilterlist& List, const std::string& FileName, int Form, int32_t Mode);
// Writes List in the form; false (logged) when writing failed.
bool ExportRules(TFilterlist& List, const std::string& FileName, int Form);
// Merges the rules of a record file: with kMergeAppendNew a copy of every rule whose
// expression is not in List yet is appended; with kMergeReplace a rule with the same
// expression is replaced in place by a copy, and the others are appended. Nothing happens
// when the file does not exist.
void MergeDefaultRules(TFilterlist& List, const std::string& FileName, int32_t Mode);
// Removes every rule whose expiry date is set (greater than 1.0) and not later than Now.
// Returns the number removed.
int RemoveExpiredRules(TFilterlist& List, double Now);

}  // namespace vel
