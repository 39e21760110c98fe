/*
 * Drives a main window's command bars through the GUI fixture. Clicks on tool buttons must reach
 * the add-in's Click handler and honour its cancel. Bars and controls that an add-in creates or
 * changes must be drawn, styled, moved and hidden as the object model says. Widgets are found by
 * the object names the view gives them, after g.pump() has let the posted refresh run.
 */
#include "mailhost/gui/commandbarview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <fstream>
#include <sstream>

#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/gui/guifixture.h"

using namespace mailhost;

namespace {

// Tool buttons carry their action's name, which is the control's caption or else its tooltip; a
// null bar gives null.
QToolButton* button(QToolBar* bar, const QString& name) {
  return bar ? bar->findChild<QToolButton*>(name) : nullptr;
}

// Reads a whole file from the fixture's profile directory; a missing file gives an empty string.
std::string profileFile(GuiFixture& g, const char* name) {
  std::ifstream in(g.f.profileDir() / name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(CommandBarView, ToolbarClickReachesTheAddinAndHonoursItsCancel) {
  GuiFixture g(true);
  QToolBar* standard = g.main().commandBars().toolBar("Standard");
  ASSERT_TRUE(standard);
  QToolButton* test = button(standard, "Test button");
  ASSERT_TRUE(test) << "the add-in's button is drawn";
  // The click runs the control's Execute, and pump lets queued work finish before the log is read.
  QTest::mouseClick(test, Qt::LeftButton);
  g.pump();
  auto log = g.addinLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Click"), 1);

  // The add-in cancels the host's own New button: no composer opens.
  QTest::mouseClick(button(standard, "New"), Qt::LeftButton);
  g.pump();
  log = g.addinLog();
  // The add-in's handler cancels New, so the host's composer must not open.
  EXPECT_EQ(log.back(), "Click:New cancelled");
  EXPECT_FALSE(GuiFixture::topLevel("composer"));

  // Without the add-in the click opens it.
  g.runner->disconnect("MailhostTest.TestAddin");
  g.pump();
  // The tool bar is looked up again each time, since a structural change replaces the drawn tool
  // bars.
  EXPECT_FALSE(button(g.main().commandBars().toolBar("Standard"), "Test button"))
      << "a control deleted goes from the window";
  QTest::mouseClick(button(g.main().commandBars().toolBar("Standard"), "New"), Qt::LeftButton);
  g.pump();
  auto* composer = GuiFixture::topLevel("composer");
  ASSERT_TRUE(composer);
  composer->close();
}

TEST(CommandBarView, BarsAndControlsAreDrawnAsTheAddinSetsThem) {
  GuiFixture g;
  auto bars = g.explorer()->CommandBars();
  auto bar = bars->Add(Variant("Velmorant"), {}, {}, false);
  bar->SetPosition(msoBarTop);
  bar->SetVisible(true);
  auto spam =
      QueryInterface<CommandBarButton>(bar->Controls()->Add(msoControlButton, {}, {}, {}, true));
  // With an empty caption the button is named and labelled by its tooltip.
  spam->SetCaption("");
  spam->SetTooltipText("Consider as Spam");
  spam->SetStyle(msoButtonIconAndCaption);
  auto white =
      QueryInterface<CommandBarButton>(bar->Controls()->Add(msoControlButton, {}, {}, {}, true));
  white->SetTooltipText("Whitelist this FROM");
  // This is the second control of its bar, so its group start draws a separator before it.
  white->SetBeginGroup(true);
  // A pop-up on an existing bar becomes a tool button whose menu holds the pop-up's controls.
  auto popup = QueryInterface<CommandBarPopup>(
      bars->Item("Standard")->Controls()->Add(msoControlPopup, {}, {}, {}, true));
  popup->SetCaption("Velmorant OL");
  popup->Controls()->Add(msoControlButton, {}, {}, {}, true)->SetCaption("Setup...");
  g.pump();

  auto& view = g.main().commandBars();
  QToolBar* toolBar = view.toolBar("Velmorant");
  ASSERT_TRUE(toolBar);
  EXPECT_EQ(g.main().toolBarArea(toolBar), Qt::TopToolBarArea);
  QToolButton* spamButton = button(toolBar, "Consider as Spam");
  ASSERT_TRUE(spamButton);
  EXPECT_EQ(spamButton->text(), "Consider as Spam") << "no caption, no face: the tooltip shows";
  EXPECT_EQ(spamButton->toolTip(), "Consider as Spam");
  QToolButton* menuButton = button(view.toolBar("Standard"), "Velmorant OL");
  ASSERT_TRUE(menuButton);
  auto* menu = menuButton->defaultAction()->menu<QMenu*>();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions().at(0)->text(), "Setup...");
  EXPECT_EQ(menuButton->popupMode(), QToolButton::InstantPopup);

  // State, faces and places follow the bars.
  spam->SetPicture(
      std::make_shared<PictureDisp>(16, 16, std::vector<std::uint32_t>(256, 0xCC0000)));
  white->SetEnabled(false);
  spam->SetVisible(true);
  bar->SetPosition(msoBarBottom);
  g.pump();
  spamButton = button(view.toolBar("Velmorant"), "Consider as Spam");
  ASSERT_TRUE(spamButton);
  EXPECT_FALSE(spamButton->icon().isNull());
  EXPECT_EQ(spamButton->toolButtonStyle(), Qt::ToolButtonIconOnly) << "a face and no caption";
  EXPECT_FALSE(button(view.toolBar("Velmorant"), "Whitelist this FROM")->isEnabled());
  EXPECT_EQ(g.main().toolBarArea(view.toolBar("Velmorant")), Qt::BottomToolBarArea);

  // The user hides the bar: kept in the profile as the object model keeps bars.
  view.toolBar("Velmorant")->toggleViewAction()->trigger();
  g.pump();
  EXPECT_FALSE(bar->Visible());
  const std::string kept = profileFile(g, CommandBarStore::kFileName);
  EXPECT_NE(kept.find("bar\texplorer\tVelmorant\t3\t0"), std::string::npos) << kept;
}
