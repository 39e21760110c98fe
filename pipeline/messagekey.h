// Message keys: optional marker characters, the item's EntryID, and optionally "//" and the
// StoreID of its folder. EntryIDs and StoreIDs are upper-case hexadecimal, so every leading
// character that is neither a digit nor an upper-case letter is a marker.
#pragma once

#include <string>
#include <string_view>

namespace vel {

// Markers. The 0xB0 byte: check even when the IMAP store marks the message deleted.
constexpr char kMarkerKeepDeleted = '\xB0';
constexpr char kMarkerUserSpam = '+';  // the user declared the message spam
constexpr char kMarkerRecheck = '!';   // check again even if it was checked before
constexpr char kMarkerRequeued = '[';  // put back once by the DNS blocklist check
constexpr std::string_view kKeyStoreSeparator = "//";

// Longest key the worker keeps (EntryIDs and StoreIDs are a few hundred characters).
constexpr size_t kMaxMessageKeyLength = 4096;

struct TMessageKey {
  char Mode = 0;              // first marker that is not 0xB0, or 0
  bool KeepDeleted = false;   // a 0xB0 marker was present
  std::string EntryID;
  std::string StoreID;        // empty: look the item up without a store
};

TMessageKey ParseMessageKey(std::string_view Key);
// Markers + EntryID, and "//" + StoreID when StoreID is not empty.
std::string MakeMessageKey(std::string_view Markers, std::string_view EntryID,
                           std::string_view StoreID);

}  // namespace vel
