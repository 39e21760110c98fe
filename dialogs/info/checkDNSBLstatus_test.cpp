/*
 * Runs the DNSBL check dialog from start to finish against a local DNS responder. The fixture
 * writes a catalogue, a top-level-domain list and user settings into scoped folders, delivers a
 * message, opens the dialog with short time-outs and waits for CheckFinished before it reads
 * cells, colours, the status bar or the saved settings. Other tests cover switching lists and
 * saving with OK, restarting the checks with "all lists", clipboard copy, a message without
 * addresses, translation and the neutral-IP editor. Screenshot entries build the same dialog from
 * the shipped catalogue and a sample message.
 */
#include "dialogs/info/checkDNSBLstatus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

#include "controls/StringAlignGrid.h"
#include "controls/modalresult.h"
#include "controls/testsupport/guitestmain.h"
#include "core/base/inifiles.h"
#include "core/base/testutil.h"
#include "core/engines/dnsresponder_testutil.h"
#include "dialogs/base/dialogtestutil.h"
#include "dialogs/info/folcheckDNSBLstatus.h"
#include "dialogs/settings/dnsblneutraledit.h"
#include "mailhost/app/hostfixture.h"
#include "pipeline/workerthread.h"

namespace vel {
namespace {

using namespace mailhost;

// Lists: zen (IP4, active) answers for one address; dead (IP4) never answers; uri (URL)
// lists one host; nolist and works take neither kind (their server test fails or works);
// hidden is not offered with "only primary" unless active; unused is offered only with "all".
constexpr const char* kCatalogue =
    "[control:groupings]\r\nIP4=test\r\n"
    "[zen]\r\ntype=IP4\r\nname=Zen\r\nzone=zen.test\r\nvisible=1\r\n"
    "[dead]\r\ntype=IP4\r\nname=Dead\r\nzone=dead.test\r\nvisible=1\r\n"
    "[uri]\r\ntype=URL\r\nname=Uri\r\nzone=uri.test\r\nvisible=1\r\n"
    "[nolist]\r\ntype=RHS\r\nname=NoList\r\nzone=nolist.test\r\nvisible=1\r\n"
    "[works]\r\ntype=RHS\r\nname=Works\r\nzone=works.test\r\nvisible=1\r\n"
    "[hidden]\r\ntype=IP4\r\nname=Hidden\r\nzone=hidden.test\r\n"
    "[unused]\r\ntype=IP4\r\nname=Unused\r\nzone=unused.test\r\nvisible=0\r\n"
    "[notype]\r\nname=NoType\r\nzone=notype.test\r\nvisible=1\r\n";

constexpr const char* kMessage =
    "Received: from a (a [192.0.2.10]) by mx.example.net; Mon, 15 Jan 2024 11:00:00 +0000\r\n"
    "Received: from b (b [10.0.0.1]) by a; Mon, 15 Jan 2024 10:59:00 +0000\r\n"
    "Received: from c (c [198.51.100.7]) by b; Mon, 15 Jan 2024 10:58:00 +0000\r\n"
    "From: x@spam.example\r\nTo: me@example.net\r\nSubject: offer\r\n"
    "Content-Type: text/plain\r\n\r\nVisit http://shop.spam.example/now\r\n";

// Each test gets fresh folders, a fresh responder and a fresh host, so settings files and query
// counts never carry over between tests.
class DnsblCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(folders.programFolder() + kDnsblIni, kCatalogue);
    test::writeFile(folders.dataFolder() + kTldTxt, "example\r\nnet\r\norg\r\n");
    // zen and hidden start active, and hidden only appears under "only primary" because of that.
    // The usermain key is there to show that saving keeps keys outside [activednsbls].
    test::writeFile(folders.dataFolder() + kUserIni,
                    "[activednsbls]\r\nzen=zen\r\nhidden=hidden\r\n[usermain]\r\nenabled=1\r\n");
    dns.list("10.2.0.192.zen.test");
    dns.list("spam.example.uri.test");
    dns.list("2.0.0.127.works.test");
    // The responder drops every query to dead.test, so each of those lookups ends at the dialog's
    // time-out and shows "?".
    dns.setZone("dead.test", {.delayMs = 0, .drop = true, .noiseFirst = false});
    mail = QueryInterface<MailItem>(host.deliver(kMessage));
  }
  // Worker is shared by all tests, so it is reset here; otherwise a later test would find this
  // test's worker.
  void TearDown() override { Worker.store(nullptr); }

