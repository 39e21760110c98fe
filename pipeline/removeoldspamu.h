// The old-spam clean-up: deletes spam that has lain in the spam folder tree longer than a
// number of days, removes emptied sub-folders of the spam folder and deletes stale stored
// copies of spam messages. Runs on the caller's thread (the worker after an idle release,
// or the settings dialog) and never reports a failure: each step logs its own.
#pragma once

#include <cstdint>

namespace mailhost {
class NameSpace;
}

namespace vel {

// Force false: at most once per calendar day and only while [usermain] autodelete is on.
// Days -1: the configured age ([usermain] autodeletevalue).
void RemoveOldSpam(mailhost::NameSpace& NameSpace, bool Force, int32_t Days);

}  // namespace vel
