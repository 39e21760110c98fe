/*
 * Tests for the property bag's binary encoding and for MessageStore, the SQLite-backed store of
 * folders, items, recipients and named properties. Each test makes its own store in a fresh
 * temporary directory through StoreDir. Many tests open a second MessageStore on the same
 * directory and use it as an outside reader that sees only committed data. Read scopes, batches,
 * kept folder records, observer calls and the unannounced marks are all judged from that second
 * connection or from reopening the file. SimulateFullDisk makes writes fail, which shows what a
 * failed change leaves behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "mailhost/api/hosterror.h"
#include "mailhost/store/messagestore.h"
#include "mailhost/store/propbag.h"
#include "mailhost/store/sqlitedb.h"

using namespace mailhost;

namespace {

// Owns a unique temporary directory for one test and deletes it with everything in it when the
// test ends, so no store file outlives its test.
class StoreDir {
 public:
  StoreDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of `t`;
    // `path` is set only when the call succeeds.
    std::string t = (std::filesystem::temp_directory_path() / "mailhost-store-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~StoreDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

}  // namespace

// Stores one value of each type, encodes the bag and decodes it again. Every field of every value
// is compared, so a type whose decode fills the wrong member also fails.
TEST(PropBag, RoundTripOfEveryType) {
  PropBag bag;
  SPropValue d;
  // No factory is used for a double here, so the tag and the dbl field are set by hand.
  d.ulPropTag = PROP_TAG(PT_DOUBLE, 0x6001);
  d.dbl = 2.5;
  std::vector<SPropValue> values = {
      SPropValue::Long(PR_IMPORTANCE, -7),
      SPropValue::Bool(PR_RTF_IN_SYNC, true),
      SPropValue::String(PR_SUBJECT_A, std::string("a\0b\xFF", 4)),
      SPropValue::Binary(PR_RTF_COMPRESSED, std::string(70000, '\x01')),
      SPropValue::Time(PR_MESSAGE_DELIVERY_TIME, 133500000000000000LL),
      d};
  for (const auto& v : values) bag.set(v);
  PropBag back = PropBag::decode(bag.encode());
  ASSERT_EQ(back.values().size(), values.size());
  for (const auto& v : values) {
    const SPropValue* b = back.find(v.ulPropTag);
    ASSERT_TRUE(b) << std::hex << v.ulPropTag;
    EXPECT_EQ(b->l, v.l);
    EXPECT_EQ(b->li, v.li);
    EXPECT_EQ(b->dbl, v.dbl);
    EXPECT_EQ(b->bin, v.bin);
  }
  // find matches the whole tag, type included: the subject's id with PT_LONG finds nothing, while
  // PT_UNSPECIFIED on the next line matches whatever type is stored.
  EXPECT_FALSE(back.find(CHANGE_PROP_TYPE(PR_SUBJECT_A, PT_LONG))) << "type must match";
  EXPECT_TRUE(back.find(CHANGE_PROP_TYPE(PR_SUBJECT_A, PT_UNSPECIFIED)));
}

TEST(PropBag, DamagedDataIsRefused) {
  PropBag bag;
  bag.set(SPropValue::String(PR_SUBJECT_A, "hello"));
  std::string good = bag.encode();
  std::string huge = good;
  // The cases treat the encoding as three magic bytes ("PB1") followed by a count. Setting bytes 3
  // and 4 to 0xFF makes the count ask for far more entries than the data holds.
  huge[3] = '\xFF';  // count far beyond the data
  huge[4] = '\xFF';
  std::string longLen = good;
  // Offset 7 is where the test takes the first entry to start, after the magic and the count; 12
  // bytes into it lies the byte the test treats as part of that value's length.
  longLen[7 + 12] = '\x7F';  // a value length past the end
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"wrong magic", "XX1" + good.substr(3)}, {"truncated", good.substr(0, good.size() - 2)},
      {"trailing bytes", good + "x"},          {"count too large", huge},
      {"length past the end", longLen},        {"header only", "PB1"}};
  for (const auto& c : cases) EXPECT_THROW(PropBag::decode(c.data), HostError) << c.name;
  // Empty input decodes to an empty bag and does not throw, whereas the bare header "PB1" is
  // refused.
  EXPECT_TRUE(PropBag::decode("").values().empty());
}

TEST(PropBag, TimesConvertBothWays) {
  std::int64_t ft = 133500000000000000LL;  // some time in 2024
  // FILETIME counts 100 ns ticks, 10^7 per second. The round trip is compared in whole seconds
  // because the conversion through a date-time value is only checked to that precision.
  EXPECT_EQ(dateTimeToFileTime(fileTimeToDateTime(ft)) / 10000000, ft / 10000000);
  EXPECT_EQ(fileTimeToDateTime(0).value, 0);
  // 116444736000000000 is the FILETIME of Unix time zero, the offset unixToFileTime must add.
  EXPECT_EQ(unixToFileTime(0), 116444736000000000LL);
}

TEST(MessageStore, FoldersItemsAndNames) {
  StoreDir dir;
  MessageStore store(dir.path);
  auto stores = store.stores();
  // A new store file starts with exactly one store, and that store is the default.
  ASSERT_EQ(stores.size(), 1u);
  EXPECT_TRUE(stores[0].isDefault);
  auto inbox = store.defaultFolder(stores[0].id, olFolderInbox);
  ASSERT_TRUE(inbox);
  auto sub = store.createFolder(inbox->id, "Spam", 0);
  // Folder names clash regardless of case, so "SPAM" is refused next to "Spam". An empty name is
  // refused as well.
  EXPECT_THROW(store.createFolder(inbox->id, "SPAM", 0), HostError);
  EXPECT_THROW(store.createFolder(inbox->id, "", 0), HostError);
  EXPECT_TRUE(store.isWithin(sub.id, inbox->id));
  EXPECT_FALSE(store.isWithin(inbox->id, sub.id));
  // The Inbox has a role, so it cannot be deleted even though it has a child.
  EXPECT_THROW(store.deleteFolderTree(inbox->id), HostError) << "default folders stay";

  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, "x"));
  c.userProps.push_back({"velmorant-ID", 1, Variant("abc")});
  auto rec = store.insertItem(sub.id, c);
  EXPECT_EQ(store.itemByEntryId(rec.entryId)->id, rec.id);
  auto moved = store.moveItem(rec.id, inbox->id);
  // A move gives the item a new EntryID. The old EntryID no longer finds anything, and the user
  // properties travel with the item.
  EXPECT_NE(moved.entryId, rec.entryId);
  EXPECT_FALSE(store.itemByEntryId(rec.entryId));
  EXPECT_EQ(store.loadUserProps(moved.id).at(0).value.toString(), "abc");
  store.deleteFolderTree(sub.id);
  EXPECT_FALSE(store.folder(sub.id));

  MAPINAMEID n;
  n.lpguid = PSETID_Common;
  n.lID = 0x8570;
  // With create false, an unknown name gives 0. With create true, it gets an id of at least
  // 0x8000, and that same id is returned on later look-ups.
  EXPECT_EQ(store.namedPropertyId(n, false), 0u);
  ULONG id = store.namedPropertyId(n, true);
  EXPECT_GE(id, 0x8000u);
  MAPINAMEID s;
  s.lpguid = PS_PUBLIC_STRINGS;
  s.ulKind = MNID_STRING;
  s.lpwstrName = "Keywords";
  // A string-named property in another set gets an id of its own.
  EXPECT_NE(store.namedPropertyId(s, true), id);
  EXPECT_EQ(store.namedPropertyId(n, false), id);
}

// New, updated and moved items: each row's EntryID finds it, recipients keep their order,
// and a gone item is refused by every change.
TEST(MessageStore, ItemRowsThroughInsertUpdateMoveAndDelete) {
  StoreDir dir;
  MessageStore store(dir.path);
  const auto st = store.stores().at(0).id;
  auto inbox = store.defaultFolder(st, olFolderInbox);
  auto drafts = store.defaultFolder(st, olFolderDrafts);
  auto recipient = [](const char* name) {
    PropBag r;
    r.set(SPropValue::String(PR_DISPLAY_NAME_A, name));
    return r;
  };
  // Display names of an item's recipients, in the order loadRecipients returns them; the test
  // expects the order they were stored in.
  auto names = [&](std::int64_t id) {
    std::vector<std::string> out;
    for (const auto& r : store.loadRecipients(id)) out.push_back(r.string(PR_DISPLAY_NAME_A));
    return out;
  };
  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, "x"));
  c.recipients = {recipient("Ann"), recipient("Bob")};
  auto first = store.insertItem(inbox->id, c);
  auto second = store.insertItem(inbox->id, c);
  // The same content inserted twice gives two rows, each with its own EntryID.
  EXPECT_NE(first.entryId, second.entryId);
  for (const auto& rec : {first, second}) {
    EXPECT_EQ(store.itemByEntryId(rec.entryId)->id, rec.id);
    EXPECT_EQ(names(rec.id), (std::vector<std::string>{"Ann", "Bob"}));
  }

  // ItemUpdate holds pointers, so `replaced` must stay alive through updateItem. Setting only
  // `recipients` replaces that item's whole recipient list and leaves its properties alone.
  const std::vector<PropBag> replaced = {recipient("Cy")};
  ItemUpdate u;
  u.recipients = &replaced;
  store.updateItem(first.id, u);
  EXPECT_EQ(names(first.id), std::vector<std::string>{"Cy"});
  EXPECT_EQ(names(second.id), (std::vector<std::string>{"Ann", "Bob"})) << "the other item's";

  auto moved = store.moveItem(first.id, drafts->id);
  EXPECT_EQ(store.itemByEntryId(moved.entryId)->id, moved.id);
  EXPECT_EQ(moved.folder, drafts->id);
  EXPECT_EQ(names(moved.id), std::vector<std::string>{"Cy"});

  // After the move, `first.id` names nothing. Every kind of change must then fail with
  // MAPI_E_OBJECT_DELETED and must not act on the moved copy.
  struct Change {
    const char* name;
    std::function<void()> run;
  } changes[] = {
      {"update", [&] { store.updateItem(first.id, u); }},
      {"move", [&] { store.moveItem(first.id, inbox->id); }},
      {"delete", [&] { store.deleteItem(first.id); }},
  };
  for (const auto& change : changes) {
    try {
      change.run();
      ADD_FAILURE() << change.name << " of a moved-away item went through";
    } catch (const HostError& e) {
      EXPECT_EQ(e.code(), MAPI_E_OBJECT_DELETED) << change.name;
    }
  }
  // One item in each folder: the second one in Inbox, the moved one in Drafts. The refused changes
  // altered nothing.
  EXPECT_EQ(store.itemCount(inbox->id), 1);
  EXPECT_EQ(store.itemCount(drafts->id), 1);
}

TEST(MessageStore, RoleNumbersInTheFileAreKeptAndAnyNumberReadsBack) {
  StoreDir dir;
  std::int64_t storeId = 0;
  {
    MessageStore store(dir.path);
    storeId = store.stores().at(0).id;
    store.createFolder(store.defaultFolder(storeId, olFolderInbox)->id, "Calendar", 0);
  }
  const std::string file = (dir.path / MessageStore::kFileName).string();
  {
    // The numbers older profiles hold; then a role this host does not name (9).
    SqliteDb db(file, false);
    // Roles are read straight from the folders table. The top folder holds -1, each default folder
    // its own number, and a user folder 0.
    std::map<std::string, std::int64_t> roles;
    auto s = db.prepare("SELECT name, role FROM folders");
    while (s->step()) roles[s->columnText(0)] = s->columnInt(1);
    EXPECT_EQ(roles, (std::map<std::string, std::int64_t>{{"Personal Folders", -1},
                                                          {"Deleted Items", 3},
                                                          {"Inbox", 6},
                                                          {"Outbox", 4},
                                                          {"Sent Items", 5},
                                                          {"Drafts", 16},
                                                          {"Contacts", 10},
                                                          {"Calendar", 0}}));
    // Gives the user folder a role number that no default folder has. This shows that
    // defaultFolder and the delete guard accept any stored number.
    db.exec("UPDATE folders SET role=9 WHERE name='Calendar'");
  }
  MessageStore store(dir.path);
  const auto calendarRole = static_cast<OlDefaultFolders>(9);
  // defaultFolder looks a folder up by whatever role number the file holds, including 9.
  auto calendar = store.defaultFolder(storeId, calendarRole);
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->name, "Calendar");
  EXPECT_EQ(calendar->role, calendarRole);
  // Any folder with a nonzero role is kept from deletion, and not only the named default folders.
  EXPECT_THROW(store.deleteFolderTree(calendar->id), HostError) << "a folder with a role stays";
  EXPECT_EQ(store.topFolder(storeId)->role, kTopFolder);
  EXPECT_EQ(store.defaultFolder(storeId, olFolderSentMail)->name, "Sent Items");
  // No folder holds role 11, so the look-up comes back empty rather than throwing.
  EXPECT_FALSE(store.defaultFolder(storeId, static_cast<OlDefaultFolders>(11)));
}

TEST(MessageStore, SecondConnectionSharesTheFile) {
  StoreDir dir;
  MessageStore first(dir.path);
  // Two MessageStore objects on one directory share the file. An insert through one is read
  // through the other with no reopening.
  MessageStore second(dir.path);  // the launcher opening the same profile
  auto st = first.stores().at(0);
  auto inbox = first.defaultFolder(st.id, olFolderInbox);
  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, "shared"));
  auto rec = first.insertItem(inbox->id, c);
  ASSERT_TRUE(second.itemByEntryId(rec.entryId));
  std::int64_t folder = 0;
  // loadProps also reports the item's folder through its out parameter.
  EXPECT_EQ(second.loadProps(rec.id, folder).string(PR_SUBJECT_A), "shared");
  EXPECT_EQ(folder, inbox->id);
}

// Reads in a scope share one transaction: they see the file as it was when it began, a change
// made in the scope is committed at once (the other connection sees it), and after the scope
// the next read sees the other connection's changes.
TEST(MessageStore, ReadsInAScopeShareOneTransaction) {
  StoreDir dir;
  MessageStore store(dir.path);
  MessageStore other(dir.path);
  const auto inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, "first"));
  const auto first = store.insertItem(inbox, c);
  std::int64_t folder = 0;
  {
    // From here until the scope ends, the reads of `store` share one transaction.
    MessageStore::ReadScope scope(store);
    EXPECT_EQ(store.itemCount(inbox), 1);
    other.insertItem(inbox, c);
    // The other connection has committed an insert, but the scope still sees the file as it was
    // when the scope began.
    EXPECT_EQ(store.itemCount(inbox), 1) << "one state of the file for the scope's reads";
    PropBag renamed;
    renamed.set(SPropValue::String(PR_SUBJECT_A, "changed in the scope"));
    ItemUpdate u;
    u.props = &renamed;
    // A write inside the scope is committed at once and ends the snapshot, so the next read also
    // sees the other connection's insert: the count goes to 2.
    store.updateItem(first.id, u);
    EXPECT_EQ(other.loadProps(first.id, folder).string(PR_SUBJECT_A), "changed in the scope")
        << "a change in a scope is committed at once";
    EXPECT_EQ(store.itemCount(inbox), 2) << "after a change the reads begin again";
    other.insertItem(inbox, c);
    {
      MessageStore::ReadScope inner(store);
      EXPECT_EQ(store.itemCount(inbox), 2);
    }
    EXPECT_EQ(store.itemCount(inbox), 2) << "an inner scope does not end the outer one's reads";
  }
  // Only when the outer scope ends does a read see all three items.
  EXPECT_EQ(store.itemCount(inbox), 3);
}

// A connection keeps the folders it read; any change of them is seen by its next read,
// whether this connection made it or another one on the file (another process) did. Each
// change is made by the reading connection and by the other one.
TEST(MessageStore, EveryFolderChangeIsSeenAtOnceThroughTheKeptFolders) {
  // The folders each case builds before its change: Spam and Old under the Inbox of the default
  // store.
  struct Folders {
    std::int64_t store = 0;
    FolderRecord inbox;
    FolderRecord spam;
    FolderRecord old;
  };
  using Change = std::function<void(MessageStore&, const Folders&)>;
  using Check = std::function<void(MessageStore&, const Folders&)>;
  auto names = [](const std::vector<FolderRecord>& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.name);
    return out;
  };
  using Names = std::vector<std::string>;
  // Each case pairs a change with checks that every kind of folder look-up reflects it.
  const struct {
    const char* what;
    Change change;
    Check check;
  } cases[] = {
      {"rename", [](MessageStore& s, const Folders& f) { s.renameFolder(f.spam.id, "Junk"); },
       [&](MessageStore& s, const Folders& f) {
         EXPECT_EQ(s.folder(f.spam.id)->name, "Junk");
         EXPECT_EQ(s.folderByEntryId(f.spam.entryId)->name, "Junk");
         // Child folders come back in creation order, not by name: before the change they are Spam
         // then Old.
         EXPECT_EQ(names(s.childFolders(f.inbox.id)), (Names{"Junk", "Old"}));
       }},
      {"move", [](MessageStore& s, const Folders& f) { s.moveFolder(f.spam.id, f.old.id); },
       [&](MessageStore& s, const Folders& f) {
         EXPECT_EQ(s.folder(f.spam.id)->parent, f.old.id);
         EXPECT_EQ(names(s.childFolders(f.inbox.id)), (Names{"Old"}));
         EXPECT_EQ(names(s.childFolders(f.old.id)), (Names{"Spam"}));
         EXPECT_TRUE(s.isWithin(f.spam.id, f.old.id));
       }},
      {"delete", [](MessageStore& s, const Folders& f) { s.deleteFolderTree(f.spam.id); },
       [&](MessageStore& s, const Folders& f) {
         EXPECT_FALSE(s.folder(f.spam.id));
         EXPECT_FALSE(s.folderByEntryId(f.spam.entryId));
         EXPECT_EQ(names(s.childFolders(f.inbox.id)), (Names{"Old"}));
       }},
      {"create", [](MessageStore& s, const Folders& f) { s.createFolder(f.spam.id, "New", 0); },
       [&](MessageStore& s, const Folders& f) {
         ASSERT_EQ(names(s.childFolders(f.spam.id)), (Names{"New"}));
         const auto made = s.childFolders(f.spam.id).at(0);
         EXPECT_EQ(s.folderByEntryId(made.entryId)->id, made.id);
         EXPECT_EQ(s.folder(made.id)->parent, f.spam.id);
       }},
      {"count display", [](MessageStore& s, const Folders& f) { s.setShowCount(f.spam.id, 2); },
       [&](MessageStore& s, const Folders& f) { EXPECT_EQ(s.folder(f.spam.id)->showCount, 2); }},
      {"new store", [](MessageStore& s, const Folders&) { s.addStore("Archive"); },
       [&](MessageStore& s, const Folders&) {
         ASSERT_EQ(s.stores().size(), 2u);
         const auto top = s.topFolder(s.stores().at(1).id);
         ASSERT_TRUE(top);
         EXPECT_EQ(top->name, "Archive");
         EXPECT_TRUE(s.defaultFolder(s.stores().at(1).id, olFolderInbox));
       }},
  };
  // Each case runs twice, with the change made by the reading connection and then by the other
  // one. Each run has a fresh directory, so the cases do not affect one another.
  for (const auto& c : cases) {
    for (const bool byOther : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byOther ? " by the other connection" : " by itself"));
      StoreDir dir;
      MessageStore store(dir.path);
      MessageStore other(dir.path);
      Folders f;
      f.store = store.stores().at(0).id;
      f.inbox = *store.defaultFolder(f.store, olFolderInbox);
      f.spam = store.createFolder(f.inbox.id, "Spam", 0);
      f.old = store.createFolder(f.inbox.id, "Old", 0);
      // Every kind of look-up is read once before the change.
      ASSERT_EQ(names(store.childFolders(f.inbox.id)), (Names{"Spam", "Old"}));
      ASSERT_TRUE(store.folder(f.spam.id));
      ASSERT_TRUE(store.folderByEntryId(f.spam.entryId));
      ASSERT_TRUE(store.topFolder(f.store));
      ASSERT_EQ(store.stores().size(), 1u);
      c.change(byOther ? other : store, f);
      c.check(store, f);
    }
  }
}

// Kept folders follow the transaction they were read in: a change another connection makes
// during a read scope is seen when the scope ends, and a batch dropped uncommitted takes its
// folder change back from them too.
TEST(MessageStore, KeptFoldersFollowReadScopesAndUndoneBatches) {
  StoreDir dir;
  MessageStore store(dir.path);
  MessageStore other(dir.path);
  const auto inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
  // createFolder returns the record, so `spam.id` is known without a further look-up.
  const auto spam = store.createFolder(inbox, "Spam", 0);
  {
    MessageStore::ReadScope scope(store);
    EXPECT_EQ(store.folder(spam.id)->name, "Spam");
    other.renameFolder(spam.id, "Junk");
    // The rename by the other connection is committed, but the scope's snapshot still holds the
    // old name.
    EXPECT_EQ(store.folder(spam.id)->name, "Spam") << "one state of the file for the scope";
  }
  EXPECT_EQ(store.folder(spam.id)->name, "Junk");
  {
    // A batch on `store`. It is dropped without commit at the end of the block, which rolls its
    // rename back.
    MessageStore::Batch batch(store);
    store.renameFolder(spam.id, "Renamed");
    // Inside the batch, the kept folder shows the uncommitted name.
    EXPECT_EQ(store.folder(spam.id)->name, "Renamed");
  }
  // After the rollback, the kept record shows the committed name again and not the name the batch
  // used.
  EXPECT_EQ(store.folder(spam.id)->name, "Junk");
  EXPECT_EQ(other.folder(spam.id)->name, "Junk");
}

TEST(MessageStore, AFullDiskFailsEveryWriteWithSQLitesTextAndKeepsTheStoreAsItWas) {
  StoreDir dir;
  MessageStore store(dir.path);
  auto inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox);
  ItemContent c;
  c.props.set(SPropValue::String(PR_SUBJECT_A, "before"));
  auto rec = store.insertItem(inbox->id, c);

  // From here every write fails as SQLite does when the disk is full, until the flag is cleared.
  SimulateFullDisk(true);
  PropBag changed;
  changed.set(SPropValue::String(PR_SUBJECT_A, "after"));
  ItemUpdate u;
  u.props = &changed;
  try {
    store.updateItem(rec.id, u);
    ADD_FAILURE() << "the update went through";
  } catch (const HostError& e) {
    // The text is SQLite's own message, prefixed with the store's "store: step: ".
    EXPECT_STREQ(e.what(), "store: step: database or disk is full");
  }
  EXPECT_THROW(store.insertItem(inbox->id, c), HostError);
  EXPECT_THROW(store.moveItem(rec.id, inbox->id), HostError);
  std::int64_t folder = 0;
  // Reads are unaffected by the full disk, and the failed update left the old subject in place.
  EXPECT_EQ(store.loadProps(rec.id, folder).string(PR_SUBJECT_A), "before") << "reads still work";
  SimulateFullDisk(false);

  // The same update succeeds once writes work again, and no extra item was created by the failed
  // insert.
  store.updateItem(rec.id, u);
  EXPECT_EQ(store.loadProps(rec.id, folder).string(PR_SUBJECT_A), "after");
  EXPECT_EQ(store.itemCount(inbox->id), 1);
}

namespace {

// What observers heard, and on which thread.
class RecordingObserver : public StoreObserver {
 public:
  // Each event is recorded as its kind and item id; the folder arguments are ignored.
  void itemAdded(std::int64_t, std::int64_t item) override { note("add", item); }
  void itemChanged(std::int64_t, std::int64_t item) override { note("change", item); }
  void itemRemoved(std::int64_t, std::int64_t item) override { note("remove", item); }
  void itemMoved(std::int64_t, std::int64_t item, std::int64_t, std::int64_t) override {
    note("move", item);
  }
  std::vector<std::string> heard;
  // For each item, the thread that delivered its latest event.
  std::map<std::int64_t, std::thread::id> threadOf;

 private:
  // Locked because a change made on another thread is reported on that thread (see the threads
  // test).
  void note(const char* what, std::int64_t item) {
    std::lock_guard guard(m_mutex);
    heard.push_back(std::string(what) + " " + std::to_string(item));
    threadOf[item] = std::this_thread::get_id();
  }
  std::mutex m_mutex;
};

struct BatchFixture {
  // Members are built in declaration order, and `dir` is declared first, so the directory exists
  // before both stores open it.
  BatchFixture() : store(dir.path), other(dir.path) {
    inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
    // Only `store` reports to the observer; `other` is used just to read what is committed.
    store.setObserver(&observer);
  }
  ItemContent content(const char* subject) {
    ItemContent c;
    c.props.set(SPropValue::String(PR_SUBJECT_A, subject));
    return c;
  }
  std::string subject(MessageStore& s, std::int64_t id) {
    std::int64_t folder = 0;
    return s.loadProps(id, folder).string(PR_SUBJECT_A);
  }
  StoreDir dir;
  MessageStore store;
  MessageStore other;  // a second connection: sees only what is committed
  RecordingObserver observer;
  std::int64_t inbox = 0;
};

}  // namespace

TEST(MessageStoreBatch, ChangesCommitTogetherAndObserversHearOfThemAfter) {
  BatchFixture f;
  const auto kept = f.store.insertItem(f.inbox, f.content("kept"));
  // Drops the event for `kept`, so only the batch's events are checked.
  f.observer.heard.clear();
  MessageStore::Batch batch(f.store);
  const auto a = f.store.insertItem(f.inbox, f.content("a"));
  const auto b = f.store.insertItem(f.inbox, f.content("b"));
  f.store.deleteItem(a.id);
  PropBag changed = f.content("changed").props;
  ItemUpdate u;
  u.props = &changed;
  f.store.updateItem(kept.id, u);
  // Inside the batch, `store` reads its own uncommitted changes: two of three inserted items
  // remain, and `kept` has its new subject.
  EXPECT_EQ(f.store.itemCount(f.inbox), 2) << "the batch's own changes read back at once";
  EXPECT_EQ(f.subject(f.store, kept.id), "changed");
  EXPECT_EQ(f.other.itemCount(f.inbox), 1) << "nothing committed yet";
  EXPECT_EQ(f.subject(f.other, kept.id), "kept");
  // Events are held back while the batch is open.
  EXPECT_TRUE(f.observer.heard.empty());

  batch.commit();
  EXPECT_EQ(f.other.itemCount(f.inbox), 2);
  EXPECT_EQ(f.subject(f.other, kept.id), "changed");
  EXPECT_EQ(f.subject(f.other, b.id), "b");
  const std::string ia = std::to_string(a.id), ib = std::to_string(b.id);
  // After commit, one event per change is delivered in the order the changes were made, including
  // the add and the later remove of `a`.
  EXPECT_EQ(f.observer.heard, (std::vector<std::string>{"add " + ia, "add " + ib, "remove " + ia,
                                                        "change " + std::to_string(kept.id)}));
}

TEST(MessageStoreBatch, ABatchDroppedUncommittedUndoesEveryChangeAndTellsNobody) {
  BatchFixture f;
  const auto kept = f.store.insertItem(f.inbox, f.content("kept"));
  f.observer.heard.clear();
  {
    MessageStore::Batch batch(f.store);
    f.store.insertItem(f.inbox, f.content("gone"));
    // The batch adds "gone" and moves `kept` to Drafts, so the Inbox still counts one item inside
    // the batch.
    f.store.moveItem(kept.id, f.store.defaultFolder(f.store.stores().at(0).id, olFolderDrafts)->id);
    EXPECT_EQ(f.store.itemCount(f.inbox), 1);
  }
  EXPECT_TRUE(f.observer.heard.empty());
  // The folder index forgets what the rollback took back.
  EXPECT_EQ(f.store.itemCount(f.inbox), 1);
  EXPECT_EQ(f.store.itemAt(f.inbox, 0)->id, kept.id);
  EXPECT_EQ(f.subject(f.store, kept.id), "kept");
  EXPECT_EQ(f.other.itemCount(f.inbox), 1);
}

TEST(MessageStoreBatch, AChangeThatFailsInsideABatchUndoesOnlyItself) {
  BatchFixture f;
  MessageStore::Batch batch(f.store);
  const auto before = f.store.insertItem(f.inbox, f.content("before"));
  SimulateFullDisk(true);
  // Only this insert fails and is undone. The batch stays open, and the inserts before and after
  // it still commit together.
  EXPECT_THROW(f.store.insertItem(f.inbox, f.content("failed")), HostError);
  SimulateFullDisk(false);
  const auto after = f.store.insertItem(f.inbox, f.content("after"));
  batch.commit();
  EXPECT_EQ(f.other.itemCount(f.inbox), 2);
  EXPECT_EQ(f.subject(f.other, before.id), "before");
  EXPECT_EQ(f.subject(f.other, after.id), "after");
  // One add event each for the two inserts that committed; the failed one reports nothing.
  EXPECT_EQ(f.observer.heard.size(), 2u);
}

TEST(MessageStoreBatch, ABatchInsideABatchJoinsTheOuterOne) {
  BatchFixture f;
  {
    MessageStore::Batch outer(f.store);
    {
      MessageStore::Batch inner(f.store);
      f.store.insertItem(f.inbox, f.content("inner"));
      // Committing an inner batch commits nothing by itself: the inner batch joins the outer one.
      inner.commit();
    }
    EXPECT_EQ(f.other.itemCount(f.inbox), 0) << "the inner commit commits nothing";
    EXPECT_TRUE(f.observer.heard.empty());
  }
  // Dropping the outer batch undoes the inner batch's insert as well.
  EXPECT_EQ(f.store.itemCount(f.inbox), 0) << "the outer batch was dropped";
  EXPECT_EQ(f.other.itemCount(f.inbox), 0);
}

TEST(MessageStoreBatch, AnotherThreadsChangeWaitsForTheBatchAndIsToldOnItsOwnThread) {
  BatchFixture f;
  std::thread::id workerThread;
  std::int64_t workerItem = 0, batchItem = 0;
  std::thread worker;
  {
    MessageStore::Batch batch(f.store);
    batchItem = f.store.insertItem(f.inbox, f.content("batch")).id;
    // The worker's insert on the same store runs while the batch is open and waits until the batch
    // ends.
    worker = std::thread([&] {
      workerThread = std::this_thread::get_id();
      workerItem = f.store.insertItem(f.inbox, f.content("worker")).id;
    });
    // The batch commits here, and only after that can the worker's insert go through.
    batch.commit();
  }
  worker.join();
  // The worker's item gets a larger id, so its insert ran after the batch's.
  EXPECT_GT(workerItem, batchItem) << "the worker's insert waited for the batch";
  // Each event is delivered on the thread whose change caused it: the batch's on this thread, the
  // worker's on the worker's.
  EXPECT_EQ(f.observer.threadOf.at(batchItem), std::this_thread::get_id());
  EXPECT_EQ(f.observer.threadOf.at(workerItem), workerThread);
  EXPECT_EQ(f.other.itemCount(f.inbox), 2);
}

namespace {

// Ids of the records in the order they were returned, so the order itself can be compared.
std::vector<std::int64_t> idsOf(const std::vector<ItemRecord>& list) {
  std::vector<std::int64_t> ids;
  for (const auto& r : list) ids.push_back(r.id);
  return ids;
}

}  // namespace

TEST(MessageStore, NewItemsAreMarkedUnannouncedUntilClearedAndMovesKeepTheMark) {
  StoreDir dir;
  std::int64_t inbox = 0, drafts = 0, first = 0, kept = 0, moved = 0;
  {
    MessageStore store(dir.path);
    const auto st = store.stores().at(0).id;
    inbox = store.defaultFolder(st, olFolderInbox)->id;
    drafts = store.defaultFolder(st, olFolderDrafts)->id;
    ItemContent c;
    first = store.insertItem(inbox, c).id;
    const auto draft = store.insertItem(drafts, c).id;
    kept = store.insertItem(inbox, c).id;
    // The list runs over the given folders, oldest item first, whatever order the folders are
    // passed in.
    EXPECT_EQ(idsOf(store.unannouncedItems({drafts, inbox})),
              (std::vector<std::int64_t>{first, draft, kept}))
        << "oldest first over the folders";
    EXPECT_EQ(idsOf(store.unannouncedItems({inbox})), (std::vector<std::int64_t>{first, kept}));

    store.setAnnounced(first);
    EXPECT_FALSE(store.isUnannounced(first));
    // moveItem returns the new record; the mark, cleared or set, goes with the item to its new
    // row.
    EXPECT_FALSE(store.isUnannounced(store.moveItem(first, drafts).id)) << "a move keeps it";
    moved = store.moveItem(draft, inbox).id;
    EXPECT_TRUE(store.isUnannounced(moved)) << "a move keeps it";

    SimulateFullDisk(true);
    // Clearing the mark is a write, so it fails on a full disk and leaves the mark as it was.
    EXPECT_THROW(store.setAnnounced(kept), HostError);
    SimulateFullDisk(false);
    EXPECT_TRUE(store.isUnannounced(kept)) << "a failed clear leaves the mark";
  }
  // The marks are stored in the file: after reopening, exactly the two items still marked are
  // listed.
  MessageStore reopened(dir.path);
  EXPECT_EQ(idsOf(reopened.unannouncedItems({inbox, drafts})),
            (std::vector<std::int64_t>{kept, moved}))
      << "marks are kept in the file";
}

TEST(MessageStore, AStoreFromBeforeTheMarksOpensWithItsItemsAnnounced) {
  struct Case {
    const char* version;
    bool opens;
  } cases[] = {{"1", true}, {"4", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("format version \"") + c.version + "\"");
    StoreDir dir;
    std::int64_t inbox = 0, old = 0;
    {
      MessageStore store(dir.path);
      inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
      old = store.insertItem(inbox, ItemContent{}).id;
    }
    {
      // The file as an older host left it.
      SqliteDb db((dir.path / MessageStore::kFileName).string(), false);
      // Removes the mark's index and column and sets the schema value, making the file look as an
      // older host wrote it.
      db.exec("DROP INDEX items_unannounced");
      db.exec("ALTER TABLE items DROP COLUMN announce");
      db.prepare("UPDATE meta SET value=? WHERE key='schema'")->bind(1, c.version).exec();
    }
    if (!c.opens) {
      try {
        MessageStore store(dir.path);
        ADD_FAILURE() << "opened";
      } catch (const HostError& e) {
        // A schema value the store does not accept fails with MAPI_E_CORRUPT_DATA.
        EXPECT_EQ(e.code(), MAPI_E_CORRUPT_DATA);
      }
      continue;
    }
    {
      MessageStore store(dir.path);
      // Items that existed before the upgrade count as announced; only items inserted afterwards
      // get the mark.
      EXPECT_FALSE(store.isUnannounced(old));
      const auto fresh = store.insertItem(inbox, ItemContent{}).id;
      EXPECT_EQ(idsOf(store.unannouncedItems({inbox})), std::vector<std::int64_t>{fresh});
    }
    MessageStore again(dir.path);
    // A second open of the upgraded file works and keeps both items.
    EXPECT_EQ(again.itemCount(inbox), 2) << "opens again as the new format";
  }
}

TEST(MessageStore, ListColumnsFollowEveryChangeOfAnItem) {
  StoreDir dir;
  MessageStore store(dir.path);
  const auto st = store.stores().at(0).id;
  const auto inbox = store.defaultFolder(st, olFolderInbox)->id;
  const auto drafts = store.defaultFolder(st, olFolderDrafts)->id;
  ItemContent mail;
  mail.props.set(SPropValue::String(PR_SUBJECT_A, "hello"));
  mail.props.set(SPropValue::String(PR_SENDER_EMAIL_ADDRESS_A, "ann@a.example"));
  mail.props.set(SPropValue::Time(PR_MESSAGE_DELIVERY_TIME, 133500000000000000LL));
  mail.props.set(SPropValue::Time(PR_CREATION_TIME, 133400000000000000LL));
  mail.props.set(SPropValue::Long(PR_MESSAGE_SIZE, 1234));
  ItemContent contact;
  contact.props.set(SPropValue::String(PR_MESSAGE_CLASS_A, "IPM.Contact"));
  contact.props.set(SPropValue::String(PR_SUBJECT_A, "Bob"));
  contact.props.set(SPropValue::String(PR_SENDER_NAME_A, "not shown"));
  contact.props.set(SPropValue::Time(PR_CREATION_TIME, 133400000000000000LL));
  contact.props.set(SPropValue::Long(PR_MESSAGE_FLAGS, MSGFLAG_READ));
  const auto m = store.insertItem(inbox, mail);
  const auto c = store.insertItem(inbox, contact);

  auto list = store.summaries(inbox);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, m.id);
  EXPECT_EQ(list[0].folder, inbox);
  // With no sender name, the list's from column falls back to the sender's address.
  EXPECT_EQ(list[0].from, "ann@a.example") << "the address when there is no name";
  EXPECT_EQ(list[0].subject, "hello");
  EXPECT_EQ(list[0].received, 133500000000000000LL) << "mail: the delivery time";
  EXPECT_EQ(list[0].size, 1234);
  EXPECT_TRUE(list[0].unread);
  // For the contact, from stays empty even though it has a sender name, and received takes the
  // creation time.
  EXPECT_EQ(list[1].from, "") << "no sender for other items";
  EXPECT_EQ(list[1].received, 133400000000000000LL) << "other items: the creation time";
  // unread is the absence of MSGFLAG_READ in PR_MESSAGE_FLAGS.
  EXPECT_FALSE(list[1].unread);

  PropBag changed = mail.props;
  changed.set(SPropValue::String(PR_SENDER_NAME_A, "Ann"));
  changed.set(SPropValue::String(PR_SUBJECT_A, "changed"));
  changed.set(SPropValue::Long(PR_MESSAGE_FLAGS, MSGFLAG_READ));
  ItemUpdate u;
  u.props = &changed;
  store.updateItem(m.id, u);
  const auto moved = store.moveItem(m.id, drafts);
  // After the move, the old id has no summary; the new row carries the columns from the update.
  EXPECT_FALSE(store.summary(m.id));
  const auto s = store.summary(moved.id);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->folder, drafts);
  EXPECT_EQ(s->from, "Ann");
  EXPECT_EQ(s->subject, "changed");
  EXPECT_FALSE(s->unread);
  EXPECT_EQ(store.summaries(inbox).size(), 1u);
  (void)c;
}

TEST(MessageStore, AStoreWithoutListColumnsGetsThemFilledFromItsItems) {
  StoreDir dir;
  std::int64_t inbox = 0;
  {
    MessageStore store(dir.path);
    inbox = store.defaultFolder(store.stores().at(0).id, olFolderInbox)->id;
    ItemContent c;
    c.props.set(SPropValue::String(PR_SUBJECT_A, "older"));
    c.props.set(SPropValue::String(PR_SENDER_NAME_A, "Ann"));
    c.props.set(SPropValue::Long(PR_MESSAGE_SIZE, 77));
    store.insertItem(inbox, c);
  }
  {
    // A store as hosts before the list columns wrote it.
    SqliteDb db((dir.path / MessageStore::kFileName).string(), false);
    // Drops the list columns and their index. On the next open the store must add them again and
    // fill them from each item's stored properties.
    db.exec(
        "DROP INDEX items_list;"
        "ALTER TABLE items DROP COLUMN sender; ALTER TABLE items DROP COLUMN subject;"
        "ALTER TABLE items DROP COLUMN received; ALTER TABLE items DROP COLUMN size;");
  }
  MessageStore store(dir.path);
  const auto list = store.summaries(inbox);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].subject, "older");
  EXPECT_EQ(list[0].from, "Ann");
  EXPECT_EQ(list[0].size, 77);
}

TEST(MessageStore, ListReadsOfSomeItemsAndOfTheSortColumnKeepToTheFolder) {
  StoreDir dir;
  MessageStore store(dir.path);
  const auto st = store.stores().at(0).id;
  const auto inbox = store.defaultFolder(st, olFolderInbox)->id;
  const auto drafts = store.defaultFolder(st, olFolderDrafts)->id;
  auto add = [&](std::int64_t folder, const std::string& name, std::int64_t received,
                 std::int32_t size, bool read) {
    ItemContent c;
    c.props.set(SPropValue::String(PR_SUBJECT_A, "about " + name));
    c.props.set(SPropValue::String(PR_SENDER_NAME_A, name));
    c.props.set(SPropValue::Time(PR_MESSAGE_DELIVERY_TIME, received));
    c.props.set(SPropValue::Long(PR_MESSAGE_SIZE, size));
    if (read) c.props.set(SPropValue::Long(PR_MESSAGE_FLAGS, MSGFLAG_READ));
    return store.insertItem(folder, c).id;
  };
  const auto ann = add(inbox, "Ann", 300, 10, false);
  const auto bob = add(inbox, "Bob", 200, 30, true);
  const auto cy = add(inbox, "Cy", 100, 20, false);
  const auto elsewhere = add(drafts, "Dee", 400, 40, false);

  // The ids include one from Drafts and one that no item has; only the two Inbox items come back.
  auto page = store.summaries(inbox, {cy, elsewhere, ann, ann + 1000});
  // The order of the returned summaries is not relied on, so they are sorted by id before
  // checking.
  std::sort(page.begin(), page.end(), [](auto& a, auto& b) { return a.id < b.id; });
  ASSERT_EQ(page.size(), 2u) << "items of other folders and gone ones are left out";
  EXPECT_EQ(page[0].id, ann);
  EXPECT_EQ(page[0].from, "Ann");
  EXPECT_EQ(page[0].subject, "about Ann");
  EXPECT_EQ(page[0].received, 300);
  EXPECT_EQ(page[1].id, cy);
  EXPECT_EQ(page[1].size, 20);
  // An empty id list gives an empty result.
  EXPECT_TRUE(store.summaries(inbox, {}).empty());

  // For each sort column, orderKeys gives one key per item in the folder. A numeric order fills
  // `number` and leaves `text` empty; a text order fills `text` and leaves `number` at 0.
  struct Case {
    ListOrder by;
    std::vector<std::int64_t> numbers;
    std::vector<std::string> texts;
  } cases[] = {
      {ListOrder::Received, {300, 200, 100}, {"", "", ""}},
      {ListOrder::Size, {10, 30, 20}, {"", "", ""}},
      {ListOrder::From, {0, 0, 0}, {"Ann", "Bob", "Cy"}},
      {ListOrder::Subject, {0, 0, 0}, {"about Ann", "about Bob", "about Cy"}},
  };
  for (const auto& c : cases) {
    auto keys = store.orderKeys(inbox, c.by);
    std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.id < b.id; });
    ASSERT_EQ(keys.size(), 3u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].id, (std::vector<std::int64_t>{ann, bob, cy})[i]);
      EXPECT_EQ(keys[i].number, c.numbers[i]) << static_cast<int>(c.by);
      EXPECT_EQ(keys[i].text, c.texts[i]) << static_cast<int>(c.by);
      // Bob's item is the only one marked read, so every key but the second is unread.
      EXPECT_EQ(keys[i].unread, i != 1);
    }
  }
}
