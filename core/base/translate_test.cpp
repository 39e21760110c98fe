/*
 * Tests the translation functions against a temporary program folder that holds two language
 * files, with a German locale set. SetUp and TearDown both call FreeLanguage, so the process-wide
 * state starts and ends empty in each test.
 */
#include "core/base/translate.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/base/testutil.h"

namespace vel {
namespace {

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears any state a previous test in the same process left behind.
    FreeLanguage();
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    lang = f.programFolder() + "lang/";
    // DEU.ini has numbered entries under 1500-3040 and [magic] entries, one of them with escaped
    // leading blanks; FRA.ini has a single numbered entry.
    test::writeFile(lang + "DEU.ini",
                    "[language]\r\nlanguagename=Deutsch\r\n"
                    "[1500-3040]\r\n0=Einstellungen\r\n1=Zeile\\neins\r\n"
                    "[magic]\r\n\\s\\sIndented=\\s\\sEinger\xFC""ckt\r\n"
                    "Settings=Magisch\r\nOpen file %s?=Datei %s \xF6""ffnen?\r\n");
    test::writeFile(lang + "FRA.ini", "[language]\r\nlanguagename=Fran\xE7""ais\r\n"
                                      "[1500-3040]\r\n0=Param\xE8tres\r\n");
  }
  void TearDown() override {
    FreeLanguage();
    ::unsetenv("LC_ALL");
  }
  test::ScopedFolders f;
  std::string lang;
};

TEST_F(TranslateTest, EnglishReadsNoFile) {
  InitLanguage("English");
  EXPECT_EQ(GetLanguageName(), "");
  EXPECT_EQ(Translate("Settings", 1500, 3040, 0), "Settings");
  // Even without a language, \n and \s are resolved.
  EXPECT_EQ(Translate("Line\\none\\s", 1, 2, 0), "Line\r\none ");
}

TEST_F(TranslateTest, NamedLanguageNumberedBeforeMagic) {
  // The display part after " | " is cut, leaving the file name FRA.
  InitLanguage("FRA | Fran\xE7""ais");
  EXPECT_EQ(GetLanguageName(), "FRA");
  EXPECT_EQ(Translate("Settings", 1500, 3040, 0), "Param\xE8tres");
  // Index 9 has no entry and "Other" has no [magic] entry, so the designed text comes back.
  EXPECT_EQ(Translate("Other", 1500, 3040, 9), "Other");
}

TEST_F(TranslateTest, MissingNamedFileFallsBackToLocale) {
  // There is no Klingon.ini, so the de_DE locale from SetUp picks DEU.ini.
  InitLanguage("Klingon");
  EXPECT_EQ(GetLanguageName(), "DEU");
  EXPECT_EQ(Translate("Settings", 1500, 3040, 0), "Einstellungen");  // numbered wins
  EXPECT_EQ(Translate("Settings", 1, 1, 0), "Magisch");              // then [magic]
  EXPECT_EQ(Translate("  Indented", 1, 2, 0), "  Einger\xFC""ckt");
  EXPECT_EQ(Translate("x", 1500, 3040, 1), "Zeile\r\neins");
}

TEST_F(TranslateTest, CacheIsKeyedByIdsAndText) {
  InitLanguage("");
  EXPECT_EQ(Translate("Delete a.txt?", 900, 1, 0), "Delete a.txt?");
  EXPECT_EQ(Translate("Delete b.txt?", 900, 1, 0), "Delete b.txt?");
  // This call gets the cache entry of the first text and not that of the second, although both
  // have the same ids.
  EXPECT_EQ(Translate("Delete a.txt?", 900, 1, 0), "Delete a.txt?");
}

TEST_F(TranslateTest, ShowIdsForUntranslatedTextsOnly) {
  // Set before InitLanguage, because InitLanguage does not reset it.
  ShowTranslationIds();
  InitLanguage("DEU");
  EXPECT_EQ(Translate("Untranslated", 1500, 3041, 0), "1500-3041>0");
  EXPECT_EQ(Translate("Settings", 1500, 3040, 0), "Einstellungen");
  // An empty text returns before any ids are shown.
  EXPECT_EQ(Translate("", 1500, 3041, 0), "");
}

TEST_F(TranslateTest, CollectorGetsUntranslatedTextsAtFree) {
  // An empty translate.txt is enough to switch the collector on.
  test::writeFile(lang + "translate.txt", "");
  InitLanguage("DEU");
  Translate(" New\r\ntext ", 1500, 4000, 2);
  Translate("Settings", 1500, 3040, 0);
  FreeLanguage();
  TMemIniFile collected(lang + "translate.txt");
  // The outer blanks are stored as \s and CR LF as \n.
  EXPECT_EQ(collected.ReadString("1500-4000", "2", ""), "\\sNew\\ntext\\s");
  // Translated texts are not collected.
  EXPECT_FALSE(collected.SectionExists("1500-3040"));
  EXPECT_EQ(collected.ReadString("current", "shortlanguagename", ""), "DEU");
  EXPECT_EQ(collected.ReadString("current", "languagename", ""), "German (Germany)");
}

TEST_F(TranslateTest, NoCollectorWithoutTranslateTxt) {
  InitLanguage("DEU");
  Translate("New", 1, 1, 0);
  FreeLanguage();
  EXPECT_FALSE(FileExists(lang + "translate.txt"));
}

TEST_F(TranslateTest, InitRunsOnceUntilFree) {
  InitLanguage("FRA");
  InitLanguage("DEU");  // ignored
  EXPECT_EQ(GetLanguageName(), "FRA");
  FreeLanguage();
  InitLanguage("DEU");
  EXPECT_EQ(GetLanguageName(), "DEU");
}

TEST_F(TranslateTest, LanguageNameCannotLeaveTheLangFolder) {
  test::writeFile(f.programFolder() + "evil.ini", "[1-1]\r\n0=evil\r\n");
  ::setenv("LC_ALL", "C", 1);
  InitLanguage("../evil");
  EXPECT_EQ(GetLanguageName(), "");
  EXPECT_EQ(Translate("good", 1, 1, 0), "good");
}

TEST_F(TranslateTest, ListLanguages) {
  // translate.txt is not listed, because only *.ini files are.
  test::writeFile(lang + "translate.txt", "");
  std::vector<std::string> list;
  ListLanguages(list);
  EXPECT_EQ(list, (std::vector<std::string>{"Default", "English", "DEU | Deutsch",
                                            "FRA | Fran\xE7""ais"}));
}

}  // namespace
}  // namespace vel
