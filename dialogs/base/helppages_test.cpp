// The shipped help pages (the build tree's copy beside the program): every help request that a
// window of this program can make opens a page of its own, and the pages are safe to open.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "controls/shellservice.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "dialogs/base/helpsupport.h"
#include "dialogs/base/parentedwnd.h"
#include "dialogs/settings/fOLsettings.h"
#include "dialogs/settings/settingspage.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

const fs::path kShippedHelp = fs::path(VEL_TEST_BINARY_DIR) / ".." / "bin" / "htmlhelp";

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The form whose help routing a widget's F1 goes through.
TParentedFormBase* formOf(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* form = qobject_cast<TParentedFormBase*>(w)) return form;
  return nullptr;
}

using HelpRequest = std::pair<int32_t, int32_t>;

// Every (form id, control id) pair that F1 can send from any control of the window (and with no
// control at all), for every dialog among the screenshots of this program.
std::map<HelpRequest, std::string> requestsOfAllWindows() {
  std::map<HelpRequest, std::string> requests;
  std::string window;
  SetHelpCallback([&](int32_t form, int32_t item) { requests.emplace(HelpRequest{form, item}, window); });
  for (const RegisteredScreenshot& shot : registeredScreenshots()) {
    std::unique_ptr<QWidget> top = shot.factory();
    if (!top) continue;
    QList<TParentedFormBase*> forms = top->findChildren<TParentedFormBase*>();
    if (auto* form = qobject_cast<TParentedFormBase*>(top.get())) forms.push_back(form);
    for (TParentedFormBase* form : forms) {
      window = shot.name + " (" + form->objectName().toStdString() + ")";
      form->ShowHelpFor(nullptr);
      form->ShowHelpFor(form);
      for (QWidget* w : form->findChildren<QWidget*>())
        if (formOf(w) == form) form->ShowHelpFor(w);
    }
  }
  SetHelpCallback(nullptr);
  return requests;
}

class HelpPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(kShippedHelp / kHtmlHelpIni)) << kShippedHelp;
    help = fs::path(folders.programFolder()) / "htmlhelp";
    fs::create_directories(help.parent_path());
    fs::copy(kShippedHelp, help, fs::copy_options::recursive);
  }
  std::vector<std::string> fellBack() const {
    return TMemIniFile((help / kHtmlHelpIni).string()).ReadSection(kHelpNotFoundSection);
  }

  test::ScopedFolders folders;
  fs::path help;
  RecordingShellService shell;
  ScopedUiService<ShellService> useShell{shell};
};

TEST_F(HelpPages, EveryWindowsHelpRequestOpensAPageOfItsOwn) {
  const std::map<HelpRequest, std::string> requests = requestsOfAllWindows();
  // The windows' own folders are gone: back to this test's program folder.
  ResetFolderCaches();
  SetProgramFileName(folders.programFolder() + "velmorant.so");
  ASSERT_GT(requests.size(), 30u) << "the windows' help ids were not collected";
  const TMemIniFile ini((help / kHtmlHelpIni).string());
  std::set<int32_t> formIds;
  for (const auto& [request, window] : requests) {
    const auto [form, item] = request;
    SCOPED_TRACE(window + ": form " + std::to_string(form) + ", control " + std::to_string(item));
    formIds.insert(form);
    // Each help id of a window or control has a page of its own.
    for (int32_t id : {form, item}) {
      if (id >= 1) {
        EXPECT_TRUE(ini.ValueExists(kHelpAliasSection, std::to_string(id))) << id;
      }
    }
    shell.openedFiles.clear();
    ShowHelp(form, item);
    ASSERT_EQ(shell.openedFiles.size(), 1) << "no page opened; refused: "
                                           << shell.refusedItems.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(shell.openedFiles.front()).isFile());
    // Only windows without a help id of their own may land on the default page.
    if (form != 0) {
      const std::vector<std::string> keys = fellBack();
      EXPECT_EQ(std::count(keys.begin(), keys.end(), std::to_string(form)), 0);
    }
  }
  // The windows that carry their own help id.
  for (int32_t id : {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1800, 1900, 2800, 2900, 3000, 3100})
    EXPECT_TRUE(formIds.count(id)) << "no window asked with form id " << id;
}

