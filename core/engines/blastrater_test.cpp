/*
 * Checks the per-word probability against hand-computed cases, then rates messages against small
 * databases written to a temporary folder. The cases cover the choice of the most interesting
 * words, unknown words and the MaxWords limit, the neutral database, explanation lines and the
 * dirty flags. The last test builds a database from learning folders, saves and loads it, and
 * rates with it.
 */
#include "core/engines/blastrater.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/engines/blasttestutil.h"

namespace vel {
namespace {

using blasttest::TempFolder;

TEST(BlastRater, WordProbability) {
  // Two further cases: {1, 18} gives x = 0.18, y = 0.02 and p = 0.9. In {-4, 20}, y is -0.08 and
  // counts as 0, so p = 1, capped to 0.99.
  struct Case {
    int32_t h, s, nham, nspam;
    double p;
  } cases[] = {
      {1, 3, 100, 100, 0.6},    // 2h + s = 5: rated; x 0.03, y 0.02
      {0, 2, 100, 100, 0.2},    // rare word
      {2, 0, 100, 100, 0.2},    // 2h = 4
      {0, 5, 100, 100, 0.99},   // spam only
      {3, 0, 100, 100, 0.01},   // ham only
      {0, 500, 100, 100, 0.99}, // ratios capped at 1
      {60, 200, 100, 100, 0.5}, // x 1, y 1
      {1, 18, 100, 100, 0.9},   //
      {1, 5, 100, 0, 0.5},      // no spam messages: neutral instead of a division by zero
      {1, 5, 0, 100, 0.5},      // no ham messages
      {-4, 20, 100, 100, 0.99}, // a damaged negative count counts as none
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TBlastRaterPaulGraham::WordProbability(c.h, c.s, c.nham, c.nspam), c.p, 1e-12)
        << c.h << "/" << c.s << "/" << c.nham << "/" << c.nspam;
  }
}

// A database file with the given words (spam, ham counts) and message counts.
std::string writeDatabase(const TempFolder& dir, int32_t nspam, int32_t nham,
                          std::vector<TBlastWord> words) {
  TSimpleBlast db;
  db.Mode = kBlastModeDatabase;
  // Sorted by text before Assign, as the builder does.
  std::sort(words.begin(), words.end(),
            [](const TBlastWord& a, const TBlastWord& b) { return a.Text < b.Text; });
  db.Words.Assign(std::move(words), true);
  db.SpamMessages = nspam;
  db.HamMessages = nham;
  // MessageCount is the sum of the two, as in a built database.
  db.MessageCount = nspam + nham;
  const std::string file = dir.path("blast.dat");
  EXPECT_TRUE(db.SaveToFile(file));
  return file;
}

TBlastWord dbWord(const std::string& text, int32_t spam, int32_t ham) {
  // The spam count comes first, then the ham count, with no probability yet.
  return TBlastWord{text, 0, {spam, ham, false, 0}};
}

class BlastRaterTest : public ::testing::Test {
 protected:
  // Resets the message and analyses the body with no header. GetSpamProbability runs update, which
  // analyses again because the message changed.
  long double rate(TBlastRaterPaulGraham& rater, const std::string& body) {
    rater.msg.Reset();
    rater.msg.ID = "m1";
    rater.msg.analysemessage("", body);
    return rater.GetSpamProbability();
  }
  TempFolder m_dir;
};

TEST_F(BlastRaterTest, CombinesTheMostInterestingWords) {
  // With 100 spam and 100 ham messages: viagra is 0.99 (capped), meeting 0.01, hello 0.6 and pills
  // 0.9.
  const std::string file =
      writeDatabase(m_dir, 100, 100,
                    {dbWord("viagra", 50, 0), dbWord("meeting", 0, 40), dbWord("hello", 3, 1),
                     dbWord("pills", 18, 1)});
  TBlastRaterPaulGraham rater;
  EXPECT_EQ(rater.MaxWords, 16);
  ASSERT_TRUE(rater.LoadFromFile(file, false));  // header only, as the worker does
  EXPECT_FALSE(rater.WordsLoaded);

  // One word at 0.9: the message is 0.9 and the rating 0.8.
  EXPECT_NEAR(static_cast<double>(rate(rater, "pills")), 0.9, 1e-12);
  EXPECT_NEAR(static_cast<double>(rater.GetRating()), 0.8, 1e-12);
  // Rating loaded the words that the header-only load left out.
  EXPECT_TRUE(rater.WordsLoaded);

  // viagra 0.99 and meeting 0.01 cancel; hello 0.6.
  EXPECT_NEAR(static_cast<double>(rate(rater, "viagra meeting hello")), 0.6, 1e-12);

  // With MaxWords 1 only the most interesting word counts.
  rater.MaxWords = 1;
  // viagra's 0.99 lies 0.49 from 0.5, while hello's 0.6 lies only 0.1 from it.
  EXPECT_NEAR(static_cast<double>(rate(rater, "hello viagra")), 0.99, 1e-12);
}

TEST_F(BlastRaterTest, UnknownWordsAndLimits) {
  // known never appears in the body. The 20 distinct unknown words are 0.4 each, and only MaxWords
  // of them are combined.
  const std::string file = writeDatabase(m_dir, 100, 100, {dbWord("known", 10, 0)});
  TBlastRaterPaulGraham rater;
  ASSERT_TRUE(rater.LoadFromFile(file, true));
  std::string body;
  for (int i = 0; i < 20; ++i) body += "unknown" + std::string(1, static_cast<char>('a' + i)) + " ";
  const long double p16 = std::pow(0.4L, 16) / (std::pow(0.4L, 16) + std::pow(0.6L, 16));
  EXPECT_NEAR(static_cast<double>(rate(rater, body)), static_cast<double>(p16), 1e-15);

  rater.MaxWords = 15;
  const long double p15 = std::pow(0.4L, 15) / (std::pow(0.4L, 15) + std::pow(0.6L, 15));
  EXPECT_NEAR(static_cast<double>(rate(rater, body)), static_cast<double>(p15), 1e-15);

  // Fewer words than MaxWords: all of them.
  EXPECT_NEAR(static_cast<double>(rate(rater, "unknowna unknownb")),
              0.16 / (0.16 + 0.36), 1e-12);
  // An empty message: 0.5.
  EXPECT_NEAR(static_cast<double>(rate(rater, "")), 0.5, 1e-15);
}

TEST_F(BlastRaterTest, MissingDatabaseRatesEveryWordAsUnknown) {
  TBlastRaterPaulGraham rater;
  EXPECT_FALSE(rater.LoadFromFile(m_dir.path("none"), false));
  EXPECT_NEAR(static_cast<double>(rate(rater, "alpha bravo")), 0.16 / (0.16 + 0.36), 1e-12);
}

TEST_F(BlastRaterTest, DatabaseWithoutSpamOrHamIsNeutral) {
  // Each case lacks spam, ham or both. The word counts are then ignored, and the result is exactly
  // 0.5 with a rating of 0.
  for (auto [nspam, nham] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{0, 0}}) {
    const std::string file =
        writeDatabase(m_dir, nspam, nham, {dbWord("viagra", 50, 0), dbWord("meeting", 0, 40)});
    TBlastRaterPaulGraham rater;
    ASSERT_TRUE(rater.LoadFromFile(file, false));
    EXPECT_EQ(rate(rater, "viagra meeting other"), 0.5L) << nspam << "/" << nham;
    EXPECT_EQ(rater.GetRating(), 0.0L);
  }
}

