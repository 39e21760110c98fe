/*
 * Tests how the code page is chosen and applied. The fixture gives each test a profile folder of
 * its own and an empty locale, then puts the user's locale variables back. The last test checks
 * that a HostFixture's code page is the process's only while the fixture lives.
 */
#include "mailhost/app/hostcodepage.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "core/base/ansicodepage.h"
#include "mailhost/api/codepage.h"
#include "mailhost/api/hosterror.h"
#include "mailhost/app/hostfixture.h"

namespace mailhost {
namespace {

namespace fs = std::filesystem;

// A profile folder of its own and the user's locale set for one test.
class CodePageChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("codepage-test-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    // All three variables are cleared so the machine's own locale cannot decide a test; their old
    // values are kept for TearDown.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      if (const char* v = getenv(name)) m_saved.emplace_back(name, v);
      unsetenv(name);
    }
  }
  void TearDown() override {
    fs::remove_all(m_dir);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
  }
  void setting(const std::string& text) { std::ofstream(m_dir / kCodePageFileName) << text; }

  fs::path m_dir;
  std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(CodePageChoice, TheProfilesSettingOverridesTheLocale) {
  setenv("LANG", "ru_RU.UTF-8", 1);
  // With no file, ru_RU gives 1251; each setting written after that wins, even one padded with
  // spaces or ending in a newline.
  EXPECT_EQ(chooseCodePage(m_dir), 1251u) << "no setting: the locale's";
  setting("1250\n");
  EXPECT_EQ(chooseCodePage(m_dir), 1250u);
  setting(" 874 ");
  EXPECT_EQ(chooseCodePage(m_dir), 874u);
  unsetenv("LANG");
  fs::remove(m_dir / kCodePageFileName);
  // With neither a file nor a locale, the choice falls back to 1252.
  EXPECT_EQ(chooseCodePage(m_dir), 1252u) << "no locale either";
}

TEST_F(CodePageChoice, ASettingTheHostDoesNotKnowIsAnError) {
  // Each one fails differently: an unknown page, text, empty, trailing junk, and a number past 32
  // bits that would otherwise wrap onto 1251.
  for (const char* bad : {"932", "65001", "cyrillic", "", "1251x", "4294968547"}) {
    setting(bad);
    EXPECT_THROW(chooseCodePage(m_dir), HostError) << bad;
  }
}

// The host makes its choice the process's when it opens the profile: what add-ins ask for and
// the host's own 8-bit texts.
TEST(HostCodePage, OpeningTheProfileMakesItTheProcesss) {
  {
    HostFixture f(1253);
    EXPECT_EQ(GetACP(), 1253u);
    EXPECT_EQ(vel::GetAnsiCodePage(), 1253);
  }
  EXPECT_EQ(GetACP(), 1252u) << "the fixture puts the one before back";
  EXPECT_EQ(vel::GetAnsiCodePage(), 1252);
}

}  // namespace
}  // namespace mailhost
