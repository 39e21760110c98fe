/*
 * Tests the about box through its OL subclass. The version label must read "V OL " plus the
 * running library's four-part version, and the box must be frameless at a fixed size. Either
 * picture must close the modal box with mrOk without opening a link. Contact must close the box
 * before the mail link opens, and the home link must open the web page. Each test installs a
 * recording shell service, so every opened link ends up in openedUrls.
 */
#include "dialogs/info/fabout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "controls/modalresult.h"
#include "controls/shellservice.h"
#include "controls/testsupport/guitestmain.h"
#include "controls/ztURLLabel.h"
#include "core/base/folders.h"
#include "core/base/testutil.h"
#include "core/base/version.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/info/fOLabout.h"

namespace vel {
namespace {

class About : public ::testing::Test {
 protected:
  // Folder and version lookups start from the program file name. TearDown clears the cached
  // folders so no test sees another test's paths.
  void SetUp() override { SetProgramFileName(GetModuleFileName()); }
  void TearDown() override { ResetFolderCaches(); }
  RecordingShellService shell;
  // The recording shell service stays installed for the fixture's lifetime, so each test starts
  // with an empty openedUrls.
  ScopedUiService<ShellService> useShell{shell};
};

TEST_F(About, ShowsTheEditionAndTheLibrarysVersion) {
  auto box = CreateForm<TOLformabout>(0);
  const QString version = test::child<QLabel>(box.get(), "lbversion")->text();
  EXPECT_EQ(version.toStdString(), "V OL " + GetFileVersionString());
  EXPECT_TRUE(QRegularExpression("^V OL \\d+\\.\\d+\\.\\d+\\.\\d+$").match(version).hasMatch());
  EXPECT_NE(version, "V OL 0.0.0.0") << "the version of the running library";
  EXPECT_EQ(box->size(), QSize(203, 379));
  EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(About, APictureClosesTheBox) {
  for (const char* picture : {"Image1", "Image2"}) {
    // whenModal runs the callback once the modal box is up. Each loop pass shows a fresh box and
    // clicks a different picture.
    test::whenModal([picture](QWidget* w) {
      QTest::mouseClick(test::child<QLabel>(w, picture), Qt::LeftButton);
    });
    EXPECT_EQ(ShowAboutBox(0), mrOk) << picture;
  }
  EXPECT_TRUE(shell.openedUrls.isEmpty());
}

TEST_F(About, ContactClosesTheBoxThenOpensTheMailLink) {
  bool closedFirst = false;
  test::whenModal([this, &closedFirst](QWidget* w) {
    auto* contact = test::child<TztURLLabel>(w, "lbcontact");
    // Qt calls slots in connection order, so this slot runs after any handler the box connected
    // when it was created. A hidden box with no URL opened yet shows the close came first.
    QObject::connect(contact, &TztURLLabel::OnClick, [w, this, &closedFirst] {
      closedFirst = !w->isVisible() && shell.openedUrls.isEmpty();
    });
    QTest::mouseClick(contact, Qt::LeftButton);
  });
  EXPECT_EQ(ShowAboutBox(0), mrOk);
  EXPECT_TRUE(closedFirst);
  EXPECT_EQ(shell.openedUrls, QStringList{kAuthorMailUrl});
}

TEST_F(About, HomeLinkOpensTheWebPage) {
  auto box = CreateForm<TOLformabout>(0);
  // Shown without exec, so the click is delivered at once and the test carries on without a modal
  // loop.
  box->show();
  QTest::mouseClick(test::child<TztURLLabel>(box.get(), "lbhome"), Qt::LeftButton);
  EXPECT_EQ(shell.openedUrls, QStringList{kHomePageUrl});
}

}  // namespace

// Builds an unshown OL about box for the screenshot harness, after setting the program file name
// the version label depends on.
VEL_SCREENSHOT(dialogs_about) {
  SetProgramFileName(GetModuleFileName());
  return std::unique_ptr<QWidget>(CreateForm<TOLformabout>(0).release());
}

}  // namespace vel
