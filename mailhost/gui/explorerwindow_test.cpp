/*
 * Drives a real explorer window through a GuiFixture: mail is delivered into the fixture's store,
 * events are pumped, and then the test reads the tree, list, preview, status bar and explorer
 * object to check they agree. Clicks and keys go through QTest onto the real viewports, so they
 * take the same paths as the user's and reach the explorer and its event sinks. The helpers turn
 * window state into plain values (subjects in shown order, folder labels) and build simple
 * messages. Each test builds its own fixture, and the table-driven tests build one per case, so no
 * state carries from one case to the next.
 */
#include "mailhost/gui/explorerwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <fstream>
#include <iterator>
#include <set>

#include "controls/testsupport/guitestmain.h"
#include "mailhost/gui/foldertree.h"
#include "mailhost/gui/guifixture.h"
#include "mailhost/gui/importjob.h"
#include "mailhost/gui/inspectorwindow.h"
#include "mailhost/gui/messagelistmodel.h"
#include "mailhost/gui/previewheader.h"

using namespace mailhost;

namespace {

// Tree items and the explorer key folders by the store id, which is read through FolderImpl, so
// the object-model folder is cast down to reach it.
std::int64_t idOf(const std::shared_ptr<MAPIFolder>& folder) {
  return std::dynamic_pointer_cast<FolderImpl>(folder)->id();
}

// Maps each shown item id back to its model row and reads the subject cell, so the result follows
// the view's order (newest first here), not the model's row order.
std::vector<QString> subjectsShown(ExplorerWindow& w) {
  std::vector<QString> out;
  auto& model = w.messageModel();
  for (auto id : w.shownItems())
    out.push_back(model.index(model.rowOf(id), MessageListModel::kSubject).data().toString());
  return out;
}

QString labelOf(ExplorerWindow& w, std::int64_t folder) {
  auto* item = w.folders().itemOf(folder);
  return item ? item->text(0) : QString("<none>");
}

// Scrolling comes first because an item outside the viewport has a rect the click would miss.
void clickFolder(ExplorerWindow& w, std::int64_t folder) {
  auto& tree = w.folders();
  auto* item = tree.itemOf(folder);
  // An ASSERT in a void helper returns only from the helper; the calling test carries on.
  ASSERT_TRUE(item);
  tree.scrollToItem(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

// Clicks the centre of the subject cell of the given model row; a modifier such as Control extends
// the selection as a user's click would.
void clickRow(ExplorerWindow& w, int row, Qt::KeyboardModifiers mods = {}) {
  auto& view = w.messages();
  const QRect rect = view.visualRect(view.model()->index(row, MessageListModel::kSubject));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, rect.center());
}

// Builds a minimal message: CRLF line ends, a blank line between the headers and the body, and a
// body ending in CRLF. The subject goes in verbatim, so encoded words reach the parser unchanged.
std::string mail(const std::string& subject, const std::string& body = "body",
                 const std::string& from = "Ann <ann@a.example>") {
  return "From: " + from + "\r\nTo: me@home.example\r\nSubject: " + subject + "\r\n\r\n" + body +
         "\r\n";
}

// The width the list's delegate asks for to show a cell whole.
int cellNeed(QTableView& view, int row, int column) {
  return static_cast<QAbstractItemView&>(view)
      .sizeHintForIndex(view.model()->index(row, column))
      .width();
}

// Records the explorer's events (and cancels folder switches while told to).
struct ExplorerSink : EventSink {
  std::vector<DispId> ids;
  bool cancelSwitch = false;
  HRESULT Invoke(DispId id, std::vector<Variant>& args) noexcept override {
    ids.push_back(id);
    // Argument 1 of BeforeFolderSwitch is the cancel flag; setting it true asks the explorer to
    // keep its folder.
    if (id == dispid::BeforeFolderSwitch && cancelSwitch) args.at(1) = Variant(true);
    return S_OK;
  }
};

// findChildren searches recursively, so actions inside the menus are found too; the result is null
// when no object name matches.
QAction* menuAction(ExplorerWindow& w, const QString& name) {
  for (auto* a : w.menuBar()->findChildren<QAction*>())
    if (a->objectName() == name) return a;
  return nullptr;
}

}  // namespace

TEST(ExplorerWindow, DatesAndSizesAreShownWhole) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  g.f.deliver(mail("a subject"));
  g.pump();
  QTableView& view = w.messages();
  ASSERT_EQ(view.model()->rowCount(), 1);
  for (int column : {MessageListModel::kReceived, MessageListModel::kSize}) {
    const QModelIndex index = view.model()->index(0, column);
    QFont font = view.font();
    // Unread rows are drawn bold, so the text is measured in bold; a measure in the plain font
    // would be narrower and could pass with a clipped column.
    font.setBold(true);  // unread
    const int text = QFontMetrics(font).horizontalAdvance(index.data().toString());
    EXPECT_GT(text, 0);
    EXPECT_GE(view.columnWidth(column), text) << column;
    // sizeHintForColumn is protected in QTableView, so it is called through the public declaration
    // in the base class.
    EXPECT_GE(view.columnWidth(column),
              static_cast<QAbstractItemView&>(view).sizeHintForColumn(column))
        << column;
  }
}

