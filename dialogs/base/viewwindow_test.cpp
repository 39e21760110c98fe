/*
 * Tests the text viewer: its title, filling from a resource found regardless of case, keeping the
 * memo for a missing or path-like name, and closing by Esc or the Close button. A screenshot
 * fixture shows the licence text under its caption.
 */
#include "dialogs/base/viewwindow.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "controls/testsupport/guitestmain.h"

namespace vel {
namespace {

TEST(TextViewer, ShowsTheLibrarysTextAndKeepsTheMemoForAMissingOne) {
  Tfurlanswer viewer;
  EXPECT_EQ(viewer.windowTitle(), "content");
  // Upper case still finds the lower-case resource file.
  ShowResourceText(viewer, "MAXMINDL");
  EXPECT_TRUE(viewer.mcontent()->toPlainText().contains("GeoLite data created by MaxMind"));
  EXPECT_FALSE(viewer.mcontent()->toPlainText().contains('\r'));
  viewer.mcontent()->setPlainText("kept");
  ShowResourceText(viewer, "nosuchtext");
  // The loader refuses a name with a path before any file is tried, so the memo stays "kept".
  ShowResourceText(viewer, "../res/maxmindl");
  EXPECT_EQ(viewer.mcontent()->toPlainText(), "kept");
}

// Without a window manager there is no title bar to close it by: Esc and Close do.
TEST(TextViewer, EscAndCloseCloseIt) {
  const struct {
    const char* name;
    std::function<void(Tfurlanswer&)> close;
  } ways[] = {
      {"Esc", [](Tfurlanswer& v) { QTest::keyClick(&v, Qt::Key_Escape); }},
      {"Close",
       [](Tfurlanswer& v) {
         // Found by the object name closeButton gives it.
         QTest::mouseClick(v.findChild<QPushButton*>("bclose"), Qt::LeftButton);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    Tfurlanswer viewer;
    viewer.show();
    viewer.activateWindow();
    // Key clicks reach the dialog only once it is active, so the Esc case waits for that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    way.close(viewer);
    // Both ways only hide the dialog; the object lives on until the loop's iteration ends.
    EXPECT_FALSE(viewer.isVisible());
  }
}

VEL_SCREENSHOT(dialogs_textviewer) {
  auto viewer = std::make_unique<Tfurlanswer>();
  viewer->setWindowTitle(kMaxMindLicenseCaption);
  ShowResourceText(*viewer, kMaxMindLicenseResource);
  return viewer;
}

}  // namespace
}  // namespace vel
