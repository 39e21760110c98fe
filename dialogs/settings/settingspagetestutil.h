// Helpers for the tests of the settings pages only: a data folder and a program folder of
// their own, the program folder holding the shipped catalogue, rules and language profiles,
// a dialog over them, its pages, and demo content for the screenshots. Header-only; not part
// of the library.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/settings/fOLsettings.h"

namespace vel::test {

// A shipped file of data/ in the source tree, and one the build makes into bin/.
inline std::string sourceDataFile(const char* name) {
  return std::string(VEL_TEST_SOURCE_DIR) + "/../data/" + name;
}
inline std::string builtDataFile(const char* name) {
  return std::string(VEL_TEST_BINARY_DIR) + "/../bin/" + name;
}

// Copies the shipped dnsbl.ini and filter.dat (and languages.def when the build made it)
// into the program folder.
inline void installShippedData(const ScopedFolders& folders) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folders.programFolder(), ec);
  for (const char* name : {kDnsblIni, kFilterDat})
    fs::copy_file(sourceDataFile(name), folders.programFolder() + name,
                  fs::copy_options::overwrite_existing, ec);
  fs::copy_file(builtDataFile(kLanguagesDef), folders.programFolder() + kLanguagesDef,
                fs::copy_options::overwrite_existing, ec);
}

// A user's data as the screenshots show it.
inline void writeDemoData(const ScopedFolders& folders) {
  const std::string d = folders.dataFolder();
  writeFile(d + kUserIni,
            "[usermain]\r\nenabled=1\r\nmovetofolder=1\r\ntargetfolder=/Personal Folders/Spam\r\n"
            "[languagecheck]\r\nenabled=1\r\nPortuguese=Portuguese\r\nIndonesian=Indonesian\r\n"
            "[geoip]\r\nenabled=1\r\nblocked=.CN.KR.\r\n"
            "[extrawatchers]\r\ncount=1\r\n0=/Personal Folders/Inbox/Lists\r\n");
  writeFile(d + kWhitelistOn, "friend@example.org\r\n*@family.example\r\nboss@work.example\r\n");
  writeFile(d + kWhitelistOff, "old@example.net\r\n");
  writeFile(d + kBlacklistOn, "*@bulkmail.example\r\ndeals@promo.example\r\n");
  writeFile(d + kListsWbd, "alice@example.com|45500\r\nbob@example.com|45510\r\n");
  writeFile(d + kListsWbc, "carol@example.com|45512\r\n");
  writeFile(d + kWhitelistFilesFolder + "club members.txt", "x@club.example\r\n");
  writeFile(d + kStatisticsFolder + "2024-05.ini",
            "[detector]\r\nBLAST=120\r\nDNSBL=45\r\nFilterSpam=30\r\nBlacklist=12\r\n"
            "[day]\r\n1=20\r\n2=31\r\n3=18\r\n4=25\r\n");
  writeFile(d + kStatisticsFolder + "2024-06.ini",
            "[detector]\r\nBLAST=140\r\nDNSBL=38\r\nFilterSpam=41\r\nBlacklist=9\r\n"
            "[day]\r\n1=22\r\n2=27\r\n3=30\r\n");
}

// The screenshot's dialog reads folders of its own, kept as long as the dialog.
class FolderHolder : public QObject {
 public:
  FolderHolder() {
    installShippedData(folders);
    writeDemoData(folders);
  }
  ScopedFolders folders;
};

// Brings the inner tab page `name` of a page to the front.
inline void showInner(QWidget* form, const char* name) {
  QWidget* page = form->findChild<QWidget*>(name);
  ASSERT_NE(page, nullptr) << name;
  auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget());
  ASSERT_NE(tabs, nullptr) << name;
  tabs->setCurrentWidget(page);
}

// Answers the next yes/no question (Yes: mrYes) and counts the questions asked.
inline void answerYesNo(bool yes, int* asked = nullptr) {
  whenModal([yes, asked](QWidget* w) {
    if (asked) ++*asked;
    QTest::mouseClick(child<QPushButton>(w, yes ? "byes" : "bno"), Qt::LeftButton);
  });
}

// Types text into the next input query and confirms it (or cancels).
inline void answerInput(const std::string& text, bool ok = true) {
  whenModal([text, ok](QWidget* w) {
    child<QLineEdit>(w, "Edit")->setText(QString::fromLatin1(text.c_str()));
    QTest::mouseClick(child<QPushButton>(w, ok ? "OKButton" : "CancelButton"), Qt::LeftButton);
  });
}

// A test of the real dialog over folders of its own with the shipped data.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override { installShippedData(folders); }
  std::string data(const std::string& name) const { return folders.dataFolder() + name; }
  std::string userIni() const { return data(kUserIni); }
  void writeUserIni(const std::string& text) { writeFile(userIni(), text); }
  TMemIniFile ini() const { return TMemIniFile(userIni()); }
  TFormPtr<TFormOLSettings> open() { return CreateForm<TFormOLSettings>(0); }
  template <class Page>
  static Page* page(TFormOLSettings& form, const char* sheet) {
    auto* p = dynamic_cast<Page*>(form.Page(sheet));
    EXPECT_NE(p, nullptr) << sheet;
    return p;
  }
  template <class T>
  static T* control(QWidget* form, const char* name) {
    return child<T>(form, name);
  }

  ScopedFolders folders;
};

}  // namespace vel::test
