/*
 * Makes the host process's ANSI code page the add-in's 8-bit one; a page SetAnsiCodePage rejects
 * is only logged, naming the page that stays.
 */
#include "addin/hostcodepage.h"

#include <string>

#include "core/base/ansicodepage.h"
#include "core/base/loggingTS.h"
#include "mailhost/api/codepage.h"

namespace vel {

void TakeHostCodePage() {
  const unsigned int codePage = mailhost::GetACP();
  if (!SetAnsiCodePage(static_cast<int>(codePage)))
    Log("TakeHostCodePage: unknown code page " + std::to_string(codePage) + ", " +
        std::to_string(GetAnsiCodePage()) + " stays");
}

}  // namespace vel
