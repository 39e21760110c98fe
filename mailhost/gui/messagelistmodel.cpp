/*
 * Keeps one row per item of the shown folder, sorted by `before` on the sort column's value with
 * ties broken by item id. `m_rowOf` maps each item to its row and is rewritten by `reindex` from
 * the lowest row any insert, removal or move touched. `readRows` takes the sort values of the
 * whole folder in one store read, while `shown` and `readPage` fill the bounded `m_shown` cache of
 * the displayed columns a page at a time. Store notifications only mark `m_pending`; the paced
 * call later runs `applyPending`, which reads the upserted items together and then replaces,
 * removes and inserts rows in that order, emitting the model's signals.
 */
#include "mailhost/gui/messagelistmodel.h"

#include <QFont>
#include <QLocale>
#include <algorithm>
#include <functional>
#include <iterator>

#include "mailhost/app/host.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/gui/pacedcall.h"
#include "mailhost/store/messagestore.h"
#include "mailhost/store/propbag.h"

namespace mailhost {
namespace {

// New rows of one turn in more runs than this are merged in with one layout change.
constexpr std::size_t kInsertOneByOne = 32;
// Rows read together when one is first shown (mostly below it: lists are read downwards).
constexpr int kPageAbove = 16;
// A page is 16 rows above and up to 112 below the asked row: for row 500 it reads rows 484 through
// 611, 128 rows in all.
constexpr int kPageBelow = 112;
// Most shown rows held; beyond it the held ones are dropped and read again when shown.
constexpr std::size_t kShownRows = 4096;

int compareText(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive);
}

// Any column other than From, Subject and Size, including kReceived and out-of-range values, maps
// to Received; the four columns map to four different keys.
ListOrder orderOf(int column) {
  switch (column) {
    case MessageListModel::kFrom:
      return ListOrder::From;
    case MessageListModel::kSubject:
      return ListOrder::Subject;
    case MessageListModel::kSize:
      return ListOrder::Size;
  }
  return ListOrder::Received;
}

}  // namespace

// `m_apply` has this model as its Qt parent, so it is deleted with the model.
MessageListModel::MessageListModel(Host& host, QObject* parent)
    : QAbstractTableModel(parent),
      m_host(host),
      m_apply(new PacedCall([this] { applyPending(); }, PacedCall::kRefreshMs, this)) {}

// Fills only the field that `before` compares for the current sort column, so rows built from
// summaries compare the same way as the ones `readRows` builds from order keys.
MessageListModel::Row MessageListModel::toRow(const ItemSummary& s) const {
  Row r;
  r.id = s.id;
  r.unread = s.unread;
  switch (m_sortColumn) {
    case kFrom:
      r.text = fromUtf8(s.from);
      break;
    case kSubject:
      r.text = fromUtf8(s.subject);
      break;
    case kReceived:
      r.number = s.received;
      break;
    case kSize:
      r.number = s.size;
      break;
  }
  return r;
}

MessageListModel::Row MessageListModel::toRow(const ItemOrderKey& k) {
  Row r;
  r.id = k.id;
  r.number = k.number;
  if (!k.text.empty()) r.text = fromUtf8(k.text);
  r.unread = k.unread;
  return r;
}

QString MessageListModel::receivedText(const QDateTime& t) {
  return QLocale().toString(t, QLocale::ShortFormat);
}

// Rounds up to whole KB: 0 gives "0 KB", 1 and 1024 give "1 KB", 1025 gives "2 KB".
QString MessageListModel::sizeText(std::int64_t size) {
  return QString("%1 KB").arg((size + 1023) / 1024);
}

QStringList MessageListModel::widestTexts(int column) {
  switch (column) {
    case kReceived: {
      // Every month, for formats that name it; both halves of the day, for AM and PM.
      QStringList texts;
      // The 28th exists in every month; 8:58 and 20:58 give a two-digit minute in each half of the
      // day.
      for (int month = 1; month <= 12; ++month)
        for (int hour : {8, 20})
          texts << receivedText(QDateTime(QDate(2000, month, 28), QTime(hour, 58)));
      return texts;
    }
    case kSize:
      return {sizeText(std::int64_t{1} << 30)};
  }
  return {};
}

