/*
 * Unit tests for the pure helpers declared in spamactions.h: the score bucket keys, the statistics
 * counter, case-aware text replacement, spam-folder paths, the RTF wrapper, the blocklist name and
 * weekday names. Each test gives fixed inputs, including dates, and needs no mail host, so a
 * change to a helper's rules shows up here before it reaches the spam actions that build keys,
 * subjects and folder paths from them.
 */
#include "pipeline/spamactions.h"

#include <gtest/gtest.h>

#include "core/base/inifiles.h"

namespace vel {
namespace {

// Covers bucket edges on both sides of zero, where -1 and -100 share a bucket and -101 starts the
// next one, plus the 32-bit extremes, whose bounds need 64-bit arithmetic.
TEST(SpamActionsTest, ScoreRangeKeyRoundsDown) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "Points from 0 to 99"},          {99, "Points from 0 to 99"},
      {100, "Points from 100 to 199"},     {-1, "Points from -100 to -1"},
      {-100, "Points from -100 to -1"},    {-101, "Points from -200 to -101"},
      {-150, "Points from -200 to -101"},  {-9999, "Points from -10000 to -9901"},
      {INT32_MAX, "Points from 2147483600 to 2147483699"},
      {INT32_MIN, "Points from -2147483700 to -2147483601"},
  };
  for (const auto& [score, key] : cases) EXPECT_EQ(ScoreRangeKey(score), key) << score;
}

// ReadSections shows sections in the order of their first write, and a second increment of the
// same key gives 2.
TEST(SpamActionsTest, IncStatisticCountsFromZeroAndKeepsOrder) {
  TMemIniFile ini;
  IncStatistic(ini, "Messages", "Count");
  IncStatistic(ini, "Detectors", "BLAST");
  IncStatistic(ini, "Messages", "Count");
  EXPECT_EQ(ini.ReadInteger("Messages", "Count", 0), 2);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Messages", "Detectors"}));
}

TEST(SpamActionsTest, WideStringReplace) {
  struct Case {
    const char *text, *old, *repl;
    int flags;
    const char* out;
  };
  // Flags 3 combine both options; 1 replaces all matches but by case, so the upper-case
  // placeholder stays; 0 replaces only the first match; an empty Old leaves the text alone.
  const Case cases[] = {
      {"[$spamdetector] $SPAMDETECTOR", "$spamdetector", "BLAST", 3, "[BLAST] BLAST"},
      {"[$spamdetector] $SPAMDETECTOR", "$spamdetector", "BLAST", 1, "[BLAST] $SPAMDETECTOR"},
      {"a a a", "a", "b", 0, "b a a"},
      {"\xC4\xE4", "\xE4", "x", 3, "xx"},  // Windows-1252 letters
      {"none", "", "x", 3, "none"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WideStringReplace(c.text, c.old, c.repl, c.flags), c.out) << c.text;
}

TEST(SpamActionsTest, MoveFolderPath) {
  const TDateTime dec13 = EncodeDate(2026, 12, 13);
  const TDateTime jan1 = EncodeDate(2027, 1, 1);  // ISO week 53 of 2026
  struct Case {
    int d, type;
    bool profile;
    TDateTime date;
    const char* path;
  };
  // Separator type 7 is neither tree nor list, so the parts are joined with nothing; distribution
  // 4 is unknown and gives an empty path; the weekly cases include a date whose ISO week belongs
  // to the year before.
  const Case cases[] = {
      {0, 0, false, dec13, "/Mailbox/Spam"},
      {0, 0, true, dec13, "/Mailbox/Spam/Outlook"},
      {1, 0, false, dec13, "/Mailbox/Spam/2026/12/13"},
      {1, 1, false, dec13, "/Mailbox/Spam/2026 12 13"},
      {1, 7, false, dec13, "/Mailbox/Spam/20261213"},
      {3, 0, true, dec13, "/Mailbox/Spam/Outlook/2026/12"},
      {2, 0, false, dec13, "/Mailbox/Spam/2026/50"},
      {2, 0, false, jan1, "/Mailbox/Spam/2027/53"},
      {2, 0, false, EncodeDate(2024, 1, 1), "/Mailbox/Spam/2024/01"},
      {4, 0, false, dec13, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MoveFolderPath("/Mailbox/Spam", c.d, c.type, c.profile, "Outlook", c.date), c.path)
        << c.path;
}

TEST(SpamActionsTest, HtmlInRtfEscapesTheRtfSpecials) {
  // The expected head is what htmlRtfHead returns, and the final brace closes it.
  EXPECT_EQ(HtmlInRtf("<p>a{b}\\c</p>"),
            "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1<p>a\\{b\\}\\\\c</p>}");
}

TEST(SpamActionsTest, BlocklistNameIsNeverEmptyForANamedHit) {
  // Only the first name before "+" is kept; a name without "+" comes back whole.
  EXPECT_EQ(BlocklistName("Spamhaus+SORBS"), "Spamhaus");
  EXPECT_EQ(BlocklistName("Spamhaus"), "Spamhaus");
  EXPECT_EQ(BlocklistName("F:BLAST"), "F:BLAST");
}

TEST(SpamActionsTest, WeekdayNames) {
  // Covers the two ends of the table, Monday and Sunday, on consecutive days.
  EXPECT_EQ(WeekdayName(EncodeDate(2024, 1, 15)), "Monday");
  EXPECT_EQ(WeekdayName(EncodeDate(2024, 1, 14)), "Sunday");
}

}  // namespace
}  // namespace vel
