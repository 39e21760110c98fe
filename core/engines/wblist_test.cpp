/*
 * Exercises TWBList against real files in a temporary folder. The fixture points the list file,
 * never list, merge folder and data-file base into that folder and drives the time through a fake
 * clock, so a test can move to the next day. Each test writes its files first and then builds the
 * list, because the constructor loads everything. Data files are read back only after the object's
 * scope ends, because the destructor is what saves them.
 */
#include "core/engines/wblist.h"

#include <gtest/gtest.h>

#include <set>

#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/testutil.h"

namespace vel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// One day is 24 × 3600 × 1000 = 86,400,000 ms; advancing by this moves DayNumber to the next day.
constexpr int64_t kDayMs = 24 * 3600 * 1000;

// The cases cover three rules. Blanks and control characters are trimmed. The first bracket pair
// is taken only when it holds an '@' and no '@' comes before the '['. Lower-casing covers
// Windows-1252 letters above ASCII too.
TEST(WBListTest, NormalizeEntry) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Joe@Example.COM \t", "joe@example.com"},
      {"Joe Bloggs [Joe@Example.com]", "joe@example.com"},
      {"[NoAt Here]", "[noat here]"},                 // no "@" inside: kept whole
      {"a@b [x] c", "a@b [x] c"},                    // "@" before "[": kept whole
      {"Name [x@y] [z@w]", "x@y"},                   // first brackets only
      {"\x01\x1f\x20", ""},                          // control characters and blank trimmed
      {"\xC4RGER@X.DE", "\xE4rger@x.de"},            // Windows-1252 upper case letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TWBList::NormalizeEntry(c.in), c.out) << "input '" << c.in << "'";
  }
}

class WBListFileTest : public ::testing::Test {
 protected:
  // m_scoped is built from m_clock here, which works only because m_clock is declared before
  // m_scoped and so is already constructed.
  WBListFileTest() : m_scoped(m_clock) {}

  std::string list() const { return m_dir.file("whitelist.on"); }
  std::string never() const { return m_dir.file("neverwhitelist2.on"); }
  // Built by hand so that it ends in '/', which TWBList requires of MergeFolder.
  std::string merge() const { return m_dir.path() + "whitelistfiles/"; }
  // The data files are this base plus ".wbd" and ".wbc".
  std::string base() const { return m_dir.file("lists"); }
  // Taken from the same fake clock the list reads, so the expected "address|day" lines carry the
  // list's own day numbers.
  int32_t today() const { return DayNumber(m_clock.now()); }

  // By default automatic whitelisting is on, promotion needs sightings on 3 days, and saved lines
  // older than 180 days expire.
  std::unique_ptr<TWBList> whiteList(bool autoWhite = true, int count = 3, int days = 180) {
    return std::make_unique<TWBList>(list(), never(), merge(), base(), autoWhite, count, days);
  }

  TempDir m_dir;
  // A fixed start makes day numbers the same on every run.
  FakeClock m_clock{EncodeDateTime(2024, 3, 1, 10, 0, 0, 0)};
  ScopedClock m_scoped;
};

// The list file mixes CRLF, LF and lone CR endings with a blank line, a display form, a case-only
// duplicate and a 5000-character line, which is over kMaxEntryLength.
TEST_F(WBListFileTest, LookupResultsAndLastMatch) {
  // every line-ending style, display forms, blanks and a duplicate in another case
  writeFile(list(),
            "boss@corp.com\r\nFriend <x> [Pal@Home.org]\n*@family.net\r  \r\nBOSS@corp.com\n"
            "news*\r\nj*@*.edu\r\n" + std::string(5000, 'a') + "\r\n");
  writeFile(merge() + "extra.txt", "*@partner.biz\r\nboss@corp.com\r\n");
  writeFile(merge() + "sub/ignored.txt", "*@sub.folder\r\n");
  auto wl = whiteList(false);

  const struct {
    const char* entry;
    TWBCheckResult result;
    const char* match;
  } cases[] = {
      {"Boss@Corp.com", TWBlisted, "boss@corp.com"},
      {"Her Name [pal@home.org]", TWBlisted, "pal@home.org"},
      {"aunt@family.net", TWBlisted, "*@family.net"},
      {"aunt@family.network", TWBnotlisted, nullptr},
      {"newsletter@shop.com", TWBlisted, "news*"},
      {"joe@uni.edu", TWBnotlisted, nullptr},  // the right part is literal
      {"jim@*.edu", TWBlisted, "j*@*.edu"},
      {"sales@partner.biz", TWBautolisted, "*@partner.biz"},
      {"x@sub.folder", TWBnotlisted, nullptr},
      {"stranger@else.com", TWBnotlisted, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wl->IsListed(c.entry), c.result) << c.entry;
    // Failed lookups keep the previous match, so only hits are checked.
    if (c.match) {
      EXPECT_EQ(wl->LastMatch(), c.match) << c.entry;
    }
  }
  EXPECT_EQ(wl->ListFileItems().size(), 5u);  // duplicate and over-long line dropped
}

