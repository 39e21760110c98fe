// The store as stable text: folders, items with their properties, recipients, attachments
// and user properties. Item order is the folder's order; EntryIDs only when asked for.
#pragma once

#include <ostream>
#include <string>

namespace mailhost {

class Host;

// path empty: every store. Returns false when the path names no folder.
bool dumpStore(Host& host, const std::string& path, std::ostream& out, bool withIds = false);

}  // namespace mailhost
