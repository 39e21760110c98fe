/*
 * Converts one rule to clipboard text through an in-memory INI file and back; pasting checks the
 * size and a leading section header before parsing, then loads the first section ReadSections
 * returns.
 */
#include "core/engines/filterclipboard.h"

#include <exception>

#include "core/base/ansitext.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/engines/filter.h"

namespace vel {

std::string FilterToClipboardText(const TFilter& Rule) {
  TMemIniFile ini;
  Rule.SaveToIni(ini, kClipboardSection);
  return ini.GetText();
}

std::unique_ptr<TFilter> FilterFromClipboardText(std::string_view Text) {
  if (Text.size() > kMaxClipboardText) return nullptr;
  const std::vector<std::string> lines = SplitLines(Text);
  size_t first = 0;
  while (first < lines.size() && Trim(lines[first]).empty()) ++first;
  // Blank leading lines are skipped, but a header indented by blanks is rejected.
  if (first == lines.size() || lines[first].empty() || lines[first][0] != '[') return nullptr;
  TMemIniFile ini;
  ini.SetText(JoinStrings(std::vector<std::string>(lines.begin() + first, lines.end()), "\r\n"));
  const std::vector<std::string> sections = ini.ReadSections();
  if (sections.empty()) return nullptr;
  auto rule = std::make_unique<TFilter>();
  try {
    rule->LoadFromIni(ini, sections.front());
  } catch (const std::exception& e) {
    // A rule that fails to load is logged and discarded.
    Log(std::string("Filter paste: the rule can't be read: ") + e.what());
    return nullptr;
  }
  return rule;
}

}  // namespace vel
