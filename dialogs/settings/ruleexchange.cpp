/*
 * Moves filter rules between a TFilterlist and files. Import and export pick the reader or writer
 * by form, the merge folds a record file into a list by expression, and the sweep deletes expired
 * rules.
 */
#include "dialogs/settings/ruleexchange.h"

#include <filesystem>
#include <fstream>

#include "core/base/loggingTS.h"

namespace vel {

namespace {

constexpr double kNeverExpires = 1.0;

bool startsAsText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char head[2] = {};
  // A file that cannot be opened, or has fewer than two bytes, is not taken as text, and Form
  // decides.
  return in.read(head, 2) && head[0] == '#' && head[1] == ' ';
}

}  // namespace

void ImportRules(TFilterlist& List, const std::string& FileName, int Form, int32_t Mode) {
  try {
    if (startsAsText(FileName)) Form = rfText;
    switch (Form) {
      case rfRecord:
        List.loadfromfile(FileName, true, true, Mode);
        break;
      case rfIni:
        List.LoadFromIniFile(FileName, true, true, Mode);
        break;
      default:
        List.ImportFromFile(FileName, Mode);
        break;
    }
  } catch (const std::exception&) {
    // The failure is only logged, and the caller gets no result to check.
    Log("TFormSettings.bimportregexprClick Exception Import");
  }
}

bool ExportRules(TFilterlist& List, const std::string& FileName, int Form) {
  try {
    switch (Form) {
      case rfRecord:
        // A false return is turned into an exception, so it reaches the same logged false result
        // as a thrown error.
        if (!List.savetofile(FileName)) throw std::runtime_error("save");
        break;
      case rfIni:
        List.SaveToIniFile(FileName);
        break;
      default:
        List.ExportToFile(FileName);
        break;
    }
    return true;
  } catch (const std::exception&) {
    Log("TFormSettings.bexportregexprClick Exception");
    return false;
  }
}

void MergeDefaultRules(TFilterlist& List, const std::string& FileName, int32_t Mode) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return;
  TFilterlist incoming;
  incoming.loadfromfile(FileName, true, true, kMergeAppendAll);
  for (int i = 0; i < incoming.Count(); ++i) {
    const TFilter& rule = *incoming[i];
    const int found = List.IndexOfExpression(rule.Expression);
    if (found >= 0) {
      // With any other mode, an existing rule with that expression is left as it is.
      if (Mode == kMergeReplace) List.Replace(found, rule.Clone());
    } else {
      List.Add(rule.Clone());
    }
  }
}

int RemoveExpiredRules(TFilterlist& List, double Now) {
  int removed = 0;
  // Walks from the end, so Delete(i) does not shift rules not yet visited. An expiry of 1.0 or
  // less never matches, and one equal to Now does.
  for (int i = List.Count() - 1; i >= 0; --i) {
    const double expiry = List[i]->Expiration;
    if (expiry > kNeverExpires && expiry <= Now) {
      List.Delete(i);
      ++removed;
    }
  }
  return removed;
}

}  // namespace vel
