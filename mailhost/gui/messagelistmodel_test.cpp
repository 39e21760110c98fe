/*
 * Tests the message list model against the GUI fixture's store: items with a subject, a sender
 * name built from it, a delivery time and a size go into the inbox, and the model's rows, signals
 * and item-to-row map are checked. The cases cover sorting by each column's true value, the map
 * after moves, deletions and reorderings, changes batched into one turn of the event loop, many
 * new rows inserted with a single signal while a persistent index stays on its item, and columns
 * read lazily and read again after the cache is dropped.
 */
#include "mailhost/gui/messagelistmodel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include "mailhost/gui/guifixture.h"
#include "mailhost/store/messagestore.h"
#include "mailhost/store/propbag.h"

using namespace mailhost;

namespace {

// FILETIME of a local date at noon.
std::int64_t fileTimeOf(int y, int m, int d) {
  // Counts days from 1899-12-30 to the date, as `daysTo` computes them; the added 0.5 is half a
  // day, giving noon.
  return dateTimeToFileTime(
      DateTime{static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + 0.5});
}

struct ModelFixture {
  ModelFixture() : store(g.f.host().store()) {
    inbox = g.f.host().defaultFolderId(olFolderInbox);
    drafts = g.f.host().defaultFolderId(olFolderDrafts);
  }
  // Folder 0 means the inbox and received 0 leaves out the delivery time; the sender name is built
  // from the subject, so the From order follows the Subject order.
  std::int64_t add(const std::string& subject, std::int64_t received = 0, std::int32_t size = 0,
                   std::int64_t folder = 0) {
    ItemContent c;
    c.props.set(SPropValue::String(PR_SUBJECT_A, subject));
    c.props.set(SPropValue::String(PR_SENDER_NAME_A, "Ann " + subject));
    if (received) c.props.set(SPropValue::Time(PR_MESSAGE_DELIVERY_TIME, received));
    c.props.set(SPropValue::Long(PR_MESSAGE_SIZE, size));
    return store.insertItem(folder ? folder : inbox, c).id;
  }
  void setSubject(std::int64_t id, const std::string& subject) {
    std::int64_t folder = 0;
    // `loadProps` also fills `folder`, which is not used afterwards.
    PropBag props = store.loadProps(id, folder);
    props.set(SPropValue::String(PR_SUBJECT_A, subject));
    ItemUpdate u;
    u.props = &props;
    store.updateItem(id, u);
  }
  std::vector<std::string> subjects(MessageListModel& model) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r)
      out.push_back(model.index(r, MessageListModel::kSubject).data().toString().toStdString());
    return out;
  }
  // Every shown item's row is found by the map, and nothing else is.
  void expectMapMatches(MessageListModel& model, const std::vector<std::int64_t>& gone) {
    for (int r = 0; r < model.rowCount(); ++r)
      EXPECT_EQ(model.rowOf(model.itemAt(r)), r) << "row " << r;
    for (auto id : gone) EXPECT_EQ(model.rowOf(id), -1) << "item " << id;
  }

  GuiFixture g;
  MessageStore& store;
  std::int64_t inbox = 0, drafts = 0;
};

}  // namespace

TEST(MessageListModel, SortsByTheTrueValuesOfEachColumn) {
  ModelFixture f;
  // Arrival order apart from every column's order; the received texts ("10/1/24" before
  // "9/30/24") and the size texts ("10 KB" before "9 KB") sort otherwise as text.
  f.add("b-sep", fileTimeOf(2024, 9, 30), 9 * 1024);
  f.add("C-oct", fileTimeOf(2024, 10, 1), 10 * 1024);
  f.add("a-dec", fileTimeOf(2023, 12, 31), 100 * 1024);
  MessageListModel model(f.g.f.host());
  model.setFolder(f.inbox);
  struct Case {
    int column;
    Qt::SortOrder order;
    std::vector<std::string> expected;
  } cases[] = {
      {MessageListModel::kReceived, Qt::AscendingOrder, {"a-dec", "b-sep", "C-oct"}},
      {MessageListModel::kReceived, Qt::DescendingOrder, {"C-oct", "b-sep", "a-dec"}},
      {MessageListModel::kSize, Qt::AscendingOrder, {"b-sep", "C-oct", "a-dec"}},
      {MessageListModel::kSubject, Qt::AscendingOrder, {"a-dec", "b-sep", "C-oct"}},
      {MessageListModel::kFrom, Qt::DescendingOrder, {"C-oct", "b-sep", "a-dec"}},
  };
  for (const auto& c : cases) {
    // The first two cases keep the initial Received key and only re-sort; the later ones change
    // the key and read the rows again.
    model.sort(c.column, c.order);
    EXPECT_EQ(f.subjects(model), c.expected) << "column " << c.column << " order " << c.order;
    f.expectMapMatches(model, {});
  }
}

