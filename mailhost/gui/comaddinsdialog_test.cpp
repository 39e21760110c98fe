/*
 * Drives the COM Add-ins dialog through the main window's Tools menu, with a fixture whose runner
 * has the test add-in connected at the start. One test unchecks and then rechecks the add-in,
 * checking after each OK the connection, the add-in's own log and the stored load behavior. The
 * other points the add-in's class at a missing library and checks that apply fails, shows the
 * problem and leaves the row unchecked. A screenshot entry opens the same dialog.
 */
#include "mailhost/gui/comaddinsdialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "controls/testsupport/guitestmain.h"
#include "mailhost/gui/guifixture.h"

using namespace mailhost;

namespace {

ComAddinsDialog* openFromToolsMenu(GuiFixture& g) {
  // Actions are matched by object name; the dialog is looked up by its own object name after
  // events are pumped.
  for (auto* a : g.main().menuBar()->findChildren<QAction*>())
    if (a->objectName() == "COM Add-ins...") a->trigger();
  g.pump();
  return GuiFixture::topLevel<ComAddinsDialog>("comaddins");
}

std::uint32_t loadBehavior(GuiFixture& g) {
  // The first test asserts there is one row, so entry 0 is the test add-in.
  return g.runner->registered().at(0).loadBehavior;
}

}  // namespace

TEST(ComAddinsDialog, DisconnectsAndReconnectsTheAddin) {
  GuiFixture g(true);
  ComAddinsDialog* dialog = openFromToolsMenu(g);
  ASSERT_TRUE(dialog);
  auto* list = dialog->findChild<QListWidget*>("lbaddins");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "Mailhost test add-in");
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog->findChild<QLabel*>("lbllocation")->text(), MAILHOST_TEST_ADDIN);
  EXPECT_EQ(dialog->findChild<QLabel*>("lblbehavior")->text(), "Load at Startup");

  list->item(0)->setCheckState(Qt::Unchecked);
  QTest::mouseClick(dialog->findChild<QPushButton*>("btnok"), Qt::LeftButton);
  g.pump();
  EXPECT_FALSE(GuiFixture::topLevel("comaddins"));
  EXPECT_FALSE(g.runner->isConnected("MailhostTest.TestAddin"));
  EXPECT_EQ(g.addinLog().back(), "OnDisconnection:1");
  EXPECT_EQ(loadBehavior(g), AddinLoader::kNotLoaded) << "kept for the next start";

  dialog = openFromToolsMenu(g);
  ASSERT_TRUE(dialog);
  list = dialog->findChild<QListWidget*>("lbaddins");
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  list->item(0)->setCheckState(Qt::Checked);
  QTest::mouseClick(dialog->findChild<QPushButton*>("btnok"), Qt::LeftButton);
  g.pump();
  EXPECT_TRUE(g.runner->isConnected("MailhostTest.TestAddin"));
  auto log = g.addinLog();
  ASSERT_GE(log.size(), 2u);
  // Reconnecting logs mode 0 and still sees one explorer and one MAPI initialization, followed by
  // OnStartupComplete.
  EXPECT_EQ(log[log.size() - 2], "OnConnection:0 explorers=1 mapi=1");
  EXPECT_EQ(log.back(), "OnStartupComplete");
  EXPECT_EQ(loadBehavior(g), AddinLoader::kLoadAtStartup);
}

TEST(ComAddinsDialog, AnAddinThatCannotLoadIsReportedAndTheDialogStays) {
  GuiFixture g(true);
  // Disconnected first, so checking the row asks for a new connection.
  g.runner->disconnect("MailhostTest.TestAddin");
  ComAddinsDialog* dialog = openFromToolsMenu(g);
  ASSERT_TRUE(dialog);
  // The library moved away meanwhile.
  g.registry->setString("HKEY_CLASSES_ROOT\\CLSID\\" +
                            AddinLoader(*g.registry).clsidOf("MailhostTest.TestAddin").toString() +
                            "\\InprocServer32",
                        "", "/nonexistent/libgone.so");
  dialog->findChild<QListWidget*>("lbaddins")->item(0)->setCheckState(Qt::Checked);
  // apply is called directly so the dialog stays open to be inspected.
  EXPECT_FALSE(dialog->apply());
  auto* problems = dialog->findChild<QLabel*>("lblproblems");
  EXPECT_TRUE(problems->isVisible());
  EXPECT_TRUE(problems->text().contains("libgone.so")) << problems->text().toStdString();
  // The refill after the failure shows the real, unconnected state.
  EXPECT_EQ(dialog->findChild<QListWidget*>("lbaddins")->item(0)->checkState(), Qt::Unchecked);
  dialog->close();
}

VEL_SCREENSHOT(mailhost_comaddins) {
  auto shot = std::make_unique<FixtureShot>(true);
  ComAddinsDialog* dialog = openFromToolsMenu(shot->fixture());
  if (!dialog) return nullptr;
  return FixtureShot::present(std::move(shot), *dialog);
}
