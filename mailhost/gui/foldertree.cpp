/*
 * Builds and refreshes a tree of folders from the message store. reload walks each store's top
 * folder and its children, and label writes each item's name and count. Each item keeps its folder
 * id under kFolderIdRole, so itemOf and shownFolder can map between items and ids. m_quiet is set
 * while the tree changes its own current item, so folderChosen is emitted only when someone else
 * changes it, such as the user.
 */
#include "mailhost/gui/foldertree.h"

#include <QHeaderView>
#include <algorithm>

#include "mailhost/gui/guitext.h"
#include "mailhost/store/messagestore.h"

namespace mailhost {
namespace {

// Values of a folder's showCount: 0 shows no count, 2 shows the total item count, and any other
// value shows the unread count.
constexpr int kShowNone = 0;
constexpr int kShowTotal = 2;

}  // namespace

FolderTree::FolderTree(MessageStore& store, QWidget* parent) : QTreeWidget(parent), m_store(store) {
  setObjectName("folders");
  setColumnCount(1);
  setHeaderLabels({tr("Folders")});
  header()->setStretchLastSection(true);
  setUniformRowHeights(true);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_quiet || !item) return;
    emit folderChosen(item->data(0, kFolderIdRole).toLongLong());
  });
  reload();
}

void FolderTree::reload() {
  // The current folder and the collapsed folders are recorded by id before clear(), because clear
  // deletes every item; both are restored once the tree is rebuilt.
  const std::int64_t current = shownFolder();
  std::set<std::int64_t> collapsed;
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (!(*it)->isExpanded() && (*it)->childCount() > 0)
      collapsed.insert((*it)->data(0, kFolderIdRole).toLongLong());
  // On the first build every top item opens; later reloads open those not recorded as collapsed.
  const bool first = topLevelItemCount() == 0;
  m_quiet = true;
  clear();
  for (const auto& s : m_store.stores()) {
    auto top = m_store.topFolder(s.id);
    // A store with no top folder gets no item.
    if (!top) continue;
    auto* item = new QTreeWidgetItem(this);
    label(item, top->id);
    addChildren(item, top->id, 1, collapsed);
    item->setExpanded(first || !collapsed.count(top->id));
  }
  if (auto* item = itemOf(current)) setCurrentItem(item);
  m_quiet = false;
}

void FolderTree::addChildren(QTreeWidgetItem* parent, std::int64_t folder, int depth,
                             const std::set<std::int64_t>& collapsed) {
  // Recursion stops below kMaxDepth levels, so deeper folders get no item.
  if (depth > kMaxDepth) return;
  auto children = m_store.childFolders(folder);
  // Children are sorted by name without regard to case, after conversion from the store's ANSI
  // text.
  std::sort(children.begin(), children.end(), [](const FolderRecord& a, const FolderRecord& b) {
    return QString::compare(fromAnsi(a.name), fromAnsi(b.name), Qt::CaseInsensitive) < 0;
  });
  for (const auto& child : children) {
    auto* item = new QTreeWidgetItem(parent);
    label(item, child.id);
    addChildren(item, child.id, depth + 1, collapsed);
    // Only items with children get an expanded state, and a folder that was collapsed before stays
    // collapsed.
    if (item->childCount() > 0) item->setExpanded(!collapsed.count(child.id));
  }
}

void FolderTree::label(QTreeWidgetItem* item, std::int64_t folder) {
  item->setData(0, kFolderIdRole, QVariant::fromValue<qlonglong>(folder));
  auto f = m_store.folder(folder);
  if (!f) return;
  QString text = fromAnsi(f->name);
  int count = 0;
  if (f->showCount == kShowTotal) {
    count = m_store.itemCount(folder);
    // A total count goes in brackets and an unread count in parentheses: 12 items shows "Sent
    // [12]", 3 unread shows "Inbox (3)"; a count of zero adds nothing.
    if (count > 0) text += QString(" [%1]").arg(count);
  } else if (f->showCount != kShowNone) {
    count = m_store.unreadCount(folder);
    if (count > 0) text += QString(" (%1)").arg(count);
  }
  item->setText(0, text);
  QFont font = item->font(0);
  // Only unread counts make the label bold; a total never does.
  font.setBold(count > 0 && f->showCount != kShowTotal);
  item->setFont(0, font);
}

void FolderTree::updateCount(std::int64_t folder) {
  if (auto* item = itemOf(folder)) label(item, folder);
}

void FolderTree::showFolder(std::int64_t folder) {
  auto* item = itemOf(folder);
  // Nothing happens when the folder has no item or is already current.
  if (!item || item == currentItem()) return;
  m_quiet = true;
  setCurrentItem(item);
  m_quiet = false;
}

std::int64_t FolderTree::shownFolder() const {
  const QTreeWidgetItem* item = currentItem();
  return item ? item->data(0, kFolderIdRole).toLongLong() : 0;
}

QTreeWidgetItem* FolderTree::itemOf(std::int64_t folder) const {
  // Id 0 stands for no folder, the value shownFolder returns when no item is current. Each lookup
  // scans the whole tree.
  if (!folder) return nullptr;
  for (QTreeWidgetItemIterator it(const_cast<FolderTree*>(this)); *it; ++it)
    if ((*it)->data(0, kFolderIdRole).toLongLong() == folder) return *it;
  return nullptr;
}

}  // namespace mailhost
