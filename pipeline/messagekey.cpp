/*
 * Splits a message key into markers, EntryID and StoreID, and builds one back from them. Every
 * leading byte outside 0-9 and A-Z is a marker, and MakeMessageKey adds the separator only when a
 * StoreID is given.
 */
#include "pipeline/messagekey.h"

namespace vel {

namespace {
bool isIdChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
}  // namespace

TMessageKey ParseMessageKey(std::string_view Key) {
  TMessageKey k;
  size_t i = 0;
  // Only the first marker other than 0xB0 becomes Mode. For example, "!+ABC//DEF" gives Mode '!',
  // EntryID "ABC" and StoreID "DEF".
  for (; i < Key.size() && !isIdChar(Key[i]); ++i) {
    if (Key[i] == kMarkerKeepDeleted)
      k.KeepDeleted = true;
    else if (k.Mode == 0)
      k.Mode = Key[i];
  }
  std::string_view rest = Key.substr(i);
  // Splits at the first "//". Without one, the whole rest is the EntryID and the StoreID stays
  // empty.
  const size_t sep = rest.find(kKeyStoreSeparator);
  if (sep == std::string_view::npos) {
    k.EntryID = std::string(rest);
  } else {
    k.EntryID = std::string(rest.substr(0, sep));
    k.StoreID = std::string(rest.substr(sep + kKeyStoreSeparator.size()));
  }
  return k;
}

std::string MakeMessageKey(std::string_view Markers, std::string_view EntryID,
                           std::string_view StoreID) {
  std::string key(Markers);
  key += EntryID;
  if (!StoreID.empty()) {
    key += kKeyStoreSeparator;
    key += StoreID;
  }
  return key;
}

}  // namespace vel
