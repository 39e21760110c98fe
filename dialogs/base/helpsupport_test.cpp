#include "dialogs/base/helpsupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <filesystem>
#include <string>

#include "controls/shellservice.h"
#include "core/base/inifiles.h"
#include "dialogs/base/dialogtestutil.h"

namespace vel {
namespace {

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    help = folders.programFolder() + "htmlhelp/";
    test::writeFile(help + "htmlhelp.ini",
                    "[alias]\r\n0=index.html\r\n1500=settings.html\r\n1502=general.shtml\r\n"
                    "1510=dnsbl.html\r\n");
    for (const char* page : {"index.html", "settings.html", "general.html", "dnsbl.html"})
      test::writeFile(help + page, "<html></html>");
    test::writeFile(help + "XX/general.shtml", "<html></html>");
    test::writeFile(help + "XX/general.html", "<html></html>");
  }
  QString page(const std::string& name) const {
    return QFileInfo(QString::fromStdString(help + name)).absoluteFilePath();
  }
  test::ScopedFolders folders;
  std::string help;
  RecordingShellService shell;
  ScopedUiService<ShellService> useShell{shell};
};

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
  TMemIniFile ini(help + "htmlhelp.ini");
  EXPECT_EQ(ini.ReadSectionPairs("notfoundalias-formindex-itemindex"),
            (std::vector<std::pair<std::string, std::string>>{{"1200", "1210"}, {"9999", "-1"}}))
      << "only requests that fell back to the default page are recorded";
}

TEST_F(Help, LanguageFolderAndShtmlPages) {
  ShowHelp(1500, 1502);
  {
    test::ScopedLanguage lang(folders, "[language]\r\nlanguagename=Test\r\n");
    ShowHelp(1500, 1502);
    ShowHelp(1500, 1510);  // not translated: the page of the help folder
  }
  EXPECT_EQ(shell.openedFiles,
            (QStringList{page("general.html"), page("XX/general.html"), page("dnsbl.html")}));
}

TEST_F(Help, NothingWithoutHelpIniOrDefaultPage) {
  std::filesystem::remove(help + "htmlhelp.ini");
  ShowHelp(1500, 0);
  EXPECT_TRUE(shell.openedFiles.isEmpty());
  // Once it is there, the next request reads it.
  test::writeFile(help + "htmlhelp.ini", "[alias]\r\n1500=settings.html\r\n");
  ShowHelp(1200, 1210);
  EXPECT_TRUE(shell.openedFiles.isEmpty()) << "no alias and no default page";
  ShowHelp(1500, 0);
  EXPECT_EQ(shell.openedFiles, QStringList{page("settings.html")});
  EXPECT_FALSE(
      TMemIniFile(help + "htmlhelp.ini").SectionExists("notfoundalias-formindex-itemindex"));
}

}  // namespace
}  // namespace vel
