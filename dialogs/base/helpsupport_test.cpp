/*
 * Tests ShowHelp against a help folder written into a scratch program folder: the alias lookup and
 * its fallbacks, the not-found record, the language sub-folder, the .shtml swap, a missing ini,
 * and the hand-over to the help window. Files given to the shell are collected in
 * shell.openedFiles, and shell.result sets the outcome the shell reports.
 */
#include "dialogs/base/helpsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <filesystem>
#include <string>

#include "controls/shellservice.h"
#include "core/base/inifiles.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/base/helpwindow.h"

namespace vel {
namespace {

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    help = folders.programFolder() + "htmlhelp/";
    // Alias 1502 names a .shtml page while the top level holds only general.html, so that page is
    // reached only through the swap to .html.
    test::writeFile(help + "htmlhelp.ini",
                    "[alias]\r\n0=index.html\r\n1500=settings.html\r\n1502=general.shtml\r\n"
                    "1510=dnsbl.html\r\n");
    for (const char* page : {"index.html", "settings.html", "general.html", "dnsbl.html"})
      test::writeFile(help + page, "<html></html>");
    // The XX copy has both names: the .shtml one passes the language-folder existence check, and
    // the .html one is what opens.
    test::writeFile(help + "XX/general.shtml", "<html></html>");
    test::writeFile(help + "XX/general.html", "<html></html>");
  }
  // Absolute form, to compare with the path ShowHelp handed to the shell.
  QString page(const std::string& name) const {
    return QFileInfo(QString::fromStdString(help + name)).absoluteFilePath();
  }
  test::ScopedFolders folders;
  std::string help;
  RecordingShellService shell;
  ScopedUiService<ShellService> useShell{shell};
};

// Traced: 1500/1520 has no item alias, so form 1500 gives settings.html; 1510/0 skips item 0 and
// uses form 1510's dnsbl.html; 1200/1210 and 9999/-1 find neither and fall back to alias 0.
TEST_F(Help, ItemPageFormPageOrDefaultPage) {
  struct Case {
    const char* name;
    int32_t form;
    int32_t item;
    const char* opened;
  } cases[] = {
      {"item alias", 1500, 1510, "dnsbl.html"},
      {"no item alias: the form's page", 1500, 1520, "settings.html"},
      {"item id 0 is no item", 1510, 0, "dnsbl.html"},
      {"neither: the default page", 1200, 1210, "index.html"},
      {"no control id", 9999, -1, "index.html"},
  };
  for (const auto& c : cases) {
    shell.openedFiles.clear();
    ShowHelp(c.form, c.item);
    EXPECT_EQ(shell.openedFiles, QStringList{page(c.opened)}) << c.name;
  }
  // Read again from disk, so this checks what helpPage wrote with UpdateFile.
  TMemIniFile ini(help + "htmlhelp.ini");
  EXPECT_EQ(ini.ReadSectionPairs("notfoundalias-formindex-itemindex"),
            (std::vector<std::pair<std::string, std::string>>{{"1200", "1210"}, {"9999", "-1"}}))
      << "only requests that fell back to the default page are recorded";
}

TEST_F(Help, LanguageFolderAndShtmlPages) {
  // No language loaded: general.shtml resolves to the top-level general.html.
  ShowHelp(1500, 1502);
  {
    test::ScopedLanguage lang(folders, "[language]\r\nlanguagename=Test\r\n");
    // With the language loaded, the XX copy exists, so XX/general.html opens.
    ShowHelp(1500, 1502);
    ShowHelp(1500, 1510);  // not translated: the page of the help folder
  }
  EXPECT_EQ(shell.openedFiles,
            (QStringList{page("general.html"), page("XX/general.html"), page("dnsbl.html")}));
}

TEST_F(Help, NothingWithoutHelpIniOrDefaultPage) {
  // Without the ini, openHelpIni returns null and nothing is opened.
  std::filesystem::remove(help + "htmlhelp.ini");
  ShowHelp(1500, 0);
  EXPECT_TRUE(shell.openedFiles.isEmpty());
  // Once it is there, the next request reads it.
  test::writeFile(help + "htmlhelp.ini", "[alias]\r\n1500=settings.html\r\n");
  // Neither 1210, 1200 nor 0 has an alias, so helpPage returns empty and records nothing, which is
  // why the section is absent below.
  ShowHelp(1200, 1210);
  EXPECT_TRUE(shell.openedFiles.isEmpty()) << "no alias and no default page";
  ShowHelp(1500, 0);
  EXPECT_EQ(shell.openedFiles, QStringList{page("settings.html")});
  EXPECT_FALSE(
      TMemIniFile(help + "htmlhelp.ini").SectionExists("notfoundalias-formindex-itemindex"));
}

// Where the desktop has no program for a page (the shell's open fails), the page is shown in
// the program's own help window, one window for every request; a page the shell opened, or a
// missing one, changes nothing there. Steps in order, each with the page the window shows.
TEST_F(Help, PagesTheDesktopCannotOpenShowInTheHelpWindow) {
  // Alias 1530 names a file that is never written, for the missing-page step.
  test::writeFile(help + "htmlhelp.ini",
                  "[alias]\r\n1502=general.shtml\r\n1510=dnsbl.html\r\n"
                  "1530=missing.html\r\n");
  const struct {
    const char* name;
    bool shellOpens;
    int32_t item;
    int shellAsked;
    const char* shown;  // in the help window afterwards; "" no window
  } steps[] = {
      {"the desktop opens it", true, 1510, 1, ""},
      {"no program: the help window", false, 1510, 1, "dnsbl.html"},
      {"the next page, the same window", false, 1502, 1, "general.html"},
      {"a missing page", false, 1530, 0, "general.html"},
      {"the desktop opens it again", true, 1510, 1, "general.html"},
  };
  HelpWindow* first = nullptr;
  for (const auto& c : steps) {
    SCOPED_TRACE(c.name);
    // Sets whether the recorded shell reports success in this step.
    shell.result = c.shellOpens;
    shell.openedFiles.clear();
    ShowHelp(1500, c.item);
    EXPECT_EQ(shell.openedFiles.size(), c.shellAsked) << "the shell is asked first";
    HelpWindow* open = OpenHelpWindow();
    // An empty name means no help window may exist after this step.
    if (!*c.shown) {
      EXPECT_EQ(open, nullptr);
      continue;
    }
    ASSERT_NE(open, nullptr);
    if (!first) first = open;
    // Every later step must reuse the window made first.
    EXPECT_EQ(open, first);
    EXPECT_TRUE(open->isVisible());
    EXPECT_EQ(QFileInfo(open->page().toLocalFile()).absoluteFilePath(), page(c.shown));
  }
  // Deletes the one window so that the next test starts with none.
  delete OpenHelpWindow();
}

}  // namespace
}  // namespace vel
