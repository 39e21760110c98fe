#include "core/engines/languageanalyser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/base/ansicodepage_testutil.h"
#include "core/base/ansitext.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> gramsOf(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& e : TLanguageCollection::BuildProfile(text))
    out.push_back(e.gram + ":" + std::to_string(e.count));
  return out;
}

TEST(LanguageProfile, WordGramsAndCounts) {
  // "ab": _ a b | _a ab b_ | _ab ab_ b_ | _ab_ ab_ b_ | _ab_ ab_ b_
  auto g = gramsOf("ab");
  std::vector<std::string> want = {"b_:4", "ab_:3", "_ab_:2", "_:1",  "a:1",
                                   "b:1",  "_a:1",  "ab:1",   "_ab:1"};
  EXPECT_EQ(g, want);
}

TEST(LanguageProfile, SeparatorsAndCaseFolding) {
  struct Case {
    const char* text;
    const char* gram;
    int count;
  } cases[] = {
      {"abc123def", "_abc_", 1},                           // digits split words: abc and def
      {"abc123def", "_def_", 1}, {"The the", "_the_", 2},  // case folds
      {"x.y", "_x_", 3},                                   // k = 3, 4 and 5 of a one-letter word
      {"a-b", "_a-b_", 1},                                 // '-' is kept inside the word
  };
  for (const auto& c : cases) {
    int found = 0;
    for (const auto& e : TLanguageCollection::BuildProfile(c.text))
      if (AnsiLowerCase(e.gram) == AnsiLowerCase(c.gram)) found = e.count;
    EXPECT_EQ(found, c.count) << c.text << " / " << c.gram;
  }
  std::string kept;
  for (const auto& e : TLanguageCollection::BuildProfile("The the"))
    if (e.lowered == "_the_") kept = e.gram;
  EXPECT_EQ(kept, "_The_") << "first form seen remains";
}

TEST(LanguageProfile, EmptyWordsAndLongWords) {
  // Three blanks become two: one empty word between a and b, which adds 1 to "_" and 4 to "__".
  int underscore = 0, pair = 0;
  for (const auto& e : TLanguageCollection::BuildProfile("a   b")) {
    if (e.gram == "_") underscore = e.count;
    if (e.gram == "__") pair = e.count;
  }
  EXPECT_EQ(underscore, 3);
  EXPECT_EQ(pair, 4);
  // Words of 18 characters or more are skipped.
  EXPECT_TRUE(TLanguageCollection::BuildProfile(std::string(18, 'q')).empty());
  EXPECT_FALSE(TLanguageCollection::BuildProfile(std::string(17, 'q')).empty());
}

TEST(LanguageProfile, CappedAt400) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "w" + std::to_string(i * 7919) + "x ";
  for (char& c : text)
    if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
  EXPECT_EQ(TLanguageCollection::BuildProfile(text).size(), 400u);
}

// Writes a languages.def of synthetic languages.
class LanguageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("langtest-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  static void putInt(std::string& s, int32_t v) {
    for (int i = 0; i < 4; ++i)
      s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
  }
  std::string write(const std::vector<std::pair<std::string, std::vector<std::string>>>& langs,
                    std::string tail = "") {
    std::string s;
    putInt(s, 0);
    putInt(s, static_cast<int32_t>(langs.size()));
    for (const auto& [name, grams] : langs) {
      putInt(s, 0);
      putInt(s, static_cast<int32_t>(name.size()));
      s += name;
      s.push_back(1);
      putInt(s, static_cast<int32_t>(grams.size()));
      for (const auto& g : grams) {
        putInt(s, static_cast<int32_t>(g.size()));
        s += g;
      }
    }
    s += tail;
    return writeRaw(s);
  }
  std::string writeRaw(const std::string& bytes) {
    auto path = (m_dir / "languages.def").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path m_dir;
};

TEST_F(LanguageFile, MissingFileGivesNoLanguages) {
  TLanguageCollection c((m_dir / "none.def").string());
  std::string name = "x";
  c.Detect(std::string(500, 'a'), name);
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(name, "");
}

TEST_F(LanguageFile, DamagedFilesRaise) {
  std::string big;
  putInt(big, 0);
  putInt(big, 1);
  putInt(big, 0);
  putInt(big, 0x7fffffff);  // name length far past the end
  const std::string cases[] = {std::string("\x01\x02", 2), big};
  for (const auto& bytes : cases) {
    auto path = writeRaw(bytes);
    EXPECT_ANY_THROW(TLanguageCollection c(path));
  }
}

