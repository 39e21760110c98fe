/*
 * Table-driven checks of ParseMessageKey and MakeMessageKey. A key is read as optional leading
 * marker characters, then an entry id, then a store id after the first "//". The cases fix which
 * marker becomes Mode, when KeepDeleted is set, and how empty or partial keys split.
 */
#include "pipeline/messagekey.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

TEST(MessageKey, ParsesMarkersEntryAndStore) {
  struct Case {
    const char* name;
    std::string key;
    char mode;
    bool keepDeleted;
    const char* entry;
    const char* store;
  };
  // The keep-deleted marker as a one-character string, so cases can place it before or after a
  // mode marker and show that both orders parse the same.
  const std::string b0(1, kMarkerKeepDeleted);
  const Case cases[] = {
      {"new message", "00AB//CD01", 0, false, "00AB", "CD01"},
      {"user re-check", "!" + b0 + "00AB//CD01", '!', true, "00AB", "CD01"},
      {"consider as spam", "+" + b0 + "00AB//CD01", '+', true, "00AB", "CD01"},
      {"dnsbl requeue, entry only", "[00AB", '[', false, "00AB", ""},
      {"0xB0 first, mode after it", b0 + "+00AB//S", '+', true, "00AB", "S"},
      {"only the first mode counts", "+!00AB", '+', false, "00AB", ""},
      {"unknown marker is a mode without meaning", "#00AB", '#', false, "00AB", ""},
      {"lower case letters are markers", "ab00//S", 'a', false, "00", "S"},
      {"second separator stays in the store", "A//B//C", 0, false, "A", "B//C"},
      {"empty key", "", 0, false, "", ""},
      {"markers only", "+!", '+', false, "", ""},
      {"empty store after separator", "A//", 0, false, "A", ""},
  };
  // Each row's name is streamed into every expectation, so a failure names the case that broke.
  for (const Case& c : cases) {
    TMessageKey k = ParseMessageKey(c.key);
    EXPECT_EQ(k.Mode, c.mode) << c.name;
    EXPECT_EQ(k.KeepDeleted, c.keepDeleted) << c.name;
    EXPECT_EQ(k.EntryID, c.entry) << c.name;
    EXPECT_EQ(k.StoreID, c.store) << c.name;
  }
}

TEST(MessageKey, MakeAndParseRoundTrip) {
  // A mode marker then the keep-deleted marker. The round trip shows that Make joins markers,
  // entry, "//" and store, and that an empty store also drops the separator.
  const std::string markers = std::string("!") + kMarkerKeepDeleted;
  const std::string key = MakeMessageKey(markers, "00EF", "99AA");
  EXPECT_EQ(key, markers + "00EF//99AA");
  TMessageKey k = ParseMessageKey(key);
  EXPECT_EQ(k.Mode, '!');
  EXPECT_TRUE(k.KeepDeleted);
  EXPECT_EQ(MakeMessageKey("[", "00EF", ""), "[00EF");
}

}  // namespace
}  // namespace vel
