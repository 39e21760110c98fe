// The rows of an explorer's message list: one per item of the shown folder, kept sorted by
// the model itself with a map from item to row. Only the column the list is sorted by is held
// for every row (one read for the whole folder); the shown columns are read lazily, a page of
// rows at a time, as rows come into view, and a bounded number of them is kept. The store's
// changes are collected and applied together, in the next turn of the event loop or, while
// they stream in, a few times a second. UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace mailhost {

class Host;
class PacedCall;
struct ItemSummary;
struct ItemOrderKey;

class MessageListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kFrom, kSubject, kReceived, kSize, kColumnCount };
  static constexpr int kItemIdRole = Qt::UserRole + 1;

  explicit MessageListModel(Host& host, QObject* parent = nullptr);

  // Texts as wide as the widest a column shows, but for the digits' shapes (a date in every
  // month at both halves of the day, a size of a GB); none for the other columns.
  static QStringList widestTexts(int column);

  void setFolder(std::int64_t folder);
  std::int64_t folder() const { return m_folder; }
  // The store changed: applied together with the other changes that come before the next
  // refresh (the next turn of the event loop, or a few times a second while mail streams in).
  void itemAdded(std::int64_t folder, std::int64_t item);
  void itemChanged(std::int64_t folder, std::int64_t item);
  void itemRemoved(std::int64_t folder, std::int64_t item);
  // Applies the changes collected so far at once.
  void applyChanges();
  // Changes wait for their turn.
  bool changesPending() const;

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
  // A row's place: its item and the value of the column sorted by.
  struct Row {
    std::int64_t id = 0;
    std::int64_t number = 0;  // Received, Size
    QString text;             // From, Subject
    bool unread = false;
  };
  // What a row shows.
  struct Shown {
    QString from;
    QString subject;
    QString receivedText;  // formatted once: local time costs a look at the zone
    std::int64_t size = 0;
  };
  enum class Pending { Upsert, Remove };

  Row toRow(const ItemSummary& s) const;
  static Row toRow(const ItemOrderKey& k);
  static Shown toShown(const ItemSummary& s);
  static QString receivedText(const QDateTime& t);
  static QString sizeText(std::int64_t size);
  // Every row of the folder from the store, sorted.
  void readRows();
  // What the row shows; read from the store with its page of rows when not held.
  const Shown& shown(int row) const;
  void readPage(int row) const;
  // Whether a goes before b in the current order (ties: the order of arrival).
  bool before(const Row& a, const Row& b) const;
  int insertPosition(const Row& row) const;
  void queueChange(std::int64_t folder, std::int64_t item, Pending change);
  void applyPending();
  void removeRows(std::vector<int> rows);
  void insertRows(std::vector<Row> rows);
  // The row at `at` took new values: moved to its place when its order changed.
  void replaceRow(int at, Row row);
  // The rows change by `change` (a sort, a merge, a reread) in one layout change that keeps
  // the views' persistent indexes on their items.
  void relayout(const std::function<void()>& change);
  void reindex(int from);

  Host& m_host;
  std::int64_t m_folder = 0;
  std::vector<Row> m_rows;
  std::unordered_map<std::int64_t, int> m_rowOf;
  // The shown columns read so far, by item; dropped all at once when it grows too big.
  mutable std::unordered_map<std::int64_t, Shown> m_shown;
  int m_unread = 0;
  int m_sortColumn = kReceived;
  Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
  // Changes not applied yet, by item; an apply is due while any waits.
  std::unordered_map<std::int64_t, Pending> m_pending;
  PacedCall* const m_apply;  // a child
};

}  // namespace mailhost
