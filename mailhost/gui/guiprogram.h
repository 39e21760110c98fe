// The `gui` verb of the mailhost program:
//   mailhost [--profile DIR] gui [MAIL...]
// opens the main window on the profile with the registered add-ins loaded, for a person at a
// display, and delivers MAIL (message files, folders of them, Maildirs, mbox files) into the
// Inbox once the add-ins run. The host quits with File > Quit or when its last window closes.
#pragma once

#include "mailhost/app/hostprogram.h"

namespace mailhost {

HostVerb guiVerb();

}  // namespace mailhost