// The reading pane and the message list show subject and sender as they arrived, in Unicode,
// where the store's Windows-1252 text has "?" for them; what an add-in put around the subject
// stays.
TEST(ExplorerWindow, PreviewShowsWhatTheCodePageLacks) {
  // Reads the sample whole in binary mode, which keeps its CRLFs and 8-bit bytes as they are.
  const std::string koi8 = [] {
    std::ifstream in(VELMORANT_SOURCE_DIR "/samples/14-letter-koi8r.eml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // An empty string means the file could not be read, and then the cases would test nothing.
  ASSERT_FALSE(koi8.empty());
  const QString photos = QString::fromUtf8("Фотографии из поездки");
  const QString olga = QString::fromUtf8("Ольга Смирнова <olga.smirnova@volga-tours.example>");
  const QString hello = QString::fromUtf8("Здравствуйте, Пэт!\n");
  const struct {
    const char* name;
    std::string raw;
    const char* newSubject;  // set by an add-in after delivery, else null
    QString subject;
    QString from;
    QString body;  // its start
  } cases[] = {
      {"koi8-r", koi8, nullptr, photos, olga, hello},
      {"tagged by an add-in", koi8, "[SPAM] ", QString("[SPAM] ") + photos, olga, hello},
      {"renamed by an add-in", koi8, "", QString("Holiday"), olga, hello},
      {"a question", mail("Lunch? =?ISO-8859-1?Q?Gr=FC=DFe?="), nullptr,
       QString::fromUtf8("Lunch? Grüße"), QString("Ann <ann@a.example>"), QString()},
  };
  // A fresh fixture per case keeps the delivered message as the only row, which clickRow(w, 0)
  // relies on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuiFixture g;
    ExplorerWindow& w = g.main();
    auto item = g.f.deliver(c.raw);
    if (c.newSubject) {
      // An empty newSubject means a rename to "Holiday"; a non-empty one is put in front of the
      // current subject. Save writes the change before the pump.
      item->SetSubject(*c.newSubject ? c.newSubject + item->Subject() : "Holiday");
      item->Save();
    }
    g.pump();
    // Clicking row 0 makes the message current, so the preview and its header show it.
    clickRow(w, 0);
    g.pump();
    EXPECT_EQ(w.previewHeader().subject(), c.subject);
    const QAbstractItemModel& list = *w.messages().model();
    EXPECT_EQ(list.index(0, MessageListModel::kSubject).data().toString(), c.subject);
    // The list may shorten the sender, so its text only has to be a prefix of the full value; the
    // preview header must match it whole.
    EXPECT_TRUE(c.from.startsWith(list.index(0, MessageListModel::kFrom).data().toString()))
        << list.index(0, MessageListModel::kFrom).data().toString().toStdString();
    EXPECT_EQ(w.previewHeader().from(), c.from);
    EXPECT_TRUE(w.preview().toPlainText().startsWith(c.body))
        << w.preview().toPlainText().toStdString();
  }
}

TEST(ExplorerWindow, TreeAndListFollowTheStore) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  auto inbox = g.f.folder(olFolderInbox);
  const std::int64_t inboxId = idOf(inbox);
  EXPECT_EQ(w.folders().shownFolder(), inboxId);
  EXPECT_EQ(labelOf(w, inboxId), "Inbox");

  // A single unread message makes the Inbox label "Inbox (1)" in bold, and the status bar shows
  // one item, one unread.
  g.f.deliver(mail("first"));
  g.pump();
  EXPECT_EQ(subjectsShown(w), std::vector<QString>{"first"});
  EXPECT_EQ(labelOf(w, inboxId), "Inbox (1)");
  EXPECT_TRUE(w.folders().itemOf(inboxId)->font(0).bold());
  EXPECT_EQ(w.itemCount().text(), "1 Items, 1 Unread");

  // A new folder appears; a message moved there leaves the list and counts there.
  auto spam = inbox->Folders()->Add("Spam");
  // Object-model collections are one-based: Item(1) is the first message.
  inbox->Items()->Item(1)->Move(spam);
  g.pump();
  // A move touches both folders: the row leaves the list, and both labels are counted again.
  EXPECT_TRUE(subjectsShown(w).empty());
  EXPECT_EQ(labelOf(w, inboxId), "Inbox");
  EXPECT_EQ(labelOf(w, idOf(spam)), "Spam (1)");

  // The user picks the folder: the explorer switches, the list follows.
  clickFolder(w, idOf(spam));
  g.pump();
  EXPECT_EQ(w.explorer()->folderId(), idOf(spam));
  EXPECT_EQ(subjectsShown(w), std::vector<QString>{"first"});
  EXPECT_EQ(w.windowTitle(), "Spam - mailhost");

  // The object model switches back; the tree follows.
  w.explorer()->SetCurrentFolder(inbox);
  g.pump();
  EXPECT_EQ(w.folders().shownFolder(), inboxId);
  EXPECT_TRUE(subjectsShown(w).empty());
}

