/*
 * Tests the inspector window in a GuiFixture. A double click opens it with headers, body and
 * attachment, and a repeat reuses it. Closing it through the window, Esc, Ctrl+W, File > Close or
 * the object model ends both the inspector and the window. A mail whose texts lie beyond the code
 * page checks the caption, headers and body. A screenshot shows the window.
 */
#include "mailhost/gui/inspectorwindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <functional>

#include "controls/testsupport/guitestmain.h"
#include "mailhost/gui/guifixture.h"
#include "mailhost/gui/messagelistmodel.h"

using namespace mailhost;

namespace {

// An event sink that records, in order, the dispatch ids it receives.
struct Recorder : EventSink {
  std::vector<DispId> ids;
  HRESULT Invoke(DispId id, std::vector<Variant>&) noexcept override {
    ids.push_back(id);
    return S_OK;
  }
};

// One message with a Cc, a subject with markup that must stay plain text, a text part and one PDF
// attachment.
const char* kWithAttachment =
    "From: Bob Kessler <bob@partner.example>\r\n"
    "To: Pat <pat@home.example>\r\n"
    "Cc: accounts@home.example\r\n"
    "Subject: Re: Invoice 2026-118 <b>not bold</b>\r\n"
    "Date: Mon, 14 Dec 2026 09:12:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
    "--XX\r\nContent-Type: text/plain\r\n\r\nThe corrected invoice is attached.\r\n"
    "--XX\r\nContent-Type: application/pdf; name=invoice-2026-118.pdf\r\n"
    "Content-Disposition: attachment; filename=invoice-2026-118.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJcfsj6IK\r\n--XX--\r\n";

// A single click, then a double click, both at the centre of the first row's subject cell.
void doubleClickFirstRow(ExplorerWindow& w) {
  auto& view = w.messages();
  const QRect rect = view.visualRect(view.model()->index(0, MessageListModel::kSubject));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

TEST(InspectorWindow, OpensOnDoubleClickAndClosesWithTheInspectorsEvents) {
  GuiFixture g;
  auto inspectors = std::make_shared<Recorder>();
  // Advised before delivery, so the recorder sees every inspector created afterwards.
  g.f.app()->Inspectors()->FindConnectionPoint(iid::InspectorsEvents)->Advise(inspectors);
  auto item = g.f.deliver(kWithAttachment);
  g.pump();
  doubleClickFirstRow(g.main());
  g.pump();
  EXPECT_EQ(inspectors->ids, std::vector<DispId>{dispid::NewInspector});
  auto windows = g.windows->inspectorWindows();
  ASSERT_EQ(windows.size(), 1u);
  InspectorWindow& w = *windows[0];
  // The inspector's handle is the Qt window's native id.
  EXPECT_EQ(w.inspector()->WindowHandle(), static_cast<std::uintptr_t>(w.winId()));
  auto* subject = w.findChild<QLabel*>("lblsubject");
  ASSERT_TRUE(subject);
  EXPECT_EQ(subject->text(), "Re: Invoice 2026-118 <b>not bold</b>");
  EXPECT_EQ(subject->textFormat(), Qt::PlainText) << "mail texts are never rich text";
  EXPECT_EQ(w.findChild<QLabel*>("lblfrom")->text(), "Bob Kessler <bob@partner.example>");
  auto* attachments = w.findChild<QListWidget*>("attachments");
  ASSERT_EQ(attachments->count(), 1);
  EXPECT_TRUE(attachments->item(0)->text().startsWith("invoice-2026-118.pdf"));
  EXPECT_TRUE(w.body().toPlainText().contains("corrected invoice"));
  EXPECT_FALSE(item->UnRead()) << "opening a message reads it";

  // Opening it again brings the same window to the front.
  doubleClickFirstRow(g.main());
  g.pump();
  EXPECT_EQ(g.windows->inspectorWindows().size(), 1u);

  auto events = std::make_shared<Recorder>();
  w.inspector()->FindConnectionPoint(iid::InspectorEvents)->Advise(events);
  // After the user closes the window, the inspector raises Close once, and both the host's
  // inspectors and the window list must be empty.
  w.close();
  g.pump();
  EXPECT_EQ(events->ids, std::vector<DispId>{dispid::Close}) << "as close-inspector does";
  EXPECT_TRUE(g.f.host().inspectors().empty());
  EXPECT_TRUE(g.windows->inspectorWindows().empty());

  // Closed through the object model, the window goes too.
  item->Display(false);
  g.pump();
  ASSERT_EQ(g.windows->inspectorWindows().size(), 1u);
  // Closing the inspector itself, not the window, must remove the window.
  g.f.host().inspectors().at(0)->Close(olDiscard);
  g.pump();
  EXPECT_TRUE(g.windows->inspectorWindows().empty());
}

// The keyboard and the window's own menu close it too (a desktop without a window manager
// draws no close button): Esc, Ctrl+W and File > Close each end the inspector.
TEST(InspectorWindow, EscCtrlWAndFileCloseCloseIt) {
  GuiFixture g;
  g.f.deliver(kWithAttachment);
  g.pump();
  const struct {
    const char* name;
    std::function<void(InspectorWindow&)> close;
  } ways[] = {
      {"Esc", [](InspectorWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"Ctrl+W", [](InspectorWindow& w) { QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier); }},
      {"File > Close",
       [](InspectorWindow& w) {
         QAction* close = nullptr;
         // The Close action is found by its object name among the menu bar's actions.
         for (auto* a : w.menuBar()->findChildren<QAction*>())
           if (a->objectName() == "Close") close = a;
         ASSERT_TRUE(close);
         close->trigger();
       }},
  };
  // Each way opens a fresh window, so no way's outcome rests on another's.
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    doubleClickFirstRow(g.main());
    g.pump();
    auto windows = g.windows->inspectorWindows();
    ASSERT_EQ(windows.size(), 1u);
    InspectorWindow& w = *windows[0];
    // The shortcuts trigger only in the active window, so the test waits for activation before the
    // key clicks.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    way.close(w);
    g.pump();
    EXPECT_TRUE(g.f.host().inspectors().empty());
    EXPECT_TRUE(g.windows->inspectorWindows().empty());
  }
}

// The message window shows the mail's own text where the code page lacks it: caption,
// headers and body.
TEST(InspectorWindow, ShowsWhatTheCodePageLacks) {
  GuiFixture g;
  // Sender and subject use encoded words and the HTML body a non-UTF-8 charset, so each must be
  // decoded into text the code page cannot hold.
  g.f.deliver(
      "From: =?UTF-8?B?0J7Qu9GM0LPQsA==?= <olga@volga.example>\r\n"
      "Subject: =?ISO-2022-JP?B?GyRCMnE1RCROTT1EahsoQg==?=\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/html; charset=koi8-r\r\n\r\n<p>\xf0\xd2\xc9\xd7\xc5\xd4!</p>\r\n");
  g.pump();
  doubleClickFirstRow(g.main());
  g.pump();
  ASSERT_EQ(g.windows->inspectorWindows().size(), 1u);
  InspectorWindow& w = *g.windows->inspectorWindows()[0];
  // The caption comes from the UTF-8 subject, not from the object model's 8-bit caption.
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("会議の予定 - Message"));
  EXPECT_EQ(w.findChild<QLabel*>("lblsubject")->text(), QString::fromUtf8("会議の予定"));
  EXPECT_EQ(w.findChild<QLabel*>("lblfrom")->text(),
            QString::fromUtf8("Ольга <olga@volga.example>"));
  EXPECT_EQ(w.body().toPlainText().trimmed(), QString::fromUtf8("Привет!"));
}

VEL_SCREENSHOT(mailhost_inspector) {
  // The shot owns the fixture, so the host lives as long as the presented window.
  auto shot = std::make_unique<FixtureShot>();
  GuiFixture& g = shot->fixture();
  g.f.deliver(kWithAttachment);
  g.pump();
  doubleClickFirstRow(g.main());
  g.pump();
  return FixtureShot::present(std::move(shot), *g.windows->inspectorWindows().at(0));
}
