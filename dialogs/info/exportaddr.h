// ExportAddrToFile: the e-mail addresses of every message (its sender) and every contact (its
// e-mail fields holding "@") of a set of folders, sorted without regard to case, each once,
// into an address file (one per line, CR LF) or onto the host's clipboard. The settings
// dialog makes additional white and black list files with it.
// GUI thread (the clipboard); the folders are read through the host's object model.
#pragma once

#include <string>
#include <vector>

namespace mailhost {
class Application;
}

namespace vel {

// Target prefix for the clipboard; what follows it separates the addresses (CR LF when empty).
constexpr const char* kClipboardTarget = ":clipbrd:";

// Folder i is EntryIDs[i] in the store StoreIDs[i]. Items that can't be read are skipped.
// Nothing is written (and the clipboard is left alone) when no address was found. True when
// the addresses were written or put on the clipboard; failures are logged.
bool ExportAddrToFile(mailhost::Application& App, const std::string& Target,
                      const std::vector<std::string>& EntryIDs,
                      const std::vector<std::string>& StoreIDs);

}  // namespace vel