TEST(ExplorerWindow, AFolderSwitchAnAddinCancelsLeavesTheTreeAlone) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  auto sink = std::make_shared<ExplorerSink>();
  // The sink cancels every switch, so after the click only BeforeFolderSwitch has been raised, and
  // both the explorer and the tree stay on Inbox.
  sink->cancelSwitch = true;
  w.explorer()->FindConnectionPoint(iid::ExplorerEvents)->Advise(sink);
  const std::int64_t inboxId = idOf(g.f.folder(olFolderInbox));
  clickFolder(w, idOf(g.f.folder(olFolderSentMail)));
  g.pump();
  EXPECT_EQ(sink->ids, std::vector<DispId>{dispid::BeforeFolderSwitch});
  EXPECT_EQ(w.explorer()->folderId(), inboxId);
  EXPECT_EQ(w.folders().shownFolder(), inboxId);
}

TEST(ExplorerWindow, ListSelectionIsTheExplorersSelection) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  auto sink = std::make_shared<ExplorerSink>();
  w.explorer()->FindConnectionPoint(iid::ExplorerEvents)->Advise(sink);
  std::vector<std::int64_t> ids;
  for (const char* s : {"first", "second", "third"}) {
    ids.push_back(itemData(g.f.deliver(mail(s, std::string("text of ") + s)))->itemId());
    // One minute between deliveries gives distinct receive times, which fixes the newest-first
    // order.
    g.f.clock().advance(60000);
  }
  g.pump();
  ASSERT_EQ(subjectsShown(w), (std::vector<QString>{"third", "second", "first"})) << "newest first";

  // A click on row 0, then a Control-click on row 2, selects "third" and "first", and the
  // Control-clicked row becomes current.
  clickRow(w, 0);
  clickRow(w, 2, Qt::ControlModifier);
  g.pump();
  auto selection = w.explorer()->Selection();
  ASSERT_EQ(selection->Count(), 2);
  // Selection is one-based and follows the shown order, so "third" comes before "first".
  EXPECT_EQ(selection->Item(1)->Subject(), "third") << "in the order shown";
  EXPECT_EQ(selection->Item(2)->Subject(), "first");
  EXPECT_NE(std::count(sink->ids.begin(), sink->ids.end(), dispid::SelectionChange), 0);
  // The preview shows the current message, which is the last one clicked.
  EXPECT_TRUE(w.preview().toPlainText().contains("text of first")) << "the current message";

  // Selected through the object model: the list shows it.
  w.explorer()->select({ids[1]});
  g.pump();
  auto rows = w.messages().selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].row(), 1);
  EXPECT_TRUE(w.preview().toPlainText().contains("text of second"));
}

