/*
 * Tests the tree against small INI catalogues and against the shipped blocklist catalogue. The
 * small cases pin the group order, suffix matching, the IP4 type test and ticking by zone; the
 * shipped cases check each entry's form, the default lists, the group layout, that every list is
 * placed and the defaults tick themselves, and that the worker's resolver gets a zone per list.
 */
#include "dialogs/settings/dnsbltree.h"

// Before any Qt header: the script executor it brings has a member named like a Qt keyword.
#include "pipeline/workerengines.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/base/ansitext.h"
#include "core/base/inifiles.h"
#include "dialogs/settings/settingspagetestutil.h"
#include "dialogs/settings/settingsstore.h"

namespace vel {
namespace {

// Parses CRLF INI text through TMemIniFile into a catalogue.
TDnsblCatalogue catalogue(const std::string& text) {
  TMemIniFile ini;
  ini.SetText(text);
  return ReadDnsblCatalogue(ini);
}

TDnsblCatalogue shipped() {
  return ReadDnsblCatalogue(TMemIniFile(test::sourceDataFile(kDnsblIni)));
}

std::vector<std::string> sections(const std::vector<const TDnsblEntry*>& entries) {
  std::vector<std::string> names;
  for (const TDnsblEntry* e : entries) names.push_back(e->Section);
  return names;
}

// "root/group: a b" per group, for the shape of a tree.
std::vector<std::string> shape(const std::array<TDnsblTreeRoot, 2>& tree) {
  std::vector<std::string> out;
  for (const auto& root : tree)
    for (const auto& group : root.Groups) {
      std::string line = root.Caption + "/" + group.Caption + ":";
      for (const TDnsblEntry* e : group.Lists) line += " " + e->Section;
      out.push_back(line);
    }
  return out;
}

TEST(DnsblTree, GroupsInReverseOrderListsInCatalogueOrder) {
  // Read backwards, the groupings give other.net (the ip4 key in any case), then uri.example, then
  // example.org; the other.net line is the caption, not a group.
  const auto c = catalogue(
      "[control:groupings]\r\nIP4=example.org\r\nURL=uri.example\r\nip4=other.net\r\n"
      "other.net=Other lists\r\n"
      "[a]\r\ntype=IP4\r\nzone=a.example.org\r\n[free]\r\ntype=IP4\r\nzone=bl.free.example\r\n"
      "[bad]\r\ntype=IP4\r\nzone=badexample.org\r\n[o]\r\ntype=IP4\r\nzone=X.OTHER.NET\r\n"
      "[u]\r\ntype=URL\r\nzone=multi.uri.example\r\n[lower]\r\ntype=ip4\r\nzone=l.example.org\r\n"
      "[odd]\r\ntype=RHSBL\r\nzone=odd.example\r\n[none]\r\ntype=IP4\r\n");
  // free and none end in no group's text, so they stay common; RHSBL isn't IP4, so odd goes under
  // URL; X.OTHER.NET matches other.net in lower case.
  EXPECT_EQ(shape(BuildDnsblTree(c)),
            (std::vector<std::string>{
                "IP4-DNSBLs/Common DNSBLs: free none",
                "IP4-DNSBLs/Other lists: o",
                // A zone that merely ends with the group's text joins it too.
                "IP4-DNSBLs/example.org: a bad lower",
                "URL-DNSBLs/Common DNSBLs: odd",
                "URL-DNSBLs/uri.example: u",
            }));
}

TEST(DnsblTree, TypeIsTheWorkersTest) {
  const struct {
    const char* type;
    bool ip4;
  } cases[] = {{"IP4", true}, {"ip4", true},   {"Ip4", true}, {"URL", false},
               {"", false},   {"IPv4", false}, {"IP4 ", true}};
  // IP4 with a trailing blank counts, as the type is trimmed; IPv4 doesn't.
  for (const auto& c : cases) {
    TDnsblEntry e;
    e.Type = c.type;
    EXPECT_EQ(IsIp4Dnsbl(e), c.ip4) << "'" << c.type << "'";
  }
}

TEST(DnsblTree, TicksByZone) {
  const auto c = catalogue(
      "[control:defaults]\r\n1=b\r\n"
      "[a]\r\ntype=IP4\r\nzone=same.example\r\n[b]\r\ntype=IP4\r\nzone=same.example\r\n"
      "[c]\r\ntype=URL\r\nzone=c.example\r\n[nozone]\r\ntype=IP4\r\n"
      "[emptyzone]\r\ntype=IP4\r\nzone=\r\n[alsonozone]\r\ntype=URL\r\n");
  const auto tree = BuildDnsblTree(c);
  const struct {
    std::vector<std::string> active;
    std::vector<std::string> ticked;
  } cases[] = {
      // Two lists with one zone: the first in tree order stands for both.
      {{"b"}, {"a"}},
      {{"a", "b"}, {"a"}},
      {{"C", "a"}, {"c", "a"}},
      // A list without a zone, or one the catalogue lacks, ticks nothing (not another list
      // that lacks a zone too).
      {{"nozone"}, {}},
      {{"emptyzone", "alsonozone"}, {}},
      {{"gone"}, {}},
  };
  // C ticks c, so section names are found in any case.
  for (const auto& t : cases) {
    SCOPED_TRACE(JoinStrings(t.active, ","));
    EXPECT_EQ(sections(DnsblTicks(tree, c, t.active)), t.ticked);
  }
}

// ---- the shipped catalogue

TEST(ShippedDnsbls, EveryListIsComplete) {
  const TDnsblCatalogue c = shipped();
  ASSERT_GE(c.Lists.size(), 20u);
  // Zones are lower-case dotted names with a top label of two letters or more; Type must be
  // exactly IP4 or URL, in upper case.
  const std::regex zone("^([a-z0-9-]+\\.)+[a-z]{2,}$");
  const std::regex web("^https?://[^\\s]+$");
  std::set<std::string> zones;
  for (const TDnsblEntry& e : c.Lists) {
    SCOPED_TRACE(e.Section);
    EXPECT_TRUE(e.Type == "IP4" || e.Type == "URL") << e.Type;
    EXPECT_TRUE(std::regex_match(e.Zone, zone)) << e.Zone;
    // insert reports false for a zone already seen.
    EXPECT_TRUE(zones.insert(e.Zone).second) << "zone twice: " << e.Zone;
    EXPECT_FALSE(e.Name.empty());
    EXPECT_TRUE(std::regex_match(e.Web, web)) << e.Web;
    // Section names carry no blank, = or bracket, since they are INI section names.
    EXPECT_EQ(e.Section.find_first_of(" =[]"), std::string::npos);
  }
}

TEST(ShippedDnsbls, DefaultsAreFreeIp4Lists) {
  const TDnsblCatalogue c = shipped();
  // The defaults, in this order, must be known IP4 lists.
  EXPECT_EQ(c.Defaults, (std::vector<std::string>{"spamcop", "psbl", "nixspam"}));
  for (const std::string& name : c.Defaults) {
    const TDnsblEntry* e = c.Find(name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_TRUE(IsIp4Dnsbl(*e)) << name;
    // Lists that answer refused queries with an address of their own are no default.
    for (const char* refusing : {"spamhaus.org", "surbl.org", "uribl.com"})
      EXPECT_EQ(e->Zone.find(refusing), std::string::npos) << name;
  }
}

TEST(ShippedDnsbls, TreeShape) {
  const TDnsblCatalogue c = shipped();
  const auto tree = BuildDnsblTree(c);
  std::vector<std::string> groups;
  for (const auto& root : tree)
    for (const auto& g : root.Groups) groups.push_back(root.Caption + "/" + g.Caption);
  // The groups in exact order: common first, then the Groupings of each kind as read backwards.
  EXPECT_EQ(groups,
            (std::vector<std::string>{
                "IP4-DNSBLs/Common DNSBLs", "IP4-DNSBLs/Spamhaus", "IP4-DNSBLs/UCEPROTECT",
                "IP4-DNSBLs/RATS", "IP4-DNSBLs/Spam Eating Monkey", "URL-DNSBLs/Common DNSBLs",
                "URL-DNSBLs/Spamhaus", "URL-DNSBLs/URIBL", "URL-DNSBLs/Spam Eating Monkey"}));
  for (const auto& root : tree)
    for (const auto& g : root.Groups) {
      SCOPED_TRACE(root.Caption + "/" + g.Caption);
      EXPECT_FALSE(g.Lists.empty());
      for (const TDnsblEntry* e : g.Lists) {
        EXPECT_EQ(IsIp4Dnsbl(*e), root.Caption == "IP4-DNSBLs") << e->Section;
        if (!g.Group.empty()) {
          // Each entry under a named group has a zone ending with that group's text.
          EXPECT_TRUE(AnsiEndsText(g.Group, e->Zone)) << e->Section;
        }
      }
    }
  // Every list lands in exactly one group.
  EXPECT_EQ(DnsblTreeOrder(tree).size(), c.Lists.size());
  // Defaults tick themselves, so no default shares its zone with a list earlier in tree order.
  EXPECT_EQ(sections(DnsblTicks(tree, c, c.Defaults)), c.Defaults);
}

TEST(ShippedDnsbls, TheWorkerQueriesEveryList) {
  TMemIniFile ini(test::sourceDataFile(kDnsblIni));
  const TDnsblCatalogue c = ReadDnsblCatalogue(ini);
  TWorkerConfig config;
  config.DnsblEnabled = true;
  for (const TDnsblEntry& e : c.Lists) config.ActiveDnsbls.push_back(e.Section);
  test::TempDir dir;
  bool urlZones = false;
  // With every list active the resolver is built, urlZones set true by the URL lists, and one zone
  // per list.
  auto resolver = BuildResolver(config, ini, dir.path(), urlZones);
  ASSERT_NE(resolver, nullptr);
  EXPECT_TRUE(urlZones);
  EXPECT_EQ(resolver->Zones().size(), c.Lists.size());
}

}  // namespace
}  // namespace vel