TEST(MessageListModel, TheMapFromItemToRowHoldsAfterMovesDeletesAndReorderingChanges) {
  ModelFixture f;
  std::vector<std::int64_t> ids;
  // Every item gets the same size and no delivery time, so only the Subject sort set below orders
  // them.
  for (const char* s : {"a", "b", "c", "d", "e", "f"}) ids.push_back(f.add(s));
  MessageListModel model(f.g.f.host());
  model.setFolder(f.inbox);
  model.sort(MessageListModel::kSubject, Qt::AscendingOrder);
  f.store.deleteItem(ids[1]);                             // b
  const auto moved = f.store.moveItem(ids[3], f.drafts);  // d
  // "z" moves the first row to the bottom through a move, while "e2" stays put and is only
  // updated.
  f.setSubject(ids[0], "z");                              // a goes last
  f.setSubject(ids[4], "e2");                             // stays in place
  for (auto id : {ids[0], ids[4]}) model.itemChanged(f.inbox, id);
  model.itemRemoved(f.inbox, ids[1]);
  model.itemRemoved(f.inbox, ids[3]);
  // Ignored, because the model shows the inbox.
  model.itemAdded(f.drafts, moved.id);  // another folder's
  model.applyChanges();
  EXPECT_EQ(f.subjects(model), (std::vector<std::string>{"c", "e2", "f", "z"}));
  f.expectMapMatches(model, {ids[1], ids[3], moved.id});
}

TEST(MessageListModel, TheChangesOfOneTurnOfTheLoopAreAppliedTogether) {
  ModelFixture f;
  const auto kept = f.add("kept", fileTimeOf(2024, 1, 1));
  const auto goes = f.add("goes", fileTimeOf(2024, 1, 2));
  MessageListModel model(f.g.f.host());
  model.setFolder(f.inbox);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  const auto n1 = f.add("new1", fileTimeOf(2024, 2, 1));
  const auto n2 = f.add("new2", fileTimeOf(2024, 3, 1));
  const auto brief = f.add("brief", fileTimeOf(2024, 4, 1));
  f.store.deleteItem(goes);
  f.store.deleteItem(brief);
  // Only queued: nothing changes until the loop runs the paced apply.
  for (auto id : {n1, n2, brief}) model.itemAdded(f.inbox, id);
  model.itemRemoved(f.inbox, goes);
  model.itemRemoved(f.inbox, brief);  // came and went in the same turn: never shown
  EXPECT_EQ(model.rowCount(), 2) << "nothing before the loop turns";
  QCoreApplication::processEvents();
  // new1 and new2 both go above kept, one place among the old rows, hence one insert signal.
  EXPECT_EQ(f.subjects(model), (std::vector<std::string>{"new2", "new1", "kept"}));
  EXPECT_EQ(inserted.count(), 1) << "the two new rows go on top together";
  EXPECT_EQ(removed.count(), 1);
  f.expectMapMatches(model, {goes, brief});
  // The three remaining rows are all counted as unread.
  EXPECT_EQ(model.unreadCount(), 3);
  (void)kept;
}

