/*
 * Builds the two-root tree from a catalogue and derives from it the list order and the lists to
 * tick. Each root starts with the common group at index 0, then takes the Groupings lines of its
 * kind read backwards; every entry then goes to the first later group that ends its zone, else to
 * the common group. The tree points into Catalogue.Lists, so the catalogue must outlive it.
 */
#include "dialogs/settings/dnsbltree.h"

#include <algorithm>

#include "core/base/ansitext.h"

namespace vel {

namespace {

constexpr const char* kIp4Key = "IP4";
constexpr const char* kUrlKey = "URL";

std::string captionOf(const TDnsblCatalogue& c, const std::string& group) {
  // A Groupings line keyed by the group text itself, in any case, names it, as "other.net=Other
  // lists"; else the text is the caption.
  for (const auto& [key, value] : c.Groupings)
    if (AnsiSameText(key, group) && !value.empty()) return value;
  return group;
}

// The group of a zone: the first group (after "Common DNSBLs") whose text ends the zone.
TDnsblTreeGroup& groupOf(TDnsblTreeRoot& root, const std::string& zone) {
  // The "!" marks the end, so a match can only sit at the end: "a.example.org!" holds
  // "example.org!", and so does "badexample.org!".
  const std::string z = AnsiLowerCase(zone) + "!";
  for (size_t i = 1; i < root.Groups.size(); ++i) {
    const std::string g = AnsiLowerCase(root.Groups[i].Group) + "!";
    if (z.find(g) != std::string::npos) return root.Groups[i];
  }
  return root.Groups.front();
}

}  // namespace

bool IsIp4Dnsbl(const TDnsblEntry& Entry) {
  return AnsiUpperCase(Trim(Entry.Type)) == kIp4Key;
}

std::array<TDnsblTreeRoot, 2> BuildDnsblTree(const TDnsblCatalogue& Catalogue) {
  std::array<TDnsblTreeRoot, 2> tree{{{"IP4-DNSBLs", {}}, {"URL-DNSBLs", {}}}};
  for (auto& root : tree) root.Groups.push_back({"", kDnsblCommonGroup, {}});
  // The lines from the last to the first.
  for (auto it = Catalogue.Groupings.rbegin(); it != Catalogue.Groupings.rend(); ++it) {
    const std::string group = Trim(it->second);
    if (group.empty()) continue;
    TDnsblTreeRoot* root = nullptr;
    if (AnsiSameText(it->first, kIp4Key)) root = &tree[0];
    // Other keys, such as a caption line, join no root.
    if (AnsiSameText(it->first, kUrlKey)) root = &tree[1];
    if (root) root->Groups.push_back({group, captionOf(Catalogue, group), {}});
  }
  for (const TDnsblEntry& e : Catalogue.Lists) {
    TDnsblTreeRoot& root = IsIp4Dnsbl(e) ? tree[0] : tree[1];
    groupOf(root, e.Zone).Lists.push_back(&e);
  }
  return tree;
}

std::vector<const TDnsblEntry*> DnsblTreeOrder(const std::array<TDnsblTreeRoot, 2>& Tree) {
  std::vector<const TDnsblEntry*> order;
  for (const auto& root : Tree)
    for (const auto& group : root.Groups)
      order.insert(order.end(), group.Lists.begin(), group.Lists.end());
  return order;
}

std::vector<const TDnsblEntry*> DnsblTicks(const std::array<TDnsblTreeRoot, 2>& Tree,
                                           const TDnsblCatalogue& Catalogue,
                                           const std::vector<std::string>& Active) {
  const std::vector<const TDnsblEntry*> order = DnsblTreeOrder(Tree);
  std::vector<const TDnsblEntry*> ticks;
  for (const std::string& name : Active) {
    const TDnsblEntry* section = Catalogue.Find(name);
    // A name with no section or a blank zone ticks nothing, so zone-less lists never stand for
    // each other.
    if (!section || Trim(section->Zone).empty()) continue;
    auto it = std::find_if(order.begin(), order.end(),
                           [section](const TDnsblEntry* e) { return e->Zone == section->Zone; });
    if (it != order.end() && std::find(ticks.begin(), ticks.end(), *it) == ticks.end())
      ticks.push_back(*it);
  }
  return ticks;
}

}  // namespace vel