TEST_F(LanguageFile, GramsSortedCaseInsensitiveWithoutDuplicates) {
  std::vector<std::pair<std::string, std::vector<std::string>>> langs = {
      {"L", {"b", "A", "a", "c", ""}}};
  TLanguageCollection c(write(langs));
  ASSERT_EQ(c.Count(), 1);
  TLanguageItem item("x", 0);
  for (auto g : {"b", "A", "a", "c"}) item.AddGram(g);
  item.Finish();
  EXPECT_EQ(item.GramCount(), 3);
  EXPECT_EQ(item.PositionOf("a"), 0);
  EXPECT_EQ(item.PositionOf("c"), 2);
  EXPECT_EQ(item.PositionOf("d"), -1);
}

// Eleven languages whose grams are single letters; a text of one letter is closest to
// the language that holds that letter.
TEST_F(LanguageFile, VerdictNeedsClearLead) {
  std::vector<std::pair<std::string, std::vector<std::string>>> langs;
  const std::string letters = "abcdefghijk";
  for (char l : letters)
    langs.push_back({std::string("Lang-") + l, {std::string(1, l), "_", "__"}});
  TLanguageCollection c(write(langs));
  c.Explain = true;
  std::string name;
  auto words = [](char l) {
    std::string t;
    for (int i = 0; i < 60; ++i) t += std::string(1, l) + " ";
    return t;
  };
  c.Detect(words('x'), name);  // nothing matches: all at the same distance
  EXPECT_EQ(name, "");
  EXPECT_EQ(c.Explanation.size(), 11u);
  EXPECT_EQ(c.Explanation[0], "Lang-a=0") << "ties keep file order";

  c.Detect(words('c'), name);
  EXPECT_EQ(name, "Lang-c");
  EXPECT_EQ(c.GetName(0), "Lang-c");
  EXPECT_EQ(c.BestDistance, c.GetDistance(0));
}

TEST_F(LanguageFile, ShortTextOrFewLanguagesGiveNoWork) {
  std::vector<std::pair<std::string, std::vector<std::string>>> langs;
  for (int i = 0; i < 8; ++i) langs.push_back({"L" + std::to_string(i), {"a"}});
  TLanguageCollection eight(write(langs));
  std::string name = "x";
  eight.Detect(std::string(500, 'a'), name);
  EXPECT_EQ(name, "");
  langs.push_back({"L8", {"a"}});
  langs.push_back({"L9", {"b"}});
  langs.push_back({"L10", {"c"}});
  TLanguageCollection eleven(write(langs));
  eleven.Detect(std::string(99, 'a'), name);
  EXPECT_EQ(name, "");
  EXPECT_EQ(eleven.BestDistance, 0) << "a short text does no work";
}

std::string readUtf8(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shipped profiles of every code page name the language of a real paragraph, read in that
// code page, for each language the file holds. Each file holds enough languages for a verdict.
TEST(ShippedLanguages, RealParagraphs) {
  const struct {
    int codePage;
    const char* file;
    std::size_t paragraphs;  // of the test paragraphs, those of its languages
  } cases[] = {
      {1252, "languages.def", 20},        {1250, "cp1250/languages.def", 21},
      {1251, "cp1251/languages.def", 20}, {1253, "cp1253/languages.def", 20},
      {1257, "cp1257/languages.def", 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScopedAnsiCodePage page(c.codePage);
    const fs::path def = fs::path(VEL_TEST_BINARY_DIR) / "../../bin" / c.file;
    ASSERT_TRUE(fs::exists(def)) << def;
    TLanguageCollection languages(def.string());
    ASSERT_GE(languages.Count(), 11);
    std::set<std::string> held;
    for (int i = 0; i < languages.Count(); ++i) held.insert(languages.GetName(i));
    std::size_t checked = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(VEL_TEST_SOURCE_DIR) / "testdata/languages")) {
      const std::string want = entry.path().stem().string();
      if (!held.count(want)) continue;
      const std::string utf8 = readUtf8(entry.path());
      const std::string text = Utf8ToAnsi(utf8);
      std::string name;
      languages.Detect(text, name);
      EXPECT_EQ(languages.GetName(0), want) << "closest profile";
      // Danish and Norwegian are too close for the spread test, and so may be a text that
      // lost letters to the code page: no verdict, never a wrong one.
      if (want == "Danish" || AnsiToUtf8(text) != utf8)
        EXPECT_TRUE(name.empty() || name == want) << name;
      else
        EXPECT_EQ(name, want);
      ++checked;
    }
    EXPECT_EQ(checked, c.paragraphs);
  }
}

}  // namespace
}  // namespace vel