  void open() {
    // MailItem must be set before show(), because showing the dialog fills the grid and starts the
    // lookups.
    dialog = CreateForm<TfOLcheckdnsblresults>(0);
    dialog->MailItem = mail;
    // Time-outs long enough that only the dead list meets them, however slowly the
    // responder runs.
    dialog->Resolver = {dns.server(), 2000, 1};
    // Half the default bound of 8000 ms; only the dropped zone should ever reach it.
    dialog->LookupTimeoutMs = 4000;
    dialog->show();
    // An ASSERT inside a void helper only leaves open(); the calling test keeps running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  void waitFinished() {
    QSignalSpy finished(dialog.get(), &Tfcheckdnsblresults::CheckFinished);
    // If the checks already ended before the spy existed, the signal has been and gone, and
    // waiting for it would only run into the 60 s limit.
    if (!dialog->Finished()) {
      EXPECT_TRUE(finished.wait(60000));
    }
  }
  TStringAlignGrid* grid() { return dialog->sgresults(); }
  // Searches the hidden section column from row 1, because row 0 is the header. Returns -1 if the
  // list is not offered.
  int rowOf(const QString& section) {
    for (int r = 1; r < grid()->Rowcount(); ++r)
      if (grid()->Cells(Tfcheckdnsblresults::colSection, r) == section) return r;
    return -1;
  }
  QStringList rowCells(const QString& section) {
    const int r = rowOf(section);
    QStringList out;
    for (int c = Tfcheckdnsblresults::colFirstAddress; c < grid()->ColCount(); ++c)
      out << grid()->Cells(c, r);
    return out;
  }
  QString server(const QString& section) {
    return grid()->Cells(Tfcheckdnsblresults::colServer, rowOf(section));
  }
  QStringList sections() {
    QStringList out;
    for (int r = 1; r < grid()->Rowcount(); ++r)
      out << grid()->Cells(Tfcheckdnsblresults::colSection, r);
    return out;
  }
  // Calls the grid's colour handler directly with -1 preset. A result of -1 means the handler
  // chose no colour for that cell.
  TColor colour(const QString& section, int col) {
    TColor c = -1;
    grid()->OnGetCellColor(grid(), col, rowOf(section), c, 0);
    return c;
  }

  test::ScopedFolders folders;
  testutil::DnsResponder dns;
  HostFixture host;
  std::shared_ptr<MailItem> mail;
  TFormPtr<TfOLcheckdnsblresults> dialog;
};

