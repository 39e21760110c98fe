/*
 * Checks that Send with no recipient keeps the composer open, shows its error and puts nothing
 * into Sent Items. A filled composer must send exactly one mail into Sent Items and close. A
 * filled composer is also rendered for a screenshot.
 */
#include "mailhost/gui/composerdialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "controls/testsupport/guitestmain.h"
#include "mailhost/gui/guifixture.h"

using namespace mailhost;

namespace {

// ASSERT_TRUE returns only from this helper, and its message names the field that is missing.
void fill(ComposerDialog& d, const char* name, const QString& text) {
  auto* edit = d.findChild<QLineEdit*>(name);
  ASSERT_TRUE(edit) << name;
  edit->setText(text);
}

}  // namespace

TEST(ComposerDialog, SendPutsTheMailIntoSentItems) {
  GuiFixture g;
  ComposerDialog d(g.f.host());
  d.show();
  auto* send = d.findChild<QPushButton*>("btnsend");
  QTest::mouseClick(send, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible()) << "nobody to send to: it stays open";
  EXPECT_TRUE(d.findChild<QLabel*>("lblerror")->isVisible());
  EXPECT_EQ(g.f.folder(olFolderSentMail)->Items()->Count(), 0);

  fill(d, "edto", QString::fromUtf8("Jörg <joerg@friends.example>; ann@a.example"));
  fill(d, "edsubject", "Saturday");
  d.findChild<QPlainTextEdit*>("edbody")->setPlainText("See you at nine.");
  QTest::mouseClick(send, Qt::LeftButton);
  g.pump();
  EXPECT_FALSE(d.isVisible());
  auto sent = g.f.folder(olFolderSentMail)->Items();
  ASSERT_EQ(sent->Count(), 1);
  auto mail = QueryInterface<MailItem>(sent->Item(1));
  EXPECT_EQ(mail->Subject(), "Saturday");
  // The stored To keeps only the display name of the first recipient, as an ANSI string, and the
  // bare address of the second.
  EXPECT_EQ(mail->To(), "J\xF6rg; ann@a.example");
  EXPECT_TRUE(mail->Sent());
}

VEL_SCREENSHOT(mailhost_composer) {
  auto shot = std::make_unique<FixtureShot>();
  // Built without a parent and filled with sample text before FixtureShot::present shows it.
  auto* d = new ComposerDialog(shot->fixture().f.host());
  fill(*d, "edfrom", "pat@home.example");
  fill(*d, "edto", "Riverside Cycling Club <news@riverside-cycling.example>");
  fill(*d, "edsubject", "Re: December rides and the winter party");
  d->findChild<QPlainTextEdit*>("edbody")->setPlainText("Count me in for the party.\n\nPat");
  return FixtureShot::present(std::move(shot), *d);
}