// A failed lookup leaves LastMatch at the earlier hit, and a fresh object reports no match.
TEST_F(WBListFileTest, EmptyListKeepsLastMatch) {
  writeFile(list(), "a@b.c\r\n");
  auto wl = whiteList(false);
  ASSERT_EQ(wl->IsListed("a@b.c"), TWBlisted);
  EXPECT_EQ(wl->IsListed("other@b.c"), TWBnotlisted);
  EXPECT_EQ(wl->LastMatch(), "a@b.c");
  // With every path empty and automatic whitelisting off, nothing is loaded and no data file is
  // touched.
  TWBList empty("", "", "", "", false, 0, 0);
  EXPECT_EQ(empty.IsListed("a@b.c"), TWBnotlisted);
  EXPECT_EQ(empty.LastMatch(), "");
}

// The black list follows the same rules: a list-file hit gives TWBlisted and a merge-folder hit
// gives TWBautolisted. Its data-file base is empty, so it has no data files.
TEST_F(WBListFileTest, BlacklistMergeFileGivesAutolisted) {
  writeFile(m_dir.file("blacklist.on"), "spam@bad.com\r\n");
  writeFile(m_dir.path() + "blacklistfiles/list1", "*@worse.com\r\n");
  TWBList bl(m_dir.file("blacklist.on"), "", m_dir.path() + "blacklistfiles/", "", false, 0, 0);
  EXPECT_EQ(bl.IsListed("spam@bad.com"), TWBlisted);
  EXPECT_EQ(bl.IsListed("x@worse.com"), TWBautolisted);
  EXPECT_EQ(bl.LastMatch(), "*@worse.com");
}

TEST_F(WBListFileTest, AddAndRemoveItems) {
  writeFile(list(), "*@corp.com\r\n");
  auto wl = whiteList(false);
  wl->AddItem("  New One [New@Person.org] ");
  EXPECT_EQ(wl->IsListed("new@person.org"), TWBautolisted);
  wl->AddItem("worker@corp.com");  // listed through the mask already: not added
  EXPECT_EQ(wl->Items().size(), 2u);
  wl->RemoveItem(" new@person.org");  // no trimming: nothing removed
  EXPECT_EQ(wl->IsListed("new@person.org"), TWBautolisted);
  // Removal compares without regard to case.
  wl->RemoveItem("NEW@PERSON.ORG");
  EXPECT_EQ(wl->IsListed("new@person.org"), TWBnotlisted);
  wl->RemoveItem("worker@corp.com");  // masks are not expanded
  EXPECT_EQ(wl->IsListed("worker@corp.com"), TWBlisted);
}

// The count is 3, so sightings on 3 different days promote an address. The first object sees it on
// two days. A second object, loaded from the saved .wbc, sees it on a third.
TEST_F(WBListFileTest, AutomaticWhitelistingOverDays) {
  {
    auto wl = whiteList(true, 3, 180);
    wl->AddAutoWhiteCandidate("Pen@Pal.org");
    wl->AddAutoWhiteCandidate("pen@pal.org");  // same day counts once
    EXPECT_EQ(wl->fautocandidate().size(), 1u);
    m_clock.advanceMs(kDayMs);
    wl->AddAutoWhiteCandidate("pen@pal.org");
    EXPECT_EQ(wl->IsListed("pen@pal.org"), TWBnotlisted);
  }
  // Lines are saved with CRLF endings, the earlier day first.
  EXPECT_EQ(readFile(base() + ".wbc"), "pen@pal.org|" + std::to_string(today() - 1) +
                                           "\r\npen@pal.org|" + std::to_string(today()) + "\r\n");
  // This is the third day. The second object loads the two saved candidate lines.
  m_clock.advanceMs(kDayMs);
  {
    auto wl = whiteList(true, 3, 180);
    wl->AddAutoWhiteCandidate("pen@pal.org");  // third day: promoted
    EXPECT_EQ(wl->IsListed("pen@pal.org"), TWBautolisted);
    EXPECT_EQ(wl->LastMatch(), "pen@pal.org");
    // Promotion takes every candidate line of the address away.
    EXPECT_TRUE(wl->fautocandidate().empty());
  }
  // The automatic entry carries the day of promotion.
  EXPECT_EQ(readFile(base() + ".wbd"), "pen@pal.org|" + std::to_string(today()) + "\r\n");
  EXPECT_EQ(readFile(base() + ".wbc"), "");
  auto wl = whiteList(true, 3, 180);
  EXPECT_EQ(wl->IsListed("pen@pal.org"), TWBautolisted);
}