TEST_F(DnsblCheck, EveryListAgainstEveryAddressWithUnknownForErrors) {
  open();
  // notype has no type and unused has visible=0, so neither appears under "only primary".
  EXPECT_EQ(sections(), (QStringList{"zen", "dead", "uri", "nolist", "works", "hidden"}))
      << "lists without a type are left out; hidden lists only when active";
  QStringList header;
  for (int c = Tfcheckdnsblresults::colFirstAddress; c < grid()->ColCount(); ++c)
    header << grid()->Cells(c, 0);
  EXPECT_EQ(header, (QStringList{"192.0.2.10", "198.51.100.7", "spam.example"}))
      << "public relay addresses, then the registered host names";
  waitFinished();
  EXPECT_EQ(rowCells("zen"), (QStringList{"listed (2)", "not listed", "  "}));
  EXPECT_EQ(rowCells("dead"), (QStringList{"?", "?", "  "})) << "a time-out is no answer";
  EXPECT_EQ(rowCells("uri"), (QStringList{"  ", "  ", "listed (2)"}));
  EXPECT_EQ(rowCells("nolist"), (QStringList{"  ", "  ", "  "}));
  // For an answered list, the server column holds the time of its first answer followed by "s".
  EXPECT_TRUE(server("zen").endsWith("s")) << server("zen").toStdString();
  bool number = false;
  server("zen").chopped(1).toDouble(&number);
  EXPECT_TRUE(number) << "the first answer's time in seconds";
  // dead got no answer, so it was given a server test, and that test was dropped as well.
  EXPECT_EQ(server("dead"), "?") << "its server test timed out too";
  EXPECT_EQ(server("nolist"), "-");
  EXPECT_EQ(server("works"), "+");
  // The 4 pixels allow for the cell margin, so every server text must fit inside the column width.
  const QFontMetrics metrics(grid()->font());
  for (const QString& list : sections())
    EXPECT_LE(metrics.horizontalAdvance(server(list)) + 4,
              grid()->ColWidths(Tfcheckdnsblresults::colServer))
        << list.toStdString() << " shows its time whole";
  EXPECT_EQ(test::child<QStatusBar>(dialog.get(), "stbar")->currentMessage(), "Check finished");
  const std::vector<std::string> queries = dns.queries();
  EXPECT_EQ(std::count(queries.begin(), queries.end(), "2.0.0.127.zen.test"), 0)
      << "an answered list gets no server test";
}

// The active zen list gets a light green address cell, the inactive uri list gets no colour, and a
// failed server test paints the cell red.
TEST_F(DnsblCheck, ColoursShowActiveListsAndFailingServers) {
  open();
  waitFinished();
  const int address = Tfcheckdnsblresults::colFirstAddress;
  EXPECT_EQ(colour("zen", address), RGB(0xD2, 0xFF, 0xD2));
  EXPECT_EQ(colour("zen", Tfcheckdnsblresults::colName), -1) << "only the address cells";
  EXPECT_EQ(colour("uri", address), -1);
  EXPECT_EQ(colour("nolist", address), clRed);
}

// The net result of the toggles: uri on, zen off, and dead on and back off again. That leaves
// hidden and uri active.
TEST_F(DnsblCheck, DoubleClickSwitchesAndOkSavesLeavingTheCacheFilesToTheWorker) {
  auto worker = TWorker::Create(true, nullptr, false);
  Worker.store(worker);
  test::writeFile(folders.dataFolder() + kDnsblHit, "keep\r\n");
  open();
  // One uncache call is made for each of the three address columns.
  EXPECT_EQ(worker->UncacheCount(), 3) << "the addresses shown are forgotten by the worker";
  dialog->ToggleRow(rowOf("uri"));
  dialog->ToggleRow(rowOf("zen"));
  dialog->ToggleRow(rowOf("dead"));
  dialog->ToggleRow(rowOf("dead"));
  EXPECT_TRUE(dialog->Changed());
  QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bok"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), mrOk);
  TMemIniFile ini(folders.dataFolder() + kUserIni);
  EXPECT_EQ(ini.ReadSection("activednsbls"), (std::vector<std::string>{"hidden", "uri"}));
  EXPECT_EQ(ini.ReadString("activednsbls", "uri", ""), "uri");
  EXPECT_EQ(ini.ReadString("usermain", "enabled", ""), "1") << "other keys stay";
  // A changed list sends the worker a TRMUninit request. The three addresses are uncached again (6
  // in total), and the hit and miss files are left for the worker to handle.
  EXPECT_EQ(worker->CurrentRequest(), TRMUninit);
  EXPECT_EQ(worker->UncacheCount(), 6);
  EXPECT_EQ(test::readFile(folders.dataFolder() + kDnsblHit), "keep\r\n");
  EXPECT_FALSE(std::filesystem::exists(folders.dataFolder() + kDnsblMiss));
}

