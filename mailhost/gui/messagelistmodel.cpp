#include "mailhost/gui/messagelistmodel.h"

#include <QFont>
#include <QLocale>

#include "mailhost/api/hosterror.h"
#include "mailhost/api/outlook.h"
#include "mailhost/app/host.h"
#include "mailhost/gui/guitext.h"

namespace mailhost {

MessageListModel::MessageListModel(Host& host, QObject* parent)
    : QAbstractTableModel(parent), m_host(host) {}

std::optional<MessageRow> MessageListModel::readRow(std::int64_t item) const {
  try {
    auto object = m_host.itemById(item);
    MessageRow row;
    row.id = item;
    row.subject = fromAnsi(object->Subject());
    row.size = object->Size();
    row.unread = object->UnRead();
    if (auto mail = std::dynamic_pointer_cast<MailItem>(object)) {
      std::string from = mail->SenderName();
      row.from = fromAnsi(from.empty() ? mail->SenderEmailAddress() : from);
      row.received = toQDateTime(mail->ReceivedTime());
    } else {
      row.received = toQDateTime(object->CreationTime());
    }
    return row;
  } catch (const HostError&) {
    return std::nullopt;
  }
}

void MessageListModel::setFolder(std::int64_t folder) {
  beginResetModel();
  m_folder = folder;
  m_rows.clear();
  if (folder)
    for (const auto& rec : m_host.store().items(folder))
      if (auto row = readRow(rec.id)) m_rows.push_back(std::move(*row));
  endResetModel();
}

void MessageListModel::itemAdded(std::int64_t folder, std::int64_t item) {
  if (folder != m_folder || rowOf(item) >= 0) return;
  auto row = readRow(item);
  if (!row) return;
  const int at = static_cast<int>(m_rows.size());
  beginInsertRows({}, at, at);
  m_rows.push_back(std::move(*row));
  endInsertRows();
}

void MessageListModel::itemChanged(std::int64_t folder, std::int64_t item) {
  if (folder != m_folder) return;
  const int at = rowOf(item);
  if (at < 0) return itemAdded(folder, item);
  auto row = readRow(item);
  if (!row) return itemRemoved(folder, item);
  m_rows[static_cast<std::size_t>(at)] = std::move(*row);
  emit dataChanged(index(at, 0), index(at, kColumnCount - 1));
}

void MessageListModel::itemRemoved(std::int64_t folder, std::int64_t item) {
  if (folder != m_folder) return;
  const int at = rowOf(item);
  if (at < 0) return;
  beginRemoveRows({}, at, at);
  m_rows.erase(m_rows.begin() + at);
  endRemoveRows();
}

int MessageListModel::rowOf(std::int64_t item) const {
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].id == item) return static_cast<int>(i);
  return -1;
}

std::int64_t MessageListModel::itemAt(int row) const {
  return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].id : 0;
}

int MessageListModel::unreadCount() const {
  int n = 0;
  for (const auto& r : m_rows) n += r.unread;
  return n;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const MessageRow& r = m_rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kFrom:
          return r.from;
        case kSubject:
          return r.subject;
        case kReceived:
          return r.received.isValid() ? QLocale().toString(r.received, QLocale::ShortFormat)
                                      : QString();
        case kSize:
          return QString("%1 KB").arg((r.size + 1023) / 1024);
      }
      return {};
    case kSortRole:
      switch (index.column()) {
        case kFrom:
          return r.from.toLower();
        case kSubject:
          return r.subject.toLower();
        case kReceived:
          return r.received;
        case kSize:
          return r.size;
      }
      return {};
    case kItemIdRole:
      return QVariant::fromValue<qlonglong>(r.id);
    case Qt::FontRole: {
      QFont f;
      f.setBold(r.unread);
      return f;
    }
    case Qt::TextAlignmentRole:
      return index.column() == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  }
  return {};
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kFrom:
      return tr("From");
    case kSubject:
      return tr("Subject");
    case kReceived:
      return tr("Received");
    case kSize:
      return tr("Size");
  }
  return {};
}

}  // namespace mailhost
