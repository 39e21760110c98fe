/*
 * Default late binding for objects with no named members: HasMember answers false, and every
 * property or method access throws DISP_E_UNKNOWNNAME naming the member. Also holds the ASCII
 * case-insensitive name comparison.
 */
#include "mailhost/api/dispatch.h"

namespace mailhost {

Unknown::~Unknown() = default;
Dispatch::~Dispatch() = default;

bool Dispatch::HasMember(std::string_view) const {
  return false;
}

Variant Dispatch::GetProperty(std::string_view name) {
  throw HostError(DISP_E_UNKNOWNNAME, "unknown property " + std::string(name));
}

void Dispatch::PutProperty(std::string_view name, const Variant&) {
  throw HostError(DISP_E_UNKNOWNNAME, "unknown property " + std::string(name));
}

Variant Dispatch::CallMethod(std::string_view name, std::vector<Variant>&) {
  throw HostError(DISP_E_UNKNOWNNAME, "unknown method " + std::string(name));
}

// Only A-Z are folded, by adding 32, so other bytes must match exactly. "EntryID" and "entryid"
// compare equal, and names of different lengths never do.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace mailhost