TEST(ExplorerWindow, CaptionStatusAndWindowHandle) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  g.f.app()->Services().SetCaptionStatus("Processing, 2 queued");
  g.pump();
  EXPECT_EQ(w.captionStatus().text(), "Processing, 2 queued");
  // In plain-text format, markup in an add-in's text is shown literally.
  EXPECT_EQ(w.captionStatus().textFormat(), Qt::PlainText);

  const std::uintptr_t handle = w.explorer()->WindowHandle();
  EXPECT_EQ(handle, static_cast<std::uintptr_t>(w.winId()));
  // QWidget::find maps the handle back to this window, so an add-in dialog that is given the
  // handle finds its owner.
  EXPECT_EQ(QWidget::find(static_cast<WId>(handle)), &w) << "add-in dialogs find their owner";
  // A second explorer gets a window of its own before NewExplorer reaches anyone.
  auto second = g.f.host().openExplorer(idOf(g.f.folder(olFolderSentMail)));
  // The window exists as soon as openExplorer returns, before any events are pumped.
  auto* w2 = g.windows->windowOf(*second);
  ASSERT_TRUE(w2);
  EXPECT_EQ(second->WindowHandle(), static_cast<std::uintptr_t>(w2->winId()));
  g.pump();
  // The caption status set earlier reaches the new window once events are pumped.
  EXPECT_EQ(w2->captionStatus().text(), "Processing, 2 queued");
}

TEST(ExplorerWindow, ClosingTheLastWindowQuitsTheHost) {
  GuiFixture g(true);
  g.runner->quitWhenLastWindowCloses();
  auto sink = std::make_shared<ExplorerSink>();
  g.explorer()->FindConnectionPoint(iid::ExplorerEvents)->Advise(sink);
  g.main().close();
  g.pump();
  // Closing the window raises exactly one event on the explorer, Close.
  EXPECT_EQ(sink->ids, std::vector<DispId>{dispid::Close}) << "as close-explorer does";
  EXPECT_TRUE(g.windows->explorerWindows().empty());
  EXPECT_TRUE(g.runner->finished());
  auto log = g.addinLog();
  ASSERT_GE(log.size(), 2u);
  // The log ends with the shutdown pair: OnBeginShutdown, then OnDisconnection with argument 0.
  EXPECT_EQ(log[log.size() - 2], "OnBeginShutdown");
  EXPECT_EQ(log.back(), "OnDisconnection:0");
}

TEST(ExplorerWindow, ImportDeliversIntoTheCurrentFolder) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  const std::string samples = VELMORANT_SOURCE_DIR "/samples/";
  // The chooser is replaced, so no dialog opens; it returns three paths, one of which does not
  // exist.
  g.windows->setFileChooser([&](QWidget*) {
    return QStringList{QString::fromStdString(samples + "01-colleague-agenda.eml"),
                       QString::fromStdString(samples + "missing.eml"),
                       QString::fromStdString(samples + "03-club-newsletter.eml")};
  });
  auto sent = g.f.folder(olFolderSentMail);
  // The import goes into the explorer's current folder, which is Sent here.
  w.explorer()->SetCurrentFolder(sent);
  QAction* import = menuAction(w, "Import .eml / mbox...");
  ASSERT_TRUE(import);
  import->trigger();
  // The import runs on a thread of its own: events run until it has finished.
  auto* job = g.windows->findChild<ImportJob*>();
  ASSERT_TRUE(job);
  bool finished = false;
  QObject::connect(job, &ImportJob::finished, [&] { finished = true; });
  while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  g.pump();
  // Two of the three files exist, so two messages arrive, and the notice names the missing file.
  EXPECT_EQ(sent->Items()->Count(), 2);
  EXPECT_EQ(subjectsShown(w).size(), 2u);
  EXPECT_TRUE(w.statusBar()->currentMessage().contains("missing.eml"))
      << w.statusBar()->currentMessage().toStdString();
}