TEST_F(BlastRaterTest, Explanation) {
  // For spam, s = 10, x = 0.1 and y = 0, so p is capped at 0.99 and shown as 0.98. a=b=c is
  // unknown and shown as -0.2, with its '=' replaced by spaces.
  const std::string file = writeDatabase(m_dir, 100, 100, {dbWord("spam", 10, 0)});
  TBlastRaterPaulGraham rater;
  ASSERT_TRUE(rater.LoadFromFile(file, true));
  rater.ExplainTokens = true;
  rate(rater, "spam a=b=c");
  EXPECT_EQ(rater.Explanation, (std::vector<std::string>{"spam=0.98", "a b c=-0.2"}));
  // A new analysis clears the previous lines.
  rate(rater, "other");
  EXPECT_EQ(rater.Explanation, (std::vector<std::string>{"other=-0.2"}));
}

// Both flags start set and are cleared by a rating. Reading again without a change returns the
// stored value untouched. A change of msg sets MessageDirty through its hook, and a reload sets
// both.
TEST_F(BlastRaterTest, DirtyFlags) {
  const std::string file = writeDatabase(m_dir, 100, 100, {dbWord("pills", 18, 1)});
  TBlastRaterPaulGraham rater;
  EXPECT_TRUE(rater.DatabaseDirty);
  EXPECT_TRUE(rater.MessageDirty);
  ASSERT_TRUE(rater.LoadFromFile(file, true));
  rate(rater, "pills");
  EXPECT_FALSE(rater.DatabaseDirty);
  EXPECT_FALSE(rater.MessageDirty);
  // A second rating of the same message does not analyse again.
  rater.SpamProbability = 0.25L;
  EXPECT_EQ(rater.GetSpamProbability(), 0.25L);
  // A change of the message does.
  rater.msg.analysemessage("", "pills");
  EXPECT_TRUE(rater.MessageDirty);
  EXPECT_NEAR(static_cast<double>(rater.GetSpamProbability()), 0.9, 1e-12);
  // Loading the database again prepares again.
  ASSERT_TRUE(rater.LoadFromFile(file, true));
  EXPECT_TRUE(rater.DatabaseDirty);
  EXPECT_TRUE(rater.MessageDirty);
}

