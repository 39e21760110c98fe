#include "core/engines/wbmaskindex.h"

#include <gtest/gtest.h>

#include <random>

namespace vel {
namespace {

struct MaskCase {
  const char* mask;
  const char* entry;
  bool match;
};

TEST(WBMaskIndexTest, MatchRules) {
  const std::string longRight(250, 'x');
  const MaskCase cases[] = {
      // plain entries compare whole
      {"a@b.com", "a@b.com", true},
      {"a@b.com", "xa@b.com", false},
      // the star alone matches everything, the empty text too
      {"*", "anything", true},
      {"*", "", true},
      // star, at sign and domain: that domain only
      {"*@example.com", "joe@example.com", true},
      {"*@example.com", "joe@example.com.evil", false},
      {"*@example.com", "joe@example.community", false},
      {"*@example.com", "@example.com", true},
      // word and trailing star
      {"news*", "newsletter@x.org", true},
      {"news*", "xnews@x.org", false},
      // one inner star: begins with left, ends with right, the parts may overlap
      {"joe*.com", "joe@x.com", true},
      {"joe*.com", "joe@x.org", false},
      {"ab*ba", "aba", true},
      {"ab*ba", "ab", false},
      // stars at both ends: the text from the second character on
      {"*spam*", "xspam@y", true},
      {"*spam*", "spam@y", false},
      {"*spam*", "spamspam@y", true},
      {"*spam*", "s", false},
      {"**", "anything", false},
      {"**", "", false},
      // a leading star with further stars inside: the rest is literal
      {"*a*b", "xxa*b", true},
      {"*a*b", "xxaqb", false},
      {"***", "x**", true},
      // inner star with further stars: right part literal
      {"a*b*c", "ab*c", true},
      {"a*b*c", "abxc", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WBMaskIndex::matches(c.mask, c.entry), c.match)
        << "mask '" << c.mask << "' entry '" << c.entry << "'";
  }
  // the right part of an inner-star mask is cut to 199 characters
  const std::string mask = "a*" + longRight;
  EXPECT_TRUE(WBMaskIndex::matches(mask, "a" + std::string(199, 'x')));
  EXPECT_FALSE(WBMaskIndex::matches(mask, "a" + std::string(198, 'x')));
}

TEST(WBMaskIndexTest, FirstMatchIsTheFirstInListOrder) {
  std::vector<std::string> list = {"zed@x.org", "*@x.org", "zed*", "*"};
  WBMaskIndex index;
  index.build(list);
  EXPECT_EQ(index.firstMatch("zed@x.org"), 0);
  EXPECT_EQ(index.firstMatch("amy@x.org"), 1);
  EXPECT_EQ(index.firstMatch("zed@y.org"), 2);
  EXPECT_EQ(index.firstMatch("other"), 3);
  index.build({});
  EXPECT_EQ(index.firstMatch("other"), -1);
}

// The index must give the same answer as walking the list entry by entry.
TEST(WBMaskIndexTest, AgreesWithLinearWalkOnRandomLists) {
  std::mt19937 rng(7);
  const std::string alphabet = "ab@.*";
  auto randomText = [&](size_t maxLen, bool stars) {
    std::uniform_int_distribution<size_t> lenDist(0, maxLen);
    std::uniform_int_distribution<size_t> chDist(0, alphabet.size() - (stars ? 1 : 2));
    std::string s(lenDist(rng), ' ');
    for (char& c : s) c = alphabet[chDist(rng)];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> list;
    for (int i = 0; i < 30; ++i) list.push_back(randomText(6, true));
    WBMaskIndex index;
    index.build(list);
    for (int q = 0; q < 50; ++q) {
      const std::string e = randomText(8, false);
      long expected = -1;
      for (size_t i = 0; i < list.size(); ++i) {
        if (WBMaskIndex::matches(list[i], e)) {
          expected = static_cast<long>(i);
          break;
        }
      }
      ASSERT_EQ(index.firstMatch(e), expected) << "entry '" << e << "'";
    }
  }
}

}  // namespace
}  // namespace vel