TEST(MessageListModel, ManyNewRowsAreMergedInAndKeepTheViewsIndexesOnTheirItems) {
  ModelFixture f;
  const auto old = f.add("old", fileTimeOf(2020, 1, 1));
  const auto newest = f.add("newest", fileTimeOf(2030, 1, 1));
  std::vector<std::int64_t> between;  // every other day of 2025
  // Delivery times are FILETIME ticks, so 2 * i spaces these rows by a few ticks within the same
  // day.
  for (int i = 0; i < 50; ++i)
    between.push_back(f.add("b" + std::to_string(100 + i), fileTimeOf(2025, 1, 1) + 2 * i));
  MessageListModel model(f.g.f.host());
  model.setFolder(f.inbox);  // newest first: newest, between, old
  const QPersistentModelIndex oldRow = model.index(model.rowOf(old), 0);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  struct Case {
    const char* what;
    int count;
    int step;  // new rows 2025-01-01 + 1 + step * i: one run or scattered among `between`
    int inserts;
  } cases[] = {{"one run", 100, 0, 1}, {"scattered", 45, 2, 1}};
  std::vector<std::int64_t> added;
  int shown = model.rowCount();
  for (const auto& c : cases) {
    inserted.clear();
    for (int i = 0; i < c.count; ++i) {
      const std::int64_t at =
          c.step ? fileTimeOf(2025, 1, 1) + 1 + c.step * i : fileTimeOf(2026, 1, 1) + i;
      added.push_back(f.add("n" + std::to_string(added.size()), at));
      model.itemAdded(f.inbox, added.back());
    }
    model.applyChanges();
    shown += c.count;
    EXPECT_EQ(inserted.count(), c.inserts) << c.what;
    ASSERT_EQ(model.rowCount(), shown) << c.what;
    EXPECT_EQ(model.itemAt(0), newest) << c.what;
    EXPECT_EQ(model.itemAt(shown - 1), old) << c.what;
    EXPECT_EQ(oldRow.row(), shown - 1) << c.what << ": the persistent index follows its item";
    f.expectMapMatches(model, {});
  }
  // Descending order puts the newest new row right under newest.
  EXPECT_EQ(model.itemAt(1), added[99]) << "the run went on top, newest first";
  // The scattered rows sit each just after (newer than) the row of its day.
  for (int i = 0; i < 45; ++i)
    EXPECT_EQ(model.rowOf(added[100 + static_cast<std::size_t>(i)]) + 1,
              model.rowOf(between[static_cast<std::size_t>(i)]))
        << i;
}

TEST(MessageListModel, RowsAreReadAsTheyAreShownAndReadAgainAfterTheHeldOnesAreDropped) {
  ModelFixture f;
  // More rows than the model holds the shown columns of.
  constexpr int kRows = 6000;
  {
    // The inserts are grouped and written at the commit.
    MessageStore::Batch batch(f.store);
    for (int i = 0; i < kRows; ++i)
      f.add("m" + std::to_string(100000 + i), fileTimeOf(2024, 1, 1) + i);
    batch.commit();
  }
  MessageListModel model(f.g.f.host());
  model.setFolder(f.inbox);  // newest first
  ASSERT_EQ(model.rowCount(), kRows);
  auto subjectAt = [&](int row) {
    return model.index(row, MessageListModel::kSubject).data().toString().toStdString();
  };
  auto expected = [&](int row) { return "m" + std::to_string(100000 + kRows - 1 - row); };
  // Scrolled down the whole list, then jumps back and forth.
  for (int row = 0; row < kRows; ++row) ASSERT_EQ(subjectAt(row), expected(row)) << row;
  // Jumps back to rows whose held columns were dropped while scrolling down.
  for (int row : {0, kRows - 1, 2500, 1, kRows / 2, 0, kRows - 2})
    EXPECT_EQ(subjectAt(row), expected(row)) << "row " << row;
  // A row read before and changed since shows the change once it is applied.
  const auto first = model.itemAt(0);
  f.setSubject(first, "renamed");
  model.itemChanged(f.inbox, first);
  // `applyPending` drops the held columns of the changed item, so the new subject is read.
  model.applyChanges();
  EXPECT_EQ(subjectAt(model.rowOf(first)), "renamed");
}