// OK with nothing switched sends the worker no request. Cancel after a toggle leaves the settings
// file byte for byte as it was.
TEST_F(DnsblCheck, OkWithoutChangeAndCancelWriteNothing) {
  auto worker = TWorker::Create(true, nullptr, false);
  Worker.store(worker);
  const std::string before = test::readFile(folders.dataFolder() + kUserIni);
  open();
  QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bok"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), mrOk);
  EXPECT_EQ(worker->CurrentRequest(), TRMNone);
  open();
  dialog->ToggleRow(1);
  QTest::mouseClick(test::child<QPushButton>(dialog.get(), "bcancel"), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), mrCancel);
  EXPECT_EQ(test::readFile(folders.dataFolder() + kUserIni), before);
}

// Switching to all lists refills the grid from the saved active lists, so the unsaved toggle of
// uri is lost.
TEST_F(DnsblCheck, AllListsStartTheChecksOverAndDropUnsavedSwitches) {
  open();
  waitFinished();
  dialog->ToggleRow(rowOf("uri"));
  test::child<QRadioButton>(dialog.get(), "rballDNSBLs1")->click();
  EXPECT_EQ(sections(), (QStringList{"zen", "dead", "uri", "nolist", "works", "hidden", "unused"}));
  EXPECT_EQ(dialog->ActiveList(), (std::vector<std::string>{"zen", "hidden"}));
  EXPECT_EQ(grid()->Cells(Tfcheckdnsblresults::colFirstAddress, 0), "192.0.2.10");
  EXPECT_TRUE(rowCells("zen")[0].isEmpty()) << "the checks start over";
  waitFinished();
  EXPECT_EQ(rowCells("zen"), (QStringList{"listed (2)", "not listed", "  "}));
  // The responder lists nothing for unused, so both of its relay cells show "not listed".
  EXPECT_EQ(rowCells("unused"), (QStringList{"not listed", "not listed", "  "}));
}

TEST_F(DnsblCheck, CopyPutsTheGridOnTheClipboard) {
  open();
  waitFinished();
  // The copy action is a child of the grid named Copytoclipboard1; the test fails at once if it
  // cannot be found.
  auto* copy = grid()->findChild<QAction*>("Copytoclipboard1");
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  const QString text = QApplication::clipboard()->text();
  EXPECT_TRUE(text.contains("Zen\t")) << text.toStdString();
  // Cells are joined with tabs, so a row's results appear as tab-separated text.
  EXPECT_TRUE(text.contains("listed (2)\tnot listed")) << text.toStdString();
}

// A local message without relays or links yields no address columns, so no query should ever go
// out.
TEST_F(DnsblCheck, AMessageWithoutAddressesChecksNothing) {
  mail = QueryInterface<MailItem>(host.addMail(host.folder(olFolderInbox), "local", "no links"));
  open();
  // Waits 300 ms so that any lookup that did start would show up in the responder's count.
  QTest::qWait(300);
  EXPECT_EQ(grid()->ColCount(), Tfcheckdnsblresults::colFirstAddress);
  EXPECT_EQ(dns.queryCount(), 0u);
}

TEST_F(DnsblCheck, Translated) {
  // Section names begin with kCheckDnsblFormId (1300), and each key replaces one text of the
  // dialog.
  test::ScopedLanguage lang(folders,
                            "[1300-10]\r\n0=DNSBL-Pruefung\r\n[1300-150]\r\n4=gelistet\r\n"
                            "5=nicht gelistet\r\n3=Fertig\r\n");
  open();
  waitFinished();
  EXPECT_EQ(dialog->windowTitle(), "DNSBL-Pruefung");
  // The translated word keeps the " (n)" suffix taken from the answer.
  EXPECT_EQ(rowCells("zen"), (QStringList{"gelistet (2)", "nicht gelistet", "  "}));
  EXPECT_EQ(test::child<QStatusBar>(dialog.get(), "stbar")->currentMessage(), "Fertig");
}

