/*
 * Checks SortedLines against a std::multiset with the same comparator, which also puts an equal
 * element after those already there, so comparing whole sequences checks the insertion order of
 * equal lines too.
 */
#include "core/engines/sortedlines.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/base/ansitext.h"

namespace vel {
namespace {

using Reference = std::multiset<std::string, AnsiLessText>;

std::vector<std::string> all(const SortedLines& lines) {
  return {lines.begin(), lines.end()};
}

// Enough lines, in an order that is neither sorted nor reversed, to split many runs; equal
// lines in differing case, to see that they keep the order they came in.
std::vector<std::string> mixedLines(size_t n) {
  std::vector<std::string> v;
  // Fixed seed 7, so every run sees the same lines.
  std::mt19937 random(7);
  for (size_t i = 0; i < n; ++i) {
    // Ids below n/3 make each id occur about three times among n lines.
    std::string l = "id" + std::to_string(random() % (n / 3)) + "@x.org|";
    if (i % 5 == 0) l = AnsiUpperCase(l);
    v.push_back(l + std::to_string(i));
    if (i % 7 == 0) v.push_back(AnsiUpperCase(v.back()));  // equal to the last without case
  }
  return v;
}

TEST(SortedLinesTest, KeepsTheOrderOfAMultisetAcrossRuns) {
  SortedLines lines;
  Reference ref;
  for (const auto& l : mixedLines(5000)) {
    // insert returns the kept copy, which must read the same as the input.
    EXPECT_EQ(lines.insert(l), l);
    ref.insert(l);
  }
  EXPECT_EQ(lines.size(), ref.size());
  EXPECT_EQ(all(lines), std::vector<std::string>(ref.begin(), ref.end()));
  // Keys cover the empty key, a prefix of many lines, case differences and a key past every line;
  // positions are compared as distances from begin.
  for (const char* key :
       {"", "ID1", "id1@x.org|", "id1000@X.ORG|", "id999", "zzz", "id5@x.org|35"}) {
    auto lower = lines.lower_bound(key);
    auto refLower = ref.lower_bound(key);
    EXPECT_EQ(std::distance(ref.begin(), refLower), std::distance(lines.begin(), lower)) << key;
    EXPECT_EQ(std::distance(ref.begin(), ref.upper_bound(key)),
              std::distance(lines.begin(), lines.upper_bound(key)))
        << key;
    EXPECT_EQ(lines.contains(key), ref.count(key) > 0) << key;
  }
}

TEST(SortedLinesTest, ErasesRangesAndLinesAcrossRuns) {
  SortedLines lines;
  Reference ref;
  for (const auto& l : mixedLines(3000)) {
    lines.insert(l);
    ref.insert(l);
  }
  // A range over several runs, one equal group, then by a predicate.
  auto first = lines.begin();
  // 100 + 1500 lines span several runs of at most 512 entries.
  std::advance(first, 100);
  auto last = first;
  std::advance(last, 1500);
  lines.erase(first, last);
  auto refFirst = ref.begin();
  std::advance(refFirst, 100);
  auto refLast = refFirst;
  std::advance(refLast, 1500);
  ref.erase(refFirst, refLast);
  const std::string some = *std::next(ref.begin(), 700);
  EXPECT_EQ(lines.erase(some), ref.erase(some));
  // Every line ends in a digit of its index, so l.back() is always a digit.
  const auto odd = [](std::string_view l) { return (l.back() - '0') % 2 == 1; };
  lines.erase_if([&](std::string_view l, bool) { return odd(l); });
  std::erase_if(ref, [&](const std::string& l) { return odd(l); });
  EXPECT_EQ(lines.size(), ref.size());
  EXPECT_EQ(all(lines), std::vector<std::string>(ref.begin(), ref.end()));
  // Erasing everything must leave no empty runs, so begin equals end and a later insert opens a
  // fresh run.
  lines.erase(lines.begin(), lines.end());
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(lines.begin() == lines.end());
  lines.insert("again");
  EXPECT_EQ(all(lines), std::vector<std::string>{"again"});
}

TEST(SortedLinesTest, MarksLongLinesAndKeptText) {
  SortedLines lines;
  // 100000 bytes exceeds a quarter text block, so this line gets an allocation of its own.
  const std::string longLine(100000, 'b');
  lines.insert("c", true);
  lines.insert(longLine);
  lines.insert("a", true);
  const std::string_view kept = lines.keep("not sorted");
  // An empty line stores no text and sorts first.
  lines.insert("");
  EXPECT_EQ(kept, "not sorted");
  EXPECT_EQ(all(lines), (std::vector<std::string>{"", "a", longLine, "c"}));
  std::vector<bool> marks;
  for (auto it = lines.begin(); it != lines.end(); ++it) marks.push_back(it.marked());
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true}));
  lines.clearMarks();
  EXPECT_FALSE(lines.find("c").marked());
  // The long line is many b's, so a one-letter "B" finds nothing.
  EXPECT_EQ(lines.find("B"), lines.end());
}

}  // namespace
}  // namespace vel