TEST_F(BlastRaterTest, BuilderAddsLearningFolders) {
  // s1 holds one message, s2 two (the last argument) and h1 one. junk, and a database file moved
  // into the ham folder, are skipped.
  const std::string spam = m_dir.folder() + "rotten/";
  const std::string ham = m_dir.folder() + "food/";
  std::filesystem::create_directories(spam);
  std::filesystem::create_directories(ham);
  blasttest::writeLearningFile(spam + "s1", "s1", 1, "cheap pills cheap");
  blasttest::writeLearningFile(spam + "s2", "s2|s3", 2, "cheap offer", 2);
  blasttest::writeLearningFile(ham + "h1", "h1", 3, "meeting offer");
  blasttest::writeFile(spam + "junk", "not a learning file at all");
  writeDatabase(m_dir, 1, 1, {dbWord("foreign", 1, 1)});
  std::filesystem::rename(m_dir.path("blast.dat"), ham + "db");

  TBlastWordlistBuilder db(spam, ham);
  EXPECT_EQ(db.Mode, kBlastModeDatabase);
  // Spam words: cheap 2 + pills 1 from s1, cheap 1 + offer 1 from s2, 5 in all. Ham words: meeting
  // + offer = 2. Together that makes 7.
  EXPECT_EQ(db.MessageCount, 4);
  EXPECT_EQ(db.SpamMessages, 3);
  EXPECT_EQ(db.HamMessages, 1);
  EXPECT_EQ(db.SpamTotal, 5);
  EXPECT_EQ(db.HamTotal, 2);
  EXPECT_EQ(db.WordOccurrences, 7);
  EXPECT_TRUE(db.WordsLoaded);
  EXPECT_TRUE(db.ID.empty());
  ASSERT_EQ(db.Words.Count(), 4);  // cheap, meeting, offer, pills (alphabetical)
  EXPECT_EQ(db.Words[0].Text, "cheap");
  EXPECT_EQ(db.Words[0].Record.SpamCount, 3);
  EXPECT_EQ(db.Words[2].Text, "offer");
  EXPECT_EQ(db.Words[2].Record.SpamCount, 1);
  EXPECT_EQ(db.Words[2].Record.HamCount, 1);
  EXPECT_EQ(db.Words.IndexOf("foreign"), -1);

  // Saved and loaded back it rates.
  ASSERT_TRUE(db.SaveToFile(m_dir.path("built.dat")));
  TBlastRaterPaulGraham rater;
  ASSERT_TRUE(rater.LoadFromFile(m_dir.path("built.dat"), false));
  EXPECT_EQ(rater.SpamMessages, 3);
  EXPECT_EQ(rater.Words.Count(), 0);
  // Rating loads the words on demand.
  rater.msg.analysemessage("", "cheap");
  EXPECT_NEAR(static_cast<double>(rater.GetSpamProbability()), 0.2, 1e-12);  // 2h + s = 3
}

}  // namespace
}  // namespace vel
