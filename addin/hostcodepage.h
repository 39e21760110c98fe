// The add-in's 8-bit code page is its host's: the platform hands an 8-bit add-in its text in
// the process's code page (GetACP), and the add-in's text helpers follow it.
#pragma once

namespace vel {

// Takes the host's code page (mailhost::GetACP) as the one of the add-in's 8-bit texts. A code
// page the add-in does not know is logged and the one before stays.
void TakeHostCodePage();

}  // namespace vel