// The options that no part of the program reads (the dialog only keeps their keys): the help
// entry of each, found by F1 on its control, says so. An entry names the keys it speaks of
// (<dt data-keys="section/key ...">), and names only such keys.
TEST_F(HelpPages, EveryOptionThatNothingReadsIsDescribedAsSuch) {
  static const QString kKept = "is kept, but it does not change how mail is judged";
  // Keys read by nothing whose control does something else as well.
  static const std::set<std::string> kControlActsOtherwise = {
      "msgsecure/securetype",  // also sets the selected type's key, read by the attachment rules
  };
  static const QRegularExpression entry(R"re(<dt data-keys="([^"]*)">.*?</dt>\s*<dd>(.*?)</dd>)re",
                                        QRegularExpression::DotMatchesEverythingOption);
  auto keyName = [](const TUserIniKey& k) { return std::string(k.Section) + "/" + k.Ident; };
  auto form = CreateForm<TFormOLSettings>(0);
  HelpRequest asked{0, 0};
  SetHelpCallback([&asked](int32_t f, int32_t c) { asked = {f, c}; });
  std::set<std::string> described;
  for (const TKeyBinder::TBoundControl& b : form->Binder().Bindings()) {
    const TUserIniKey& key = *b.Binding.Key;
    if (!key.DialogOnly() || kControlActsOtherwise.count(keyName(key))) continue;
    // A control the dialog carries without showing it has no help entry.
    auto* page = b.Control->parentWidget();
    while (page && !qobject_cast<TSettingsPage*>(page)) page = page->parentWidget();
    if (!page || !b.Control->isVisibleTo(page)) continue;
    SCOPED_TRACE(keyName(key) + " (" + b.Control->objectName().toStdString() + ")");
    form->ShowHelpFor(b.Control);
    shell.openedFiles.clear();
    ShowHelp(asked.first, asked.second);
    ASSERT_EQ(shell.openedFiles.size(), 1);
    const QString text = QString::fromStdString(readAll(shell.openedFiles.front().toStdString()));
    bool found = false;
    for (auto it = entry.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      if (!m.captured(1).split(' ').contains(QString::fromStdString(keyName(key)))) continue;
      found = true;
      EXPECT_TRUE(m.captured(2).contains(kKept)) << m.captured(2).toStdString();
    }
    EXPECT_TRUE(found) << "no entry of " << shell.openedFiles.front().toStdString()
                       << " names the key";
    described.insert(keyName(key));
  }
  SetHelpCallback(nullptr);
  EXPECT_EQ(described, (std::set<std::string>{"tsalb/minneeded", "tsalb/nospamscoreonly",
                                              "tsalb/blastscorepoints", "extraoption/startupdelay",
                                              "statistics/maxage"}))
      << "the options shown that nothing reads";
  // The other way round: an entry names only keys that nothing reads (a key that gets a
  // reader needs its help written anew).
  for (const fs::directory_entry& file : fs::directory_iterator(help)) {
    const QString text = QString::fromStdString(readAll(file.path()));
    for (auto it = entry.globalMatch(text); it.hasNext();)
      for (const QString& name : it.next().captured(1).split(' '))
        EXPECT_TRUE(described.count(name.toStdString()))
            << file.path().filename().string() << ": " << name.toStdString();
  }
}

TEST_F(HelpPages, EveryAliasNamesAPage) {
  TMemIniFile ini((help / kHtmlHelpIni).string());
  const std::vector<std::string> ids = ini.ReadSection(kHelpAliasSection);
  ASSERT_FALSE(ids.empty());
  EXPECT_TRUE(ini.ValueExists(kHelpAliasSection, "0")) << "a default page";
  for (const std::string& id : ids) {
    const std::string page = ini.ReadString(kHelpAliasSection, id, "");
    EXPECT_TRUE(fs::is_regular_file(help / page)) << id << "=" << page;
  }
}

// Pages open in the user's browser from the local disk: no scripts, no frames or plug-ins, nothing
// fetched from elsewhere, and every link and picture resolves inside the help folder.
TEST_F(HelpPages, PagesAreSelfContainedAndLinksResolve) {
  static const QRegularExpression active(
      R"re(<\s*(script|iframe|frame|object|embed|applet|form|meta\s+http-equiv)\b|\son\w+\s*=|javascript:|@import|url\s*\()re",
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression reference(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re",
                                            QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression title(R"(<title>[^<]+</title>)");
  int pages = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(help)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".html" && ext != ".css") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const QString text = QString::fromStdString(readAll(entry.path()));
    EXPECT_FALSE(active.match(text).hasMatch()) << active.match(text).captured(0).toStdString();
    if (ext == ".css") continue;
    ++pages;
    EXPECT_TRUE(title.match(text).hasMatch());
    for (auto it = reference.globalMatch(text); it.hasNext();) {
      const QString target = it.next().captured(1);
      SCOPED_TRACE(target.toStdString());
      EXPECT_FALSE(target.contains(':') || target.startsWith('/') || target.contains(".."))
          << "only relative links inside the help folder";
      const QString file = target.section('#', 0, 0);
      if (!file.isEmpty()) {
        EXPECT_TRUE(fs::is_regular_file(entry.path().parent_path() / file.toStdString()));
      }
    }
  }
  EXPECT_GT(pages, 30);
}

}  // namespace
}  // namespace vel