// Subject takes what From, Received and Size leave; they take what their content needs, and
// no more than their share when the list is narrow (as at scale 2, 640x450 logical pixels).
TEST(ExplorerWindow, SubjectTakesTheRoomTheOtherColumnsLeave) {
  const std::string longFrom =
      "Customer Service Department of the International Bank of Examples "
      "<customer.service.department@international-bank.example>";
  const struct {
    const char* name;
    QSize window;
    std::string from;
    bool fromWhole;
  } cases[] = {
      {"wide, short sender", {1100, 720}, "Ann <ann@a.example>", true},
      {"narrow, short sender", {640, 450}, "Ann <ann@a.example>", true},
      {"wide, long sender", {1100, 720}, longFrom, false},
      {"narrow, long sender", {640, 450}, longFrom, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuiFixture g;
    ExplorerWindow& w = g.main();
    g.f.deliver(mail("Minutes of Tuesday's meeting and the agenda for next week", "b", c.from));
    w.resize(c.window);
    g.pump();
    QTableView& view = w.messages();
    ASSERT_EQ(view.model()->rowCount(), 1);
    // room is the viewport width, which the columns must fill exactly.
    const int room = view.viewport()->width();
    const int from = view.columnWidth(MessageListModel::kFrom);
    const int subject = view.columnWidth(MessageListModel::kSubject);
    const int fromNeed = cellNeed(view, 0, MessageListModel::kFrom);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible()) << "no sideways scrolling";
    EXPECT_EQ(view.horizontalHeader()->length(), room) << "the columns fill the list";
    if (c.fromWhole) {
      EXPECT_GE(from, fromNeed) << "the sender is shown whole";
      // From may be wider than its content only up to the header's size hint for section 0,
      // whichever of the two is larger.
      EXPECT_LE(from, std::max(fromNeed, view.horizontalHeader()->sectionSizeHint(0)))
          << "and takes no room it does not need";
    } else {
      EXPECT_LT(from, fromNeed) << "a long sender is cut";
    }
    EXPECT_GT(subject, from) << "room " << room;
    // subject * 10 >= room * 3 means Subject gets at least 30% of the room, for example at least
    // 180 of 600 pixels.
    EXPECT_GE(subject * 10, room * 3) << "room " << room;
    for (int column : {MessageListModel::kReceived, MessageListModel::kSize})
      EXPECT_GE(view.columnWidth(column), cellNeed(view, 0, column)) << column << " shown whole";
  }
}

TEST(ExplorerWindow, AColumnTheUserResizedKeepsItsWidth) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  g.f.deliver(mail("a subject"));
  w.resize(1100, 720);
  g.pump();
  QTableView& view = w.messages();
  QHeaderView& header = *view.horizontalHeader();
  const int fitted = view.columnWidth(MessageListModel::kFrom);
  // The user drags the right edge of From 60 pixels to the right.
  const int edge = header.sectionViewportPosition(MessageListModel::kFrom) + fitted - 1;
  const int y = header.height() / 2;
  QTest::mousePress(header.viewport(), Qt::LeftButton, {}, QPoint(edge, y));
  // Two moves, as a drag would send, carry the edge 60 pixels to the right.
  QTest::mouseMove(header.viewport(), QPoint(edge + 30, y));
  QTest::mouseMove(header.viewport(), QPoint(edge + 60, y));
  QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, QPoint(edge + 60, y));
  const int chosen = view.columnWidth(MessageListModel::kFrom);
  ASSERT_EQ(chosen, fitted + 60);
  // Mail comes, another folder is shown, the window changes size: the user's width stays.
  g.f.deliver(mail("another", "b", "Bartholomew Longname-Example <bartholomew@long.example>"));
  g.pump();
  w.explorer()->SetCurrentFolder(g.f.folder(olFolderSentMail));
  g.pump();
  w.explorer()->SetCurrentFolder(g.f.folder(olFolderInbox));
  w.resize(900, 600);
  g.pump();
  EXPECT_EQ(view.columnWidth(MessageListModel::kFrom), chosen);
}

// Return and keypad Enter open every selected message, as a double-click opens one.
TEST(ExplorerWindow, ReturnAndEnterOpenTheSelectedMessages) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } cases[] = {
      {"Return", Qt::Key_Return, Qt::NoModifier},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuiFixture g;
    ExplorerWindow& w = g.main();
    for (const char* s : {"first", "second", "third"}) {
      g.f.deliver(mail(s));
      g.f.clock().advance(60000);
    }
    g.pump();
    ASSERT_EQ(subjectsShown(w), (std::vector<QString>{"third", "second", "first"}));
    clickRow(w, 0);
    clickRow(w, 2, Qt::ControlModifier);
    g.pump();
    QTest::keyClick(&w.messages(), c.key, c.mods);
    g.pump();
    // A multiset, so a message opened twice would show up as a duplicate.
    std::multiset<std::string> opened;
    for (auto* inspector : g.windows->inspectorWindows())
      opened.insert(inspector->inspector()->CurrentItem()->Subject());
    EXPECT_EQ(opened, (std::multiset<std::string>{"first", "third"}));
    auto items = g.f.folder(olFolderInbox)->Items();
    for (int i = 1; i <= items->Count(); ++i) {
      auto item = items->Item(i);
      // Opening a message marks it read, so only the unselected "second" stays unread.
      EXPECT_EQ(item->UnRead(), item->Subject() == "second") << item->Subject();
    }
    // Pressed again: the open windows come to the front, no second ones.
    w.messages().setFocus();
    QTest::keyClick(&w.messages(), c.key, c.mods);
    g.pump();
    EXPECT_EQ(g.windows->inspectorWindows().size(), 2u);
  }
}

