// The shape of the blocklist tree of the settings (and of the blocklist check): two roots,
// "IP4-DNSBLs" and "URL-DNSBLs"; under each the group "Common DNSBLs" and the groups of
// [control:groupings] of that kind (the last line first); under each group the lists whose
// zone ends with the group's text, in catalogue order. A list is of the IP4 kind when its
// type is "IP4" in any letter case (as the worker reads it), of the URL kind otherwise.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "dialogs/settings/settingsdata.h"

namespace vel {

struct TDnsblTreeGroup {
  std::string Group;    // the zone suffix ("" for "Common DNSBLs")
  std::string Caption;  // the node's text
  std::vector<const TDnsblEntry*> Lists;
};

struct TDnsblTreeRoot {
  std::string Caption;
  std::vector<TDnsblTreeGroup> Groups;
};

constexpr const char* kDnsblCommonGroup = "Common DNSBLs";

// The tree of a catalogue; the entries point into Catalogue.Lists.
std::array<TDnsblTreeRoot, 2> BuildDnsblTree(const TDnsblCatalogue& Catalogue);

// True when the worker queries the list with IPv4 addresses.
bool IsIp4Dnsbl(const TDnsblEntry& Entry);

// The lists of the tree, in tree order.
std::vector<const TDnsblEntry*> DnsblTreeOrder(const std::array<TDnsblTreeRoot, 2>& Tree);

// The lists to tick for the active section names: for each name, the first list in tree order
// with the same zone as that section; nothing for a name without section or zone.
std::vector<const TDnsblEntry*> DnsblTicks(const std::array<TDnsblTreeRoot, 2>& Tree,
                                           const TDnsblCatalogue& Catalogue,
                                           const std::vector<std::string>& Active);

}  // namespace vel