// The memo shows one entry per line. On OK, a line holding two addresses stays one entry and the
// trailing newline adds no empty entry. Cancel returns no value.
TEST(NeutralIps, EditsTheLinesOnOkOnly) {
  test::ScopedFolders folders;
  test::whenModal([](QWidget* w) {
    auto* memo = test::child<QPlainTextEdit>(w, "fneutralips");
    EXPECT_EQ(memo->toPlainText(), "192.0.2.1\n198.51.100.0");
    memo->setPlainText("192.0.2.1 192.0.2.2\n203.0.113.9\n");
    QTest::mouseClick(test::child<QPushButton>(w, "bok"), Qt::LeftButton);
  });
  auto edited = EditNeutralIPs(0, {"192.0.2.1", "198.51.100.0"});
  ASSERT_TRUE(edited.has_value());
  EXPECT_EQ(*edited, (std::vector<std::string>{"192.0.2.1 192.0.2.2", "203.0.113.9"}));
  test::whenModal([](QWidget* w) {
    test::child<QPlainTextEdit>(w, "fneutralips")->setPlainText("changed");
    QTest::mouseClick(test::child<QPushButton>(w, "bcancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(EditNeutralIPs(0, {"x"}).has_value());
}

}  // namespace

namespace {
// The demo's pharmacy offer against the shipped catalogue with the default lists and DBL
// active; a local responder lists its relay with two lists and its link's host with one.
class DnsblShotHolder : public QObject {
 public:
  DnsblShotHolder() {
    const std::string top = VEL_TEST_SOURCE_DIR "/../";
    test::writeFile(folders.programFolder() + kDnsblIni, test::readFile(top + "data/dnsbl.ini"));
    test::writeFile(folders.dataFolder() + kTldTxt, "example\r\nnet\r\norg\r\n");
    test::writeFile(folders.dataFolder() + kUserIni,
                    "[usermain]\r\nenabled=1\r\n[activednsbls]\r\nspamcop=spamcop\r\n"
                    "psbl=psbl\r\nnixspam=nixspam\r\nspamhaus-dbl=spamhaus-dbl\r\n");
    dns.list("203.100.51.198.bl.spamcop.net");
    dns.list("203.100.51.198.psbl.surriel.com");
    dns.list("cheap-meds-24.example.multi.surbl.org");
    mail = QueryInterface<MailItem>(
        host.deliver(test::readFile(top + "samples/04-pharmacy-offer.eml")));
  }
  test::ScopedFolders folders;
  testutil::DnsResponder dns;
  HostFixture host;
  std::shared_ptr<MailItem> mail;
};
}  // namespace

VEL_SCREENSHOT(dialogs_checkdnsbl) {
  // Allocated bare and then parented to the form, so its folders and responder stay alive as long
  // as the form and are deleted with it.
  auto* holder = new DnsblShotHolder;
  auto form = CreateForm<TfOLcheckdnsblresults>(0);
  holder->setParent(form.get());
  form->MailItem = holder->mail;
  // Short time-outs let the unanswered lists finish quickly; the screenshot needs the final cells,
  // not real answers.
  form->Resolver = {holder->dns.server(), 100, 1};
  form->LookupTimeoutMs = 400;
  QSignalSpy finished(form.get(), &Tfcheckdnsblresults::CheckFinished);
  form->show();
  // The result of the wait is ignored, so the screenshot is taken even if the checks have not
  // ended after 20 s.
  if (!form->Finished()) finished.wait(20000);
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace vel

namespace vel {

// Shows the neutral-IP editor with one line holding a single address and one line holding two.
VEL_SCREENSHOT(dialogs_neutralipseditor) {
  auto form = CreateForm<Tfneutralipseditor>(0);
  form->SetLines({"192.0.2.1", "198.51.100.20 198.51.100.21"});
  return std::unique_ptr<QWidget>(form.release());
}

}  // namespace vel
