// The pages see the dialog only through their context: no page file includes the dialog, and
// the page base includes no page (only the page table knows them all). The filter and
// information windows include nothing of the settings dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The settings source folder under the root given by VEL_TEST_SOURCE_DIR; every test here scans
// source text, not compiled code.
const fs::path kFolder = fs::path(VEL_TEST_SOURCE_DIR) / "settings";

// The library's page files: settingspage*.h and *.cpp without the tests and test helpers.
std::vector<fs::path> pageFiles() {
  // regex_match must match the whole name, so settingspagegeoip.cpp and the base settingspage.h
  // pass (\w* may be empty) while settingspage.h.bak does not.
  static const std::regex page(R"(settingspage\w*\.(h|cpp))");
  static const std::regex testOnly(R"(.*(_test\.cpp|testutil\.h)$)");
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kFolder)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, page) && !std::regex_match(name, testOnly))
      files.push_back(entry.path());
  }
  return files;
}

std::vector<std::string> includesOf(const fs::path& file) {
  // Only quoted includes are captured: angle-bracket ones such as <QLabel> never match, and a line
  // commented out with // does not match because only blanks may precede the hash.
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::ifstream in(file);
  std::vector<std::string> found;
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, include)) found.push_back(m[1]);
  return found;
}

TEST(SettingsPageIncludes, NoPageFileIncludesTheDialog) {
  const std::vector<fs::path> files = pageFiles();
  // The lower bound stops a wrong folder or a broken pattern from finding no files and passing
  // with nothing checked.
  ASSERT_GE(files.size(), 40u) << kFolder;
  for (const fs::path& file : files)
    for (const std::string& inc : includesOf(file))
      for (const char* dialog :
           {"dialogs/settings/fbasesettings.h", "dialogs/settings/fOLsettings.h"})
        EXPECT_NE(inc, dialog) << file.filename() << " includes the dialog";
}

TEST(SettingsPageIncludes, ThePageBaseIncludesNoPage) {
  const std::vector<std::string> allowed = {"dialogs/settings/settingspage.h",
                                            "dialogs/settings/settingspagecontext.h"};
  for (const char* name : {"settingspage.h", "settingspage.cpp"}) {
    const std::vector<std::string> includes = includesOf(kFolder / name);
    // An empty list means the file could not be read or has no quoted includes, so the test stops
    // there.
    ASSERT_FALSE(includes.empty()) << name;
    for (const std::string& inc : includes) {
      // rfind(prefix, 0) == 0 is a starts-with test; of the includes counted as pages, only the
      // base and its context are allowed.
      const bool page = inc.rfind("dialogs/settings/settingspage", 0) == 0;
      EXPECT_TRUE(!page || std::find(allowed.begin(), allowed.end(), inc) != allowed.end())
          << name << " includes " << inc;
    }
  }
}

TEST(SettingsPageIncludes, TheOtherFeatureFoldersIncludeNoSettingsFile) {
  static const std::regex testOnly(R"(.*(_test\.cpp|testutil\.h)$)");
  for (const char* folder : {"filters", "info"}) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kFolder.parent_path() / folder)) {
      const std::string name = entry.path().filename().string();
      if (std::regex_match(name, testOnly)) continue;
      ++files;
      for (const std::string& inc : includesOf(entry.path()))
        EXPECT_NE(inc.rfind("dialogs/settings/", 0), 0u)
            << folder << "/" << name << " includes " << inc;
    }
    // Each folder must hold at least five files that are not tests, so an empty or nearly empty
    // folder cannot pass.
    EXPECT_GT(files, 4) << folder;
  }
}

}  // namespace