MessageListModel::Shown MessageListModel::toShown(const ItemSummary& s) {
  Shown r;
  r.from = fromUtf8(s.from);
  r.subject = fromUtf8(s.subject);
  // A received time of 0 means none, so the text stays empty instead of formatting the zero time.
  const QDateTime t = s.received ? toQDateTime(fileTimeToDateTime(s.received)) : QDateTime();
  if (t.isValid()) r.receivedText = receivedText(t);
  r.size = s.size;
  return r;
}

// The direction flips only the value comparison; ties always go by ascending id in both
// directions, so no two rows compare equal, which `lower_bound` and `inplace_merge` rely on.
// Example: two rows of equal size with ids 3 and 5 put 3 first in either direction.
bool MessageListModel::before(const Row& a, const Row& b) const {
  int c = 0;
  if (m_sortColumn == kFrom || m_sortColumn == kSubject)
    c = compareText(a.text, b.text);
  else
    c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  if (c != 0) return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
  return a.id < b.id;
}

// Requires `m_rows` sorted; the result is the index of the first row the new row goes before.
int MessageListModel::insertPosition(const Row& row) const {
  auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                             [this](const Row& a, const Row& b) { return before(a, b); });
  return static_cast<int>(it - m_rows.begin());
}

// A negative `from` counts as 0. Rows above `from` keep their map entries unchanged.
void MessageListModel::reindex(int from) {
  for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < m_rows.size(); ++i)
    m_rowOf[m_rows[i].id] = static_cast<int>(i);
}

void MessageListModel::readRows() {
  m_rows.clear();
  m_rowOf.clear();
  m_unread = 0;
  if (!m_folder) return;
  // Sorted again below with `before`, so the rows follow exactly the order the insert and move
  // code assumes, whatever order the store returns them in.
  std::vector<ItemOrderKey> keys = m_host.store().orderKeys(m_folder, orderOf(m_sortColumn));
  m_rows.reserve(keys.size());
  for (const auto& k : keys) {
    m_rows.push_back(toRow(k));
    m_unread += k.unread;
  }
  // Frees the keys before the sort, while the rows already hold their values.
  keys = {};
  std::sort(m_rows.begin(), m_rows.end(),
            [this](const Row& a, const Row& b) { return before(a, b); });
  m_rowOf.reserve(m_rows.size());
  reindex(0);
}

// Changes queued and columns held for the previous folder are dropped; folder 0 leaves the list
// empty.
void MessageListModel::setFolder(std::int64_t folder) {
  beginResetModel();
  m_folder = folder;
  m_pending.clear();
  m_shown.clear();
  readRows();
  endResetModel();
}

void MessageListModel::itemAdded(std::int64_t folder, std::int64_t item) {
  queueChange(folder, item, Pending::Upsert);
}

void MessageListModel::itemChanged(std::int64_t folder, std::int64_t item) {
  queueChange(folder, item, Pending::Upsert);
}

void MessageListModel::itemRemoved(std::int64_t folder, std::int64_t item) {
  queueChange(folder, item, Pending::Remove);
}

void MessageListModel::queueChange(std::int64_t folder, std::int64_t item, Pending change) {
  // Changes for other folders, or while no folder is set, are ignored.
  if (folder != m_folder || !m_folder) return;
  // A later change overwrites an earlier one for the same item; `applyPending` then decides by
  // whether the store still has the item, not by the kind of change.
  m_pending[item] = change;
  m_apply->request();
}

void MessageListModel::applyChanges() {
  m_apply->flush();
}

bool MessageListModel::changesPending() const {
  return m_apply->pending();
}

