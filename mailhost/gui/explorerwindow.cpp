/*
 * Main explorer window: a folder tree, a message list and a reading pane, plus command bars,
 * caption status and item counts, all kept in step with one explorer object. User actions go to
 * the explorer first (SetCurrentFolder, select, Close, Activate). The window follows only when the
 * explorer's events come back through the sink, so an add-in that cancels or changes them is
 * honoured. Store changes arrive through itemAdded, itemChanged, itemRemoved and foldersChanged,
 * and folder counts are gathered and read on a paced refresh. m_previewed records the item the
 * reading pane shows, so the pane is redrawn only when that changes.
 */
#include "mailhost/gui/explorerwindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "mailhost/api/hosterror.h"
#include "mailhost/app/host.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/commandbarview.h"
#include "mailhost/gui/foldertree.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/gui/messagecontent.h"
#include "mailhost/gui/messagelistmodel.h"
#include "mailhost/gui/messagelistview.h"
#include "mailhost/gui/pacedcall.h"
#include "mailhost/gui/previewheader.h"
#include "mailhost/gui/windowfit.h"
#include "mailhost/gui/windowsink.h"

namespace mailhost {
namespace {

// Status-bar notices clear themselves after 10000 ms.
constexpr int kNoticeMs = 10000;

// Runs a user action; an error is reported, never thrown into Qt's loop.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: %s: %s\n", what, e.what());
  }
}

}  // namespace

ExplorerWindow::ExplorerWindow(Host& host, std::shared_ptr<ExplorerImpl> explorer, QWidget* parent)
    : QMainWindow(parent), m_host(host), m_explorer(std::move(explorer)) {
  setObjectName("explorer");
  // Closing does not delete the window; it is deleted only when the explorer's Close event
  // arrives.
  setAttribute(Qt::WA_DeleteOnClose, false);

  m_folders = new FolderTree(host.store(), this);
  m_model = new MessageListModel(host, this);
  // Count updates are requested through this PacedCall rather than made on each change.
  m_countRefresh = new PacedCall([this] { updateCounts(); }, PacedCall::kRefreshMs, this);
  m_messages = new MessageListView(*m_model, this);
  m_preview = new MessageView(this);
  // The reading pane: subject, sender and date above the body.
  auto* pane = new QWidget(this);
  auto* paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  paneLayout->setSpacing(2);
  m_previewHeader = new PreviewHeader(pane);
  paneLayout->addWidget(m_previewHeader);
  paneLayout->addWidget(m_preview, 1);

  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(m_messages);
  right->addWidget(pane);
  right->setStretchFactor(0, 2);
  right->setStretchFactor(1, 3);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(m_folders);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 4);
  // The starting sizes add up to the 1100 width the window is resized to.
  split->setSizes({230, 870});
  setCentralWidget(split);

  m_caption = new QLabel(this);
  m_caption->setObjectName("captionstatus");
  m_caption->setTextFormat(Qt::PlainText);
  m_caption->setContentsMargins(12, 0, 12, 0);
  m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Wide enough for this sample text plus the label's left and right margins of 12 each, 24 in
  // all.
  m_caption->setMinimumWidth(m_caption->fontMetrics().horizontalAdvance("Processing, 9999 queued") +
                             24);
  menuBar()->setCornerWidget(m_caption, Qt::TopRightCorner);
  statusBar()->setObjectName("statusbar");
  // The counts stay beside the status tips and notices, which show in the rest of the bar.
  m_itemCount = new QLabel(this);
  m_itemCount->setObjectName("itemcount");
  m_itemCount->setTextFormat(Qt::PlainText);
  statusBar()->addPermanentWidget(m_itemCount);

  // Parented to this window, and draws the explorer's bars into it from now on.
  m_bars = new CommandBarView(host.loop(), m_explorer->bars(), *this);

  connect(m_folders, &FolderTree::folderChosen, this, &ExplorerWindow::folderChosen);
  connect(m_messages->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ExplorerWindow::selectionMade);
  connect(m_messages->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &ExplorerWindow::showCurrent);
  connect(m_messages, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { openItems({itemOf(index)}); });
  connect(m_messages, &MessageListView::openRequested, this,
          [this] { openItems(selectedItems()); });
  // Any change in the list's rows or data recounts the items shown.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(m_model, signal, this, &ExplorerWindow::countsChanged);
  connect(m_model, &QAbstractItemModel::modelReset, this, &ExplorerWindow::countsChanged);
  connect(m_model, &QAbstractItemModel::dataChanged, this, &ExplorerWindow::countsChanged);
  // The explorer's events, whoever raised them, drive the folder, selection, activation and close.
  m_sink = WindowSink::attach(*m_explorer, iid::ExplorerEvents,
                              [this](DispId id) { explorerEvent(id); });
  showCaptionStatus(fromAnsi(host.services().CaptionStatus()));
  // Shows the explorer's current folder from the start.
  followFolder();
  resize(1100, 720);
}

void ExplorerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  fitIntoScreen(*this);
}

ExplorerWindow::~ExplorerWindow() {
  // Detached so the explorer's events stop reaching this window once it is gone.
  m_sink->detach();
}

void ExplorerWindow::explorerEvent(DispId id) {
  switch (id) {
    case dispid::FolderSwitch:
      followFolder();
      break;
    case dispid::SelectionChange:
      followSelection();
      break;
    case dispid::Activate:
      // An already active window does nothing, which also stops the round trip with changeEvent's
      // Activate.
      if (!isActiveWindow()) {
        raise();
        activateWindow();
      }
      break;
    case dispid::Close:
      // Marked so that closeEvent does not call Close a second time; deletion waits until this
      // event has been handled.
      m_closed = true;
      hide();
      deleteLater();
      break;
    default:
      break;
  }
}

void ExplorerWindow::folderChosen(std::int64_t folder) {
  guarded("the folder cannot be shown",
          [&] { m_explorer->SetCurrentFolder(m_host.folderObject(folder)); });
  // A switch an add-in cancelled leaves the explorer where it was.
  m_folders->showFolder(m_explorer->folderId());
}

void ExplorerWindow::followFolder() {
  const std::int64_t folder = m_explorer->folderId();
  if (folder != m_model->folder()) {
    // A folder missing from the store shows an empty list, folder 0.
    m_model->setFolder(m_host.store().folder(folder) ? folder : 0);
    // -1 matches no item id and not 0 either, so showCurrent below redraws the pane whatever is
    // current.
    m_previewed = -1;
    showCurrent();
  }
  m_folders->showFolder(folder);
  guarded("no caption", [&] { setWindowTitle(fromAnsi(m_explorer->Caption())); });
}

std::vector<std::int64_t> ExplorerWindow::shownItems() const {
  std::vector<std::int64_t> out;
  for (int row = 0; row < m_model->rowCount(); ++row) out.push_back(m_model->itemAt(row));
  return out;
}

std::vector<std::int64_t> ExplorerWindow::selectedItems() const {
  QModelIndexList rows = m_messages->selectionModel()->selectedRows();
  // selectedRows can come in the order the rows were selected; sorting by row gives the order
  // shown.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::int64_t> out;
  for (const auto& row : rows) out.push_back(itemOf(row));
  return out;
}

// The user selected: the explorer's Selection is the list's, in the order shown.
void ExplorerWindow::selectionMade() {
  // A selection set by followSelection is already the explorer's, and passing it back would select
  // it a second time.
  if (m_applyingSelection) return;
  guarded("the selection is not passed on", [&] {
    std::vector<std::int64_t> ids = selectedItems();
    std::vector<std::int64_t> now;
    auto sel = m_explorer->Selection();
    for (int i = 1; i <= sel->Count(); ++i) now.push_back(itemData(sel->Item(i))->itemId());
    // Only a real difference is sent, so the SelectionChange it raises finds the list already
    // matching.
    if (ids != now) m_explorer->select(ids);
  });
  showCurrent();
}

// The explorer's Selection changed (by the window or by anyone else): the list shows it.
void ExplorerWindow::followSelection() {
  guarded("the selection is not shown", [&] {
    std::vector<std::int64_t> ids;
    auto sel = m_explorer->Selection();
    for (int i = 1; i <= sel->Count(); ++i) ids.push_back(itemData(sel->Item(i))->itemId());
    if (ids == selectedItems()) return;
    m_applyingSelection = true;
    QItemSelection selection;
    for (const auto id : ids) {
      // Items not in the current list give an invalid index and are left out.
      const QModelIndex row = m_model->index(m_model->rowOf(id), 0);
      if (row.isValid()) selection.select(row, row);
    }
    m_messages->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!ids.empty()) {
      const QModelIndex first = m_model->index(m_model->rowOf(ids[0]), 0);
      // The first selected item becomes current without changing the selection, so the pane shows
      // it.
      m_messages->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    m_applyingSelection = false;
  });
  // Cleared again outside the guard, so a throw inside it cannot leave selectionMade switched off.
  m_applyingSelection = false;
  showCurrent();
}

