#include "mailhost/gui/explorerwindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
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
#include "mailhost/gui/pacedcall.h"
#include "mailhost/gui/windowfit.h"
#include "mailhost/gui/windowsink.h"

namespace mailhost {
namespace {

constexpr int kNoticeMs = 10000;

// The font's widest digit.
QChar widestDigit(const QFontMetrics& metrics) {
  QChar widest = '0';
  for (QChar d = '1'; d <= '9'; d = QChar(d.unicode() + 1))
    if (metrics.horizontalAdvance(d) > metrics.horizontalAdvance(widest)) widest = d;
  return widest;
}

// The width of text with every digit drawn as `digit`.
int advanceWithDigits(const QFontMetrics& metrics, QString text, QChar digit) {
  for (QChar& c : text)
    if (c.isDigit()) c = digit;
  return metrics.horizontalAdvance(text);
}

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
  setAttribute(Qt::WA_DeleteOnClose, false);

  m_folders = new FolderTree(host.store(), this);
  m_model = new MessageListModel(host, this);
  m_countRefresh = new PacedCall([this] { updateCounts(); }, PacedCall::kRefreshMs, this);
  m_messages = new QTableView(this);
  m_messages->setObjectName("messages");
  m_messages->setModel(m_model);
  m_messages->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_messages->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_messages->setSortingEnabled(true);
  m_messages->sortByColumn(MessageListModel::kReceived, Qt::DescendingOrder);
  m_messages->setShowGrid(false);
  m_messages->setWordWrap(false);
  m_messages->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_messages->verticalHeader()->hide();
  m_messages->verticalHeader()->setDefaultSectionSize(m_messages->fontMetrics().height() + 6);
  m_messages->horizontalHeader()->setHighlightSections(false);
  m_messages->horizontalHeader()->setSectionResizeMode(MessageListModel::kSubject,
                                                       QHeaderView::Stretch);
  m_messages->setColumnWidth(MessageListModel::kFrom, 220);
  fitColumns();
  m_preview = new MessageView(this);
  // The reading pane: subject and sender above the body (plain text, like every mail text).
  auto* pane = new QWidget(this);
  auto* paneLayout = new QVBoxLayout(pane);
  paneLayout->setContentsMargins(0, 4, 0, 0);
  paneLayout->setSpacing(2);
  m_previewSubject = new QLabel(pane);
  m_previewSubject->setObjectName("previewsubject");
  QFont bold = m_previewSubject->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  m_previewSubject->setFont(bold);
  m_previewFrom = new QLabel(pane);
  m_previewFrom->setObjectName("previewfrom");
  for (QLabel* label : {m_previewSubject, m_previewFrom}) {
    label->setTextFormat(Qt::PlainText);
    // A long subject is cut at the pane's edge instead of widening the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(4, 0, 4, 0);
    paneLayout->addWidget(label);
  }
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
  split->setSizes({230, 870});
  setCentralWidget(split);

  m_caption = new QLabel(this);
  m_caption->setObjectName("captionstatus");
  m_caption->setTextFormat(Qt::PlainText);
  m_caption->setContentsMargins(12, 0, 12, 0);
  m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_caption->setMinimumWidth(m_caption->fontMetrics().horizontalAdvance("Processing, 9999 queued") +
                             24);
  menuBar()->setCornerWidget(m_caption, Qt::TopRightCorner);
  statusBar()->setObjectName("statusbar");
  m_noticeTime.setSingleShot(true);
  m_noticeTime.setInterval(kNoticeMs);
  connect(&m_noticeTime, &QTimer::timeout, this, [this] { statusBar()->showMessage(m_counts); });

  m_bars = new CommandBarView(host.loop(), m_explorer->bars(), *this);

  connect(m_folders, &FolderTree::folderChosen, this, &ExplorerWindow::folderChosen);
  connect(m_messages->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &ExplorerWindow::selectionMade);
  connect(m_messages->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &ExplorerWindow::showCurrent);
  connect(m_messages, &QAbstractItemView::doubleClicked, this, &ExplorerWindow::openItem);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(m_model, signal, this, &ExplorerWindow::countsChanged);
  connect(m_model, &QAbstractItemModel::modelReset, this, &ExplorerWindow::countsChanged);
  connect(m_model, &QAbstractItemModel::dataChanged, this, &ExplorerWindow::countsChanged);
  m_sink = WindowSink::attach(*m_explorer, iid::ExplorerEvents,
                              [this](DispId id) { explorerEvent(id); });
  showCaptionStatus(fromAnsi(host.services().CaptionStatus()));
  followFolder();
  resize(1100, 720);
}

// The date and size columns are as wide as the widest text they can show, in the bold of
// unread rows: measured once, not row by row as mail comes.
void ExplorerWindow::fitColumns() {
  QFont bold = m_messages->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const QChar digit = widestDigit(metrics);
  const int margin =
      2 * (m_messages->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_messages) + 1);
  QHeaderView* header = m_messages->horizontalHeader();
  for (int column : {MessageListModel::kReceived, MessageListModel::kSize}) {
    int text = 0;
    for (const QString& s : MessageListModel::widestTexts(column))
      text = std::max(text, advanceWithDigits(metrics, s, digit));
    header->resizeSection(column, std::max(header->sectionSizeHint(column), text + margin));
  }
}

void ExplorerWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  fitIntoScreen(*this);
}

ExplorerWindow::~ExplorerWindow() {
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
      if (!isActiveWindow()) {
        raise();
        activateWindow();
      }
      break;
    case dispid::Close:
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
    m_model->setFolder(m_host.store().folder(folder) ? folder : 0);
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
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::int64_t> out;
  for (const auto& row : rows) out.push_back(row.data(MessageListModel::kItemIdRole).toLongLong());
  return out;
}

// The user selected: the explorer's Selection is the list's, in the order shown.
void ExplorerWindow::selectionMade() {
  if (m_applyingSelection) return;
  guarded("the selection is not passed on", [&] {
    std::vector<std::int64_t> ids = selectedItems();
    std::vector<std::int64_t> now;
    auto sel = m_explorer->Selection();
    for (int i = 1; i <= sel->Count(); ++i) now.push_back(itemData(sel->Item(i))->itemId());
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
      const QModelIndex row = m_model->index(m_model->rowOf(id), 0);
      if (row.isValid()) selection.select(row, row);
    }
    m_messages->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!ids.empty()) {
      const QModelIndex first = m_model->index(m_model->rowOf(ids[0]), 0);
      m_messages->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    m_applyingSelection = false;
  });
  m_applyingSelection = false;
  showCurrent();
}

void ExplorerWindow::showCurrent() {
  const QModelIndex current = m_messages->selectionModel()->currentIndex();
  const bool shown =
      current.isValid() && m_messages->selectionModel()->isRowSelected(current.row(), {});
  const std::int64_t id = shown ? current.data(MessageListModel::kItemIdRole).toLongLong() : 0;
  if (id == m_previewed) return;
  m_previewed = id;
  m_previewSubject->clear();
  m_previewFrom->clear();
  if (!id) {
    m_preview->showNothing();
    return;
  }
  try {
    const MessageContent content = readMessageContent(m_host, m_host.itemById(id));
    m_previewSubject->setText(content.subject);
    QString from = content.from;
    if (!content.date.isEmpty()) from += tr("    %1").arg(content.date);
    m_previewFrom->setText(from);
    m_preview->showContent(content);
  } catch (const HostError&) {
    m_preview->showNothing();  // moved or deleted meanwhile
  }
}

void ExplorerWindow::openItem(const QModelIndex& index) {
  const std::int64_t id = index.data(MessageListModel::kItemIdRole).toLongLong();
  guarded("the message cannot be opened", [&] {
    auto item = m_host.itemById(id);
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
  if (item == m_previewed) {
    m_previewed = 0;
    showCurrent();
  }
}

void ExplorerWindow::itemRemoved(std::int64_t folder, std::int64_t item) {
  folderCountChanged(folder);
  m_model->itemRemoved(folder, item);
  if (item == m_previewed) showCurrent();
}

// The counts of the folders touched before the next refresh are read once.
void ExplorerWindow::folderCountChanged(std::int64_t folder) {
  m_staleCounts.insert(folder);
  m_countRefresh->request();
}

void ExplorerWindow::updateCounts() {
  std::set<std::int64_t> folders;
  folders.swap(m_staleCounts);
  for (auto f : folders) m_folders->updateCount(f);
}

bool ExplorerWindow::refreshPending() const {
  return m_countRefresh->pending() || m_model->changesPending();
}

void ExplorerWindow::foldersChanged() {
  m_folders->reload();
  followFolder();
}

void ExplorerWindow::countsChanged() {
  const int total = m_model->rowCount();
  const int unread = m_model->unreadCount();
  m_counts = unread ? tr("%n Items", "", total) + tr(", %n Unread", "", unread)
                    : tr("%n Items", "", total);
  if (!m_noticeTime.isActive()) statusBar()->showMessage(m_counts);
}

void ExplorerWindow::showNotice(const QString& text) {
  statusBar()->showMessage(text);
  m_noticeTime.start();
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
  event->accept();
}

void ExplorerWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (m_messages && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
    fitColumns();
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closed &&
      m_host.activeExplorer() != m_explorer)
    guarded("the window is not activated", [&] { m_explorer->Activate(); });
}

}  // namespace mailhost