// A status tip (a menu item under the pointer) and a notice show beside the item count, which
// stays.
TEST(ExplorerWindow, TheItemCountStaysBesideStatusTipsAndNotices) {
  GuiFixture g;
  ExplorerWindow& w = g.main();
  for (int i = 0; i < 7; ++i) g.f.deliver(mail("mail " + std::to_string(i)));
  auto items = g.f.folder(olFolderInbox)->Items();
  // Marking items 1 and 2 read leaves 5 of the 7 unread.
  for (int i : {1, 2}) {
    auto item = items->Item(i);
    item->SetUnRead(false);
    item->Save();
  }
  g.pump();
  QLabel& count = w.itemCount();
  ASSERT_EQ(count.text(), "7 Items, 5 Unread");

  QMenu* menu = w.menuBar()->actions().at(0)->menu();
  ASSERT_TRUE(menu);
  QAction* first = nullptr;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible() && a->isEnabled() && !first) first = a;
  ASSERT_TRUE(first);
  first->setStatusTip("Does the first thing");
  // Opening the menu and making the action active shows its status tip in the status bar.
  w.menuBar()->setActiveAction(w.menuBar()->actions().at(0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  menu->setActiveAction(first);
  g.pump();
  EXPECT_EQ(w.statusBar()->currentMessage(), "Does the first thing");
  EXPECT_TRUE(count.isVisible());
  EXPECT_EQ(count.text(), "7 Items, 5 Unread");
  // Closing the menu clears the tip; through all of this the count label stays shown and
  // unchanged.
  menu->close();
  w.menuBar()->setActiveAction(nullptr);
  g.pump();
  EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(count.isVisible());
  EXPECT_EQ(count.text(), "7 Items, 5 Unread");

  // The notice stays up while a new delivery raises the count to 8 items, 6 unread.
  w.showNotice("3 messages imported");
  EXPECT_EQ(w.statusBar()->currentMessage(), "3 messages imported");
  EXPECT_TRUE(count.isVisible());
  g.f.deliver(mail("one more"));
  g.pump();
  EXPECT_EQ(count.text(), "8 Items, 6 Unread");
  EXPECT_EQ(w.statusBar()->currentMessage(), "3 messages imported");
}

VEL_SCREENSHOT(mailhost_explorer) {
  auto shot = std::make_unique<FixtureShot>();
  GuiFixture& g = shot->fixture();
  ExplorerWindow& w = g.main();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(VELMORANT_SOURCE_DIR "/samples"))
    if (e.path().extension() == ".eml") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  auto inbox = g.f.folder(olFolderInbox);
  // Spam is made under the first top-level folder of the namespace.
  auto spam = g.f.ns()->Folders()->Item(1)->Folders()->Add("Spam");
  for (const auto& file : files) {
    deliverFile(g.f.host(), file, idOf(inbox));
    // 47 minutes between deliveries spreads the receive times across the list.
    g.f.clock().advance(47 * 60000);
  }
  g.pump();
  // Walks backwards because Move takes the item out of Inbox; walking forwards would skip the item
  // after each one moved.
  for (int i = inbox->Items()->Count(); i >= 1; --i) {
    auto item = inbox->Items()->Item(i);
    const std::string subject = item->Subject();
    // Each subject containing "loan" or "Loan" is tagged, saved and moved to Spam.
    if (subject.find("loan") != std::string::npos || subject.find("Loan") != std::string::npos) {
      item->SetSubject("[SPAM:Blacklist] " + subject);
      item->Save();
      item->Move(spam);
    }
  }
  g.f.app()->Services().SetCaptionStatus("Processing, 3 queued");
  g.pump();
  // Row 1 is selected, so the screenshot shows a message in the preview.
  clickRow(w, 1);
  g.pump();
  return FixtureShot::present(std::move(shot), w);
}
