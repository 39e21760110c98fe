// The folder tree of an explorer window: every store with its folders, each with its count
// (unread items, or all items for a folder that shows the total). It only reads the store;
// a folder the user picks is announced by folderChosen. UI thread only.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <set>

namespace mailhost {

class MessageStore;

class FolderTree final : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int kFolderIdRole = Qt::UserRole + 1;
  // Deeper trees are shown down to this level.
  static constexpr int kMaxDepth = 64;

  explicit FolderTree(MessageStore& store, QWidget* parent = nullptr);

  // Builds the tree again (folders came, went, moved or were renamed); keeps what was open
  // and the current folder.
  void reload();
  // The count of one folder changed.
  void updateCount(std::int64_t folder);
  // Marks the folder as current without announcing it.
  void showFolder(std::int64_t folder);
  std::int64_t shownFolder() const;
  QTreeWidgetItem* itemOf(std::int64_t folder) const;

 signals:
  void folderChosen(std::int64_t folder);

 private:
  void addChildren(QTreeWidgetItem* parent, std::int64_t folder, int depth,
                   const std::set<std::int64_t>& collapsed);
  void label(QTreeWidgetItem* item, std::int64_t folder);

  MessageStore& m_store;
  bool m_quiet = false;  // set while the tree changes the current item itself
};

}  // namespace mailhost