void MessageListModel::applyPending() {
  if (m_pending.empty()) return;
  std::unordered_map<std::int64_t, Pending> pending;
  // Swapped out first, so changes queued while the signals below run wait for the next round.
  pending.swap(m_pending);
  std::vector<std::int64_t> upserts;
  for (const auto& [id, change] : pending) {
    // Every changed item's held columns are dropped so they are read afresh.
    m_shown.erase(id);
    if (change == Pending::Upsert) upserts.push_back(id);
  }
  // What the upserted items are now, read together; the ones not found are gone.
  std::unordered_map<std::int64_t, ItemSummary> now;
  // Only upserts are asked for; an upserted item the store no longer returns is handled as
  // removed.
  for (auto& s : m_host.store().summaries(m_folder, upserts)) now.emplace(s.id, std::move(s));
  std::vector<Row> changed;
  std::vector<Row> added;
  bool removing = false;
  for (const auto& [id, change] : pending) {
    const int at = rowOf(id);
    auto s = now.find(id);
    if (s == now.end()) {
      // A removal counts only for an item that has a row; an item that came and went in the same
      // round adds nothing.
      removing = removing || at >= 0;
      continue;
    }
    // Beyond the cap the columns are left for `readPage` to read when the row is shown.
    if (m_shown.size() < kShownRows) m_shown.emplace(id, toShown(s->second));
    (at >= 0 ? changed : added).push_back(toRow(s->second));
  }
  // Rows move while changed ones take their places: each is looked up anew.
  for (auto& row : changed)
    if (const int at = rowOf(row.id); at >= 0) replaceRow(at, std::move(row));
  // Removed rows are looked up after the replacements, because moved rows change their indexes.
  std::vector<int> removed;
  if (removing)
    for (const auto& [id, change] : pending)
      if (const int at = rowOf(id); at >= 0 && !now.count(id)) removed.push_back(at);
  // Removals go before inserts, so `insertRows` places the new rows among the rows that stay.
  removeRows(std::move(removed));
  insertRows(std::move(added));
}

void MessageListModel::replaceRow(int at, Row row) {
  const std::size_t i = static_cast<std::size_t>(at);
  // Keeps `m_unread` in step: an item going from read to unread adds 1, the reverse subtracts 1.
  m_unread += static_cast<int>(row.unread) - static_cast<int>(m_rows[i].unread);
  // The row stays where it is when it does not go before its upper neighbour and its lower
  // neighbour does not go before it.
  const bool inPlace = (at == 0 || !before(row, m_rows[i - 1])) &&
                       (i + 1 == m_rows.size() || !before(m_rows[i + 1], row));
  if (inPlace) {
    m_rows[i] = std::move(row);
    emit dataChanged(index(at, 0), index(at, kColumnCount - 1));
    return;
  }
  // Out of its place: moved where it belongs.
  Row old = std::move(m_rows[i]);
  m_rows.erase(m_rows.begin() + at);
  int to = insertPosition(row);
  m_rows.insert(m_rows.begin() + at, std::move(old));
  // Qt counts the destination among the rows before the move: a row at 2 that belongs at 5 once it
  // is out gives `dest` 6.
  const int dest = to >= at ? to + 1 : to;
  // Qt refuses a move whose destination is `at` or `at + 1`; the row is then updated where it
  // stands.
  if (!beginMoveRows({}, at, at, {}, dest)) {
    m_rows[i] = std::move(row);
    emit dataChanged(index(at, 0), index(at, kColumnCount - 1));
    return;
  }
  m_rows.erase(m_rows.begin() + at);
  m_rows.insert(m_rows.begin() + to, std::move(row));
  endMoveRows();
  // Only the rows between the old and the new place shifted.
  reindex(std::min(at, to));
  emit dataChanged(index(to, 0), index(to, kColumnCount - 1));
}

void MessageListModel::removeRows(std::vector<int> rows) {
  if (rows.empty()) return;
  // Bottom-up order keeps the indexes of rows not yet removed valid. Example: rows 3, 7, 8, 9 are
  // removed as 7 through 9 and then 3, with two signals.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  // Runs of neighbouring rows go together, from the bottom up.
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] - 1) ++j;
    const int first = rows[j], last = rows[i];
    beginRemoveRows({}, first, last);
    for (int r = first; r <= last; ++r) {
      m_unread -= m_rows[static_cast<std::size_t>(r)].unread;
      m_rowOf.erase(m_rows[static_cast<std::size_t>(r)].id);
    }
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
    i = j + 1;
  }
  // After the sort, the last entry is the lowest removed row, the first whose index changed.
  reindex(rows.back());
}

