#include "dialogs/base/viewwindow.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "controls/testsupport/guitestmain.h"

namespace vel {
namespace {

TEST(TextViewer, ShowsTheLibrarysTextAndKeepsTheMemoForAMissingOne) {
  Tfurlanswer viewer;
  EXPECT_EQ(viewer.windowTitle(), "content");
  ShowResourceText(viewer, "MAXMINDL");
  EXPECT_TRUE(viewer.mcontent()->toPlainText().contains("GeoLite data created by MaxMind"));
  EXPECT_FALSE(viewer.mcontent()->toPlainText().contains('\r'));
  viewer.mcontent()->setPlainText("kept");
  ShowResourceText(viewer, "nosuchtext");
  ShowResourceText(viewer, "../res/maxmindl");
  EXPECT_EQ(viewer.mcontent()->toPlainText(), "kept");
}

VEL_SCREENSHOT(dialogs_textviewer) {
  auto viewer = std::make_unique<Tfurlanswer>();
  viewer->setWindowTitle(kMaxMindLicenseCaption);
  ShowResourceText(*viewer, kMaxMindLicenseResource);
  return viewer;
}

}  // namespace
}  // namespace vel