TEST_F(WBListFileTest, CountOnePromotesAnyCandidateAtOnce) {
  writeFile(base() + ".wbc", "aaa@first.org|" + std::to_string(today() - 1) + "\r\n");
  auto wl = whiteList(true, 1, 180);
  wl->AddAutoWhiteCandidate("zzz@last.org");
  EXPECT_EQ(wl->IsListed("zzz@last.org"), TWBautolisted);
  EXPECT_EQ(wl->IsListed("aaa@first.org"), TWBautolisted);  // the first group is evaluated too
}

// After the first sighting's pass over every address, a sighting promotes its own address
// with all its lines, whatever their case, and leaves the addresses it is a prefix of.
TEST_F(WBListFileTest, LaterSightingPromotesItsAddress) {
  const std::string t = std::to_string(today());
  const std::string y = std::to_string(today() - 1);
  writeFile(base() + ".wbc",
            "Pen@Pal.org|" + y + "\r\npen@pal.org.uk|" + y + "\r\npen@pal.or|" + y + "\r\n");
  auto wl = whiteList(true, 2, 180);
  wl->AddAutoWhiteCandidate("other@x.org");
  EXPECT_EQ(wl->fautocandidate().size(), 4u);
  wl->AddAutoWhiteCandidate("pen@pal.org");
  EXPECT_EQ(wl->IsListed("pen@pal.org"), TWBautolisted);
  EXPECT_EQ(wl->IsListed("pen@pal.org.uk"), TWBnotlisted);
  const std::set<std::string, AnsiLessText> left = {"other@x.org|" + t, "pen@pal.or|" + y,
                                                    "pen@pal.org.uk|" + y};
  EXPECT_EQ(wl->fautocandidate(), left);
  EXPECT_EQ(wl->fautodie().size(), 1u);
  EXPECT_EQ(*wl->fautodie().begin(), "pen@pal.org|" + t);
}

// Sightings of a never-listed address, of an address already in the list file, and of an empty one
// are all dropped. With a count of 1, any accepted sighting would be promoted at once.
TEST_F(WBListFileTest, NeverListStopsCandidates) {
  writeFile(never(), "*@noreply.com\r\nboss@corp.com\r\n");
  writeFile(list(), "known@corp.com\r\n");
  auto wl = whiteList(true, 1, 180);
  for (const char* a : {"x@noreply.com", "boss@corp.com", "known@corp.com", ""}) {
    wl->AddAutoWhiteCandidate(a);
    EXPECT_EQ(wl->IsListed("x@noreply.com"), TWBnotlisted) << a;
  }
  EXPECT_TRUE(wl->fautocandidate().empty());
  EXPECT_TRUE(wl->fautodie().empty());
}

TEST_F(WBListFileTest, SavingDropsOldEntriesUnlessInListFile) {
  const int32_t t = today();
  writeFile(list(), "kept@list.org\r\n");
  writeFile(base() + ".wbd", "kept@list.org|" + std::to_string(t - 400) + "\r\nold@x.org|" +
                                 std::to_string(t - 11) + "\r\nedge@x.org|" +
                                 std::to_string(t - 10) + "\r\nbad@x.org|soon\r\nnobar\r\n");
  writeFile(base() + ".wbc", "c1@x.org|" + std::to_string(t - 11) + "\r\nc2@x.org|" +
                                 std::to_string(t - 10) + "\n");
  {
    auto wl = whiteList(true, 5, 10);
    EXPECT_EQ(wl->IsListed("old@x.org"), TWBautolisted);
    EXPECT_EQ(wl->IsListed("bad@x.org"), TWBnotlisted);  // malformed line dropped
  }
  EXPECT_EQ(readFile(base() + ".wbd"), "edge@x.org|" + std::to_string(t - 10) +
                                           "\r\nkept@list.org|" + std::to_string(t - 400) +
                                           "\r\n");
  EXPECT_EQ(readFile(base() + ".wbc"), "c2@x.org|" + std::to_string(t - 10) + "\r\n");
}

