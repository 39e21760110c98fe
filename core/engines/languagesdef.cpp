/*
 * Picks the languages.def path for the current ANSI code page: the plain name for the default
 * page, otherwise under a "cp<N>/" subfolder.
 */
#include "core/engines/languagesdef.h"

#include "core/base/ansicodepage.h"
#include "core/base/folders.h"

namespace vel {

std::string LanguagesDefName() {
  const int codePage = GetAnsiCodePage();
  if (codePage == kDefaultAnsiCodePage) return kLanguagesDef;
  return "cp" + std::to_string(codePage) + "/" + kLanguagesDef;
}

}  // namespace vel
