// The rows of an explorer's message list: one per item of the shown folder, from the store's
// list columns (one read for the whole folder), kept sorted by the model itself with a map
// from item to row. The store's changes are collected and applied together once per turn of
// the event loop. UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace mailhost {

class Host;
struct ItemSummary;

class MessageListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kFrom, kSubject, kReceived, kSize, kColumnCount };
  static constexpr int kItemIdRole = Qt::UserRole + 1;
  // What the columns sort by (texts without regard to case, times, sizes).
  static constexpr int kSortRole = Qt::UserRole + 2;

  explicit MessageListModel(Host& host, QObject* parent = nullptr);

  void setFolder(std::int64_t folder);
  std::int64_t folder() const { return m_folder; }
  // The store changed: applied with the other changes of this turn of the event loop.
  void itemAdded(std::int64_t folder, std::int64_t item);
  void itemChanged(std::int64_t folder, std::int64_t item);
  void itemRemoved(std::int64_t folder, std::int64_t item);
  // Applies the changes collected so far at once.
  void applyChanges();

  // -1 when the item is not shown.
  int rowOf(std::int64_t item) const;
  std::int64_t itemAt(int row) const;
  int unreadCount() const { return m_unread; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  struct Row {
    std::int64_t id = 0;
    QString from;
    QString subject;
    std::int64_t received = 0;  // FILETIME
    std::int64_t size = 0;
    bool unread = false;
  };
  enum class Pending { Upsert, Remove };

  static Row toRow(const ItemSummary& s);
  // Whether a goes before b in the current order (ties: the order of arrival).
  bool before(const Row& a, const Row& b) const;
  int insertPosition(const Row& row) const;
  void queueChange(std::int64_t folder, std::int64_t item, Pending change);
  void removeRows(std::vector<int> rows);
  void insertRows(std::vector<Row> rows);
  // The row at `at` took new values: moved to its place when its order changed.
  void replaceRow(int at, Row row);
  // A sort of every row that keeps the views' persistent indexes on their items.
  void resort();
  void reindex(int from);

  Host& m_host;
  std::int64_t m_folder = 0;
  std::vector<Row> m_rows;
  std::unordered_map<std::int64_t, int> m_rowOf;
  int m_unread = 0;
  int m_sortColumn = kReceived;
  Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
  // Changes not applied yet, by item; an apply is queued while any waits.
  std::unordered_map<std::int64_t, Pending> m_pending;
  bool m_applyQueued = false;
};

}  // namespace mailhost