// With automatic whitelisting off, the data files are neither read nor written: .wbd keeps its
// bytes and .wbc is never created. A sighting records nothing.
TEST_F(WBListFileTest, AutoWhiteOffNeitherReadsNorWritesDataFiles) {
  writeFile(base() + ".wbd", "auto@x.org|" + std::to_string(today()) + "\r\n");
  {
    auto wl = whiteList(false, 1, 180);
    EXPECT_EQ(wl->IsListed("auto@x.org"), TWBnotlisted);
    wl->AddAutoWhiteCandidate("mem@x.org");  // a sighting, never a listed address
    EXPECT_EQ(wl->IsListed("mem@x.org"), TWBnotlisted);
    EXPECT_EQ(wl->fautodie().size(), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(base() + ".wbc"));
  EXPECT_EQ(readFile(base() + ".wbd"), "auto@x.org|" + std::to_string(today()) + "\r\n");
}

// Removing an address that is on the automatic whitelist ends the automatic entry, so it is
// not written back and does not return with the next list.
TEST_F(WBListFileTest, RemovingEndsTheAutomaticEntry) {
  writeFile(base() + ".wbd", "auto@x.org|" + std::to_string(today()) + "\r\n");
  writeFile(base() + ".wbc", "auto@x.org|" + std::to_string(today() - 1) + "\r\n");
  {
    // The count of 5 keeps the candidate line from being promoted during this test.
    auto wl = whiteList(true, 5, 180);
    ASSERT_EQ(wl->IsListed("auto@x.org"), TWBautolisted);
    wl->RemoveItem("Auto@X.org");
    EXPECT_EQ(wl->IsListed("auto@x.org"), TWBnotlisted);
  }
  // Both files remain but are written empty, so the address cannot come back on the next load.
  EXPECT_EQ(readFile(base() + ".wbd"), "");
  EXPECT_EQ(readFile(base() + ".wbc"), "");
  auto wl = whiteList(true, 5, 180);
  EXPECT_EQ(wl->IsListed("auto@x.org"), TWBnotlisted);
}

// The list-file procedures edit lists.wbd while the worker holds its list: the worker's
// save keeps their additions and removals besides its own changes.
TEST_F(WBListFileTest, SavingKeepsEditsMadeMeanwhile) {
  const std::string t = std::to_string(today());
  const std::string y = std::to_string(today() - 1);
  writeFile(base() + ".wbd", "a@x.org|" + y + "\r\nkeep@x.org|" + y + "\r\n");
  writeFile(base() + ".wbc", "cand@x.org|" + y + "\r\nc@x.org|" + y + "\r\n");
  {
    auto wl = whiteList(true, 2, 180);
    // another writer replaces a@x.org by b@x.org and drops a candidate
    writeFile(base() + ".wbd", "b@x.org|" + t + "\r\nkeep@x.org|" + y + "\r\n");
    writeFile(base() + ".wbc", "c@x.org|" + y + "\r\n");
    wl->AddAutoWhiteCandidate("c@x.org");  // second day: promoted
    wl->AddAutoWhiteCandidate("d@x.org");
  }
  EXPECT_EQ(readFile(base() + ".wbd"), "b@x.org|" + t + "\r\nc@x.org|" + t + "\r\nkeep@x.org|" +
                                           y + "\r\n");
  EXPECT_EQ(readFile(base() + ".wbc"), "d@x.org|" + t + "\r\n");
}

// Hostile input must not stop loading. Entries that cannot be used are dropped, and the valid ones
// around them still load.
TEST_F(WBListFileTest, HostileInputLoadsWhatItCan) {
  std::string text;
  // Each of the 1000 rounds adds blank lines with mixed endings, a control character, a bracket
  // pair holding only '@', and zero to six stars (i % 7).
  for (int i = 0; i < 1000; ++i) text += "\r\r\n\n\x01 [@]" + std::string(i % 7, '*') + "\r";
  text += std::string(100000, 'x') + "@long\r\n*z\r\nok@fine.org";
  writeFile(list(), text);
  // None of these lines load: one address of 3000 characters, one empty address, and one line with
  // nothing after the bar.
  writeFile(base() + ".wbd", std::string(3000, 'y') + "|1\r\n|5\r\n\xff\xfe|\r\n");
  auto wl = whiteList(true, 5, 180);
  EXPECT_EQ(wl->IsListed("ok@fine.org"), TWBlisted);
  // The query is 200,000 characters long. kMaxEntryLength bounds loaded entries and sightings, not
  // lookups, so "*z" still matches.
  EXPECT_EQ(wl->IsListed(std::string(200000, 'z')), TWBlisted);
  EXPECT_EQ(wl->LastMatch(), "*z");
  EXPECT_TRUE(wl->fautodie().empty());
}

}  // namespace
}  // namespace vel