void ExplorerWindow::showCurrent() {
  const QModelIndex current = m_messages->selectionModel()->currentIndex();
  // Only a current row that is also selected is previewed; otherwise id 0 empties the pane.
  const bool shown =
      current.isValid() && m_messages->selectionModel()->isRowSelected(current.row(), {});
  const std::int64_t id = shown ? current.data(MessageListModel::kItemIdRole).toLongLong() : 0;
  if (id == m_previewed) return;
  m_previewed = id;
  m_previewHeader->clear();
  if (!id) {
    m_preview->showNothing();
    return;
  }
  try {
    const MessageContent content = readMessageContent(m_host, m_host.itemById(id));
    m_previewHeader->showMessage(content.subject, content.from, content.date);
    m_preview->showContent(content);
  } catch (const HostError&) {
    m_preview->showNothing();  // moved or deleted meanwhile
  }
}

std::int64_t ExplorerWindow::itemOf(const QModelIndex& index) {
  return index.data(MessageListModel::kItemIdRole).toLongLong();
}

void ExplorerWindow::openItems(const std::vector<std::int64_t>& ids) {
  // Each item is opened on its own, so one that fails is reported and the rest still open.
  for (const std::int64_t id : ids)
    guarded("the message cannot be opened", [&] {
      auto item = m_host.itemById(id);
      // An unread item is marked read and saved before its window opens.
      if (item->UnRead()) {
        item->SetUnRead(false);
        item->Save();
      }
      // The window of a message already open comes to the front instead of a second one.
      item->GetInspector()->Activate();
    });
}

void ExplorerWindow::itemAdded(std::int64_t folder, std::int64_t item) {
  folderCountChanged(folder);
  m_model->itemAdded(folder, item);
}

void ExplorerWindow::itemChanged(std::int64_t folder, std::int64_t item) {
  folderCountChanged(folder);
  m_model->itemChanged(folder, item);
  // Resetting the shown id makes showCurrent read the changed item again instead of skipping it as
  // already shown.
  if (item == m_previewed) {
    m_previewed = 0;
    showCurrent();
  }
}

void ExplorerWindow::itemRemoved(std::int64_t folder, std::int64_t item) {
  folderCountChanged(folder);
  m_model->itemRemoved(folder, item);
  // showCurrent then shows whatever row is current now, or nothing.
  if (item == m_previewed) showCurrent();
}

// The counts of the folders touched before the next refresh are read once.
void ExplorerWindow::folderCountChanged(std::int64_t folder) {
  // A set, so a folder touched many times before the refresh is read only once.
  m_staleCounts.insert(folder);
  m_countRefresh->request();
}

void ExplorerWindow::updateCounts() {
  std::set<std::int64_t> folders;
  // Swapped out first, so folders that change while the counts are read collect for the next
  // refresh.
  folders.swap(m_staleCounts);
  for (auto f : folders) m_folders->updateCount(f);
}

bool ExplorerWindow::refreshPending() const {
  // True while a count refresh or a change in the list model is still waiting to run.
  return m_countRefresh->pending() || m_model->changesPending();
}

void ExplorerWindow::foldersChanged() {
  // The folder tree is reloaded, then the current folder is shown in it again.
  m_folders->reload();
  followFolder();
}

void ExplorerWindow::countsChanged() {
  const int total = m_model->rowCount();
  const int unread = m_model->unreadCount();
  // %n picks the plural form. For example, 12 rows with 3 unread read "12 Items, 3 Unread", and
  // with none unread just "12 Items".
  m_itemCount->setText(unread ? tr("%n Items", "", total) + tr(", %n Unread", "", unread)
                              : tr("%n Items", "", total));
}

void ExplorerWindow::showNotice(const QString& text) {
  statusBar()->showMessage(text, kNoticeMs);
}

void ExplorerWindow::showCaptionStatus(const QString& text) {
  m_caption->setText(text);
  // The menu bar sizes its corner widget when it is set: set it again when the text grew.
  if (m_caption->sizeHint().width() > m_caption->width())
    menuBar()->setCornerWidget(m_caption, Qt::TopRightCorner);
}

void ExplorerWindow::setLinkOpener(MessageView::LinkOpener opener) {
  m_preview->setLinkOpener(std::move(opener));
}

void ExplorerWindow::closeEvent(QCloseEvent* event) {
  // The same way out as the object model's: Close raises the explorer's Close event (the
  // add-ins' handlers run), and the window goes when that event reaches it.
  if (!m_closed) guarded("the window cannot close", [&] { m_explorer->Close(); });
  // Accepted either way, so the window hides now; with WA_DeleteOnClose off, it is not deleted
  // here.
  event->accept();
}

void ExplorerWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // When the user brings this window to the front, the explorer is told, unless it is already the
  // host's active one. This keeps an Activate that the window itself caused from repeating.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closed &&
      m_host.activeExplorer() != m_explorer)
    guarded("the window is not activated", [&] { m_explorer->Activate(); });
}

}  // namespace mailhost