void MessageListModel::insertRows(std::vector<Row> rows) {
  if (rows.empty()) return;
  auto less = [this](const Row& a, const Row& b) { return before(a, b); };
  // Sorted new rows that share a place among the old rows are neighbours, so each place forms one
  // run.
  std::sort(rows.begin(), rows.end(), less);
  for (const auto& r : rows) m_unread += r.unread;
  // New rows that go between the same two rows form a run (new mail: mostly one, on top).
  std::vector<std::pair<int, std::size_t>> runs;  // place among the old rows, first new row
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Places are taken among the old rows only, before any insert.
    const int at = insertPosition(rows[i]);
    if (runs.empty() || runs.back().first != at) runs.emplace_back(at, i);
  }
  if (runs.size() <= kInsertOneByOne) {
    // From the last run up, so the places of the runs before stay right.
    for (std::size_t k = runs.size(); k-- > 0;) {
      const auto [at, first] = runs[k];
      // A run ends where the next run's first new row starts, or at the end of `rows`.
      const std::size_t end = k + 1 < runs.size() ? runs[k + 1].second : rows.size();
      beginInsertRows({}, at, at + static_cast<int>(end - first) - 1);
      m_rows.insert(m_rows.begin() + at, std::make_move_iterator(rows.begin() + first),
                    std::make_move_iterator(rows.begin() + end));
      endInsertRows();
    }
    // The first run has the lowest place, the first row whose index changed.
    reindex(runs.front().first);
    return;
  }
  // Scattered: appended, then merged into their places with one layout change.
  const int first = static_cast<int>(m_rows.size());
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
  endInsertRows();
  reindex(first);
  relayout([this, first, less] {
    std::inplace_merge(m_rows.begin(), m_rows.begin() + first, m_rows.end(), less);
  });
}

// Records the item of each persistent index before the change and, after a full reindex, points it
// at that item's new row; an item that is gone gets an invalid index.
void MessageListModel::relayout(const std::function<void()>& change) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<std::int64_t> ids;
  ids.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& i : before) ids.push_back(itemAt(i.row()));
  change();
  reindex(0);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int row = rowOf(ids[static_cast<std::size_t>(i)]);
    after.push_back(row >= 0 ? index(row, before[i].column()) : QModelIndex());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MessageListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kColumnCount) return;
  // With four distinct keys this holds only when the column stays and just the direction changes;
  // the held values then still fit, so a sort is enough.
  const bool sameKey = orderOf(column) == orderOf(m_sortColumn);
  m_sortColumn = column;
  m_sortOrder = order;
  relayout([this, sameKey] {
    if (sameKey) {
      std::sort(m_rows.begin(), m_rows.end(),
                [this](const Row& a, const Row& b) { return before(a, b); });
      return;
    }
    // Another column: the rows are read again with its values.
    readRows();
  });
}

const MessageListModel::Shown& MessageListModel::shown(int row) const {
  const std::int64_t id = m_rows[static_cast<std::size_t>(row)].id;
  auto it = m_shown.find(id);
  if (it != m_shown.end()) return it->second;
  readPage(row);
  // On a miss the page is read around the row; `operator[]` then yields an empty entry for an item
  // the store did not return.
  return m_shown[id];  // empty when the item is gone (its removal is on its way)
}

void MessageListModel::readPage(int row) const {
  // Example: 3900 held plus 128 is over 4096, so all held columns are dropped before the page is
  // read.
  if (m_shown.size() + kPageAbove + kPageBelow > kShownRows) m_shown.clear();
  const int first = std::max(0, row - kPageAbove);
  const int last = std::min(rowCount(), row + kPageBelow);
  std::vector<std::int64_t> ids;
  for (int r = first; r < last; ++r) {
    const std::int64_t id = m_rows[static_cast<std::size_t>(r)].id;
    // Only items not yet held are asked of the store.
    if (!m_shown.count(id)) ids.push_back(id);
  }
  try {
    for (const auto& s : m_host.store().summaries(m_folder, ids)) m_shown.emplace(s.id, toShown(s));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: the message list cannot be read: %s\n", e.what());
  }
}

int MessageListModel::rowOf(std::int64_t item) const {
  auto it = m_rowOf.find(item);
  return it == m_rowOf.end() ? -1 : it->second;
}

std::int64_t MessageListModel::itemAt(int row) const {
  // 0 for a row out of range.
  return row >= 0 && row < rowCount() ? m_rows[static_cast<std::size_t>(row)].id : 0;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

// Only DisplayRole reads the shown columns, which may read a page from the store; the font and the
// id come from the row itself.
QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = m_rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: {
      const Shown& r = shown(index.row());
      switch (index.column()) {
        case kFrom:
          return r.from;
        case kSubject:
          return r.subject;
        case kReceived:
          return r.receivedText;
        case kSize:
          return sizeText(r.size);
      }
      return {};
    }
    case kItemIdRole:
      return QVariant::fromValue<qlonglong>(row.id);
    case Qt::FontRole: {
      QFont f;
      f.setBold(row.unread);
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
