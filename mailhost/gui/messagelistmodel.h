// The rows of an explorer's message list: one per item of the shown folder, read through
// the object model. The explorer window feeds it the store's changes. UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace mailhost {

class Host;

struct MessageRow {
  std::int64_t id = 0;
  QString from;
  QString subject;
  QDateTime received;
  qint64 size = 0;
  bool unread = false;
};

class MessageListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kFrom, kSubject, kReceived, kSize, kColumnCount };
  static constexpr int kItemIdRole = Qt::UserRole + 1;
  // What the columns sort by (texts without regard to case, dates, sizes).
  static constexpr int kSortRole = Qt::UserRole + 2;

  explicit MessageListModel(Host& host, QObject* parent = nullptr);

  void setFolder(std::int64_t folder);
  std::int64_t folder() const { return m_folder; }
  void itemAdded(std::int64_t folder, std::int64_t item);
  void itemChanged(std::int64_t folder, std::int64_t item);
  void itemRemoved(std::int64_t folder, std::int64_t item);

  // -1 when the item is not shown.
  int rowOf(std::int64_t item) const;
  std::int64_t itemAt(int row) const;
  int unreadCount() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // Nothing when the item is gone (moved or deleted meanwhile).
  std::optional<MessageRow> readRow(std::int64_t item) const;

  Host& m_host;
  std::int64_t m_folder = 0;
  std::vector<MessageRow> m_rows;
};

}  // namespace mailhost
