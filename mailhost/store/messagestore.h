// The profile's persistent message store: one SQLite file holding the stores, their folder
// trees, the items with their property bags, recipients, attachments and user properties,
// and the named-property map. Every change is one transaction, or part of a Batch.
//
// Thread-safe: one internal lock serialises every call. Observers are told of item changes
// after the change is committed, on the thread that made it, without the lock held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mailhost/api/mapi.h"
#include "mailhost/api/olenums.h"
#include "mailhost/store/propbag.h"
#include "mailhost/store/textprops.h"

namespace mailhost {

class SqliteDb;
class SqliteStatement;
class SqliteTransaction;

// Folder roles: a default folder's OlDefaultFolders value; kNoRole for any other folder and
// kTopFolder for a store's top folder. The numbers are stored in the folders table.
constexpr OlDefaultFolders kTopFolder = static_cast<OlDefaultFolders>(-1);
constexpr OlDefaultFolders kNoRole = static_cast<OlDefaultFolders>(0);

struct StoreRecord {
  std::int64_t id = 0;
  std::string name;
  std::string storeId;
  bool isDefault = false;
};

struct FolderRecord {
  std::int64_t id = 0;
  std::int64_t store = 0;
  std::int64_t parent = 0;  // 0 for a store's top folder
  std::string name;
  std::string entryId;
  OlDefaultFolders role = kNoRole;
  int itemType = 0;  // OlItemType
  int showCount = 1;
};

struct ItemRecord {
  std::int64_t id = 0;
  std::int64_t folder = 0;
  std::string entryId;
};

struct UserPropRecord {
  std::string name;
  int type = 1;
  Variant value;
};

struct AttachmentRecord {
  ULONG num = 0;
  PropBag props;     // without PR_ATTACH_DATA_BIN
  std::string data;  // PR_ATTACH_DATA_BIN (loaded on demand)
  bool hasData = false;
};

// A string or binary value of an item kept apart from the item's property blob (see
// MessageStore::keptApart), known by its row: a value written again gets a new row.
struct LargeValue {
  std::int64_t row = 0;
  ULONG tag = 0;
  std::int64_t scalar = 0;
  std::uint64_t size = 0;
};

// What a message list shows of an item.
struct ItemSummary {
  std::int64_t id = 0;
  std::int64_t folder = 0;
  // UTF-8: the item's Unicode text; for items kept in Windows-1252 (stores of earlier
  // versions), with what the code page lacks taken from the arrived header.
  std::string from;  // sender's name, else address (mail only)
  std::string subject;
  std::int64_t received = 0;  // FILETIME (mail: delivery, other items: creation); 0 none
  std::int64_t size = 0;
  bool unread = false;
};

// What a message list is sorted by, and an item's place in that order.
enum class ListOrder { From, Subject, Received, Size };
struct ItemOrderKey {
  std::int64_t id = 0;
  std::int64_t number = 0;  // Received, Size
  std::string text;         // From, Subject (UTF-8, as in ItemSummary)
  bool unread = false;
};

// Everything an item holds, as read or to be written.
struct ItemContent {
  PropBag props;
  // Further PT_UNICODE values (ids not in props), given in UTF-8 (insertItem).
  std::vector<Utf8Text> texts;
  std::vector<UserPropRecord> userProps;
  std::vector<PropBag> recipients;
  std::vector<AttachmentRecord> attachments;
};

// Which parts of an item a save writes.
struct ItemUpdate {
  const PropBag* props = nullptr;
  // With props: the ids of the properties set or removed since the item was read (null: any
  // may have been). A large value kept apart is written only when its id is listed; one whose
  // id is neither in props nor listed stays as it is.
  const std::set<ULONG>* changedProps = nullptr;
  const std::vector<UserPropRecord>* userProps = nullptr;
  const std::vector<PropBag>* recipients = nullptr;  // replaces all when set
  std::vector<AttachmentRecord> attachmentsWritten;  // replaced or added
  std::vector<ULONG> attachmentsDeleted;
};

class StoreObserver {
 public:
  virtual ~StoreObserver() = default;
  virtual void itemAdded(std::int64_t folder, std::int64_t item) = 0;
  virtual void itemChanged(std::int64_t folder, std::int64_t item) = 0;
  virtual void itemRemoved(std::int64_t folder, std::int64_t item) = 0;
  // The item left `fromFolder` and is `toItem` in `toFolder` now.
  virtual void itemMoved(std::int64_t fromFolder, std::int64_t fromItem, std::int64_t toFolder,
                         std::int64_t toItem) = 0;
  // A folder was added, renamed, moved or deleted, or its count display changed.
  virtual void foldersChanged() {}
};

class MessageStore {
 public:
  // The store file "mailhost.db" in profileDir (created with a default store "Personal
  // Folders" when missing). A file that is damaged or not a store gives HostError
  // (MAPI_E_CORRUPT_DATA) and is left as it is.
  explicit MessageStore(const std::filesystem::path& profileDir);
  ~MessageStore();
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;

  static constexpr const char* kFileName = "mailhost.db";

  class Batch;
  class ReadScope;

  void setObserver(StoreObserver* observer);
  std::string profileName();
  void setProfileName(const std::string& name);

  // Stores.
  std::vector<StoreRecord> stores();
  // A new store with its top folder and default folders.
  StoreRecord addStore(const std::string& name);
  std::optional<StoreRecord> storeById(std::int64_t id);
  std::optional<StoreRecord> storeByStoreId(const std::string& storeId);

  // Folders.
  std::optional<FolderRecord> folder(std::int64_t id);
  std::optional<FolderRecord> folderByEntryId(const std::string& entryId);
  std::optional<FolderRecord> topFolder(std::int64_t store);
  std::optional<FolderRecord> defaultFolder(std::int64_t store, OlDefaultFolders role);
  std::vector<FolderRecord> childFolders(std::int64_t parent);
  // HostError(MAPI_E_COLLISION) when a sibling has that name (case-insensitive).
  FolderRecord createFolder(std::int64_t parent, const std::string& name, int itemType);
  void renameFolder(std::int64_t id, const std::string& name);
  void setShowCount(std::int64_t id, int showCount);
  void moveFolder(std::int64_t id, std::int64_t newParent);
  // Removes the folder, its sub-folders and their items for good.
  void deleteFolderTree(std::int64_t id);
  // Whether `id` is `ancestor` or lies below it.
  bool isWithin(std::int64_t id, std::int64_t ancestor);

  // Items, in the order they came into the folder. itemCount and itemAt answer from an index
  // of the folder's items that is read once and then kept: this connection's own changes
  // update it in place, and a change committed by another connection (another process or
  // host on the same file, seen through SQLite's data version) has it read again.
  int itemCount(std::int64_t folder);
  int unreadCount(std::int64_t folder);
  std::optional<ItemRecord> itemAt(std::int64_t folder, int index0);
  std::vector<ItemRecord> items(std::int64_t folder);
  std::optional<ItemRecord> item(std::int64_t id);
  std::optional<ItemRecord> itemByEntryId(const std::string& entryId);
  // The list columns of every item of a folder in the order of arrival (one query over a
  // covering index), and of one item (nothing when it is gone).
  std::vector<ItemSummary> summaries(std::int64_t folder);
  std::optional<ItemSummary> summary(std::int64_t id);
  // The list columns of those of the given items that are in the folder, in no order.
  std::vector<ItemSummary> summaries(std::int64_t folder, const std::vector<std::int64_t>& ids);
  // Every item of a folder with the one column a list is sorted by, in no order.
  std::vector<ItemOrderKey> orderKeys(std::int64_t folder, ListOrder by);
  // Props, user properties and recipients; attachments without their data.
  ItemContent loadItem(std::int64_t id);
  // The item's properties alone, and its folder; HostError when the item is gone.
  PropBag loadProps(std::int64_t id, std::int64_t& folder);

  // String and binary values above kApartSize (but those the list columns show) are kept
  // apart from the item's property blob, so that a save which leaves them alone does not
  // write them again and a reader can take only the part it needs.
  static constexpr std::size_t kApartSize = 16 * 1024;
  static bool keptApart(const SPropValue& value);
  // Whether a string value of that tag and size would be.
  static bool keptApart(ULONG tag, std::uint64_t size);
  // The large values of an item, kept apart.
  std::vector<LargeValue> largeValuesOf(std::int64_t id);
  // loadProps without the values kept apart, which `large` lists then.
  PropBag loadInlineProps(std::int64_t id, std::int64_t& folder, std::vector<LargeValue>& large);
  // The whole value, or up to n bytes of it from offset (fewer at its end). HostError
  // (MAPI_E_OBJECT_DELETED) when that value has been written again or removed since.
  SPropValue loadLargeValue(const LargeValue& value);
  // Reads in sequence keep the value open from one to the next (a value read at an offset is
  // otherwise walked from its start), until endValueReads or the store's next other call.
  std::size_t readLargeValue(const LargeValue& value, std::uint64_t offset, char* out,
                             std::size_t n);
  void endValueReads();
  std::vector<PropBag> loadRecipients(std::int64_t id);
  std::vector<AttachmentRecord> loadAttachments(std::int64_t id);
  std::optional<AttachmentRecord> loadAttachment(std::int64_t id, ULONG num);
  std::vector<UserPropRecord> loadUserProps(std::int64_t id);
  // A new item (one transaction); returns its record.
  ItemRecord insertItem(std::int64_t folder, const ItemContent& content);
  void updateItem(std::int64_t id, const ItemUpdate& update);
  // The item moves to `folder` with a new id and EntryID.
  ItemRecord moveItem(std::int64_t id, std::int64_t folder);
  void deleteItem(std::int64_t id);

  // New-mail marks: a new item is marked "not yet announced" in the transaction that inserts
  // it, until setAnnounced; a move keeps the mark as it is. Items of a store from before the
  // marks existed are unmarked.
  // The marked items of `folders`, oldest first.
  std::vector<ItemRecord> unannouncedItems(const std::vector<std::int64_t>& folders);
  bool isUnannounced(std::int64_t id);
  // HostError when the write fails; the mark then stays.
  void setAnnounced(std::int64_t id);

  // Named properties: the property id (0x8000 and up) of a name; 0 when unknown and not
  // `create`.
  ULONG namedPropertyId(const MAPINAMEID& name, bool create);

  // Bytes of blobs read and pages of the file written by this store so far (for
  // measurements).
  std::int64_t blobBytesRead();
  std::int64_t pagesWritten();

  std::int64_t nowFileTime();
  void setClock(std::function<std::int64_t()> nowFileTime);

 private:
  void createSchema();
  void addListColumns();
  void moveLargeValuesApart();
  // The large values of an item. Caller holds m_mutex.
  std::vector<LargeValue> largeValues(std::int64_t item);
  // Writes the item's large values as `changed` asks (see ItemUpdate), and the texts, and gives
  // the blob of the others. Caller holds m_mutex inside a transaction.
  std::string writeProps(std::int64_t item, const PropBag& props, const std::set<ULONG>* changed,
                         const std::vector<Utf8Text>& texts = {});
  StoreRecord insertStore(const std::string& name);
  template <class Match>
  std::optional<StoreRecord> findStore(Match match);
  FolderRecord insertFolder(std::int64_t store, std::int64_t parent, const std::string& name,
                            OlDefaultFolders role, int itemType);
  std::string folderEntryId(std::int64_t store, std::int64_t id);
  std::string itemEntryId(std::int64_t store, std::int64_t id);
  std::int64_t storeOfFolder(std::int64_t folder);
  std::string storeUid(std::int64_t store);
  // The item's record; HostError(MAPI_E_OBJECT_DELETED) when it is gone.
  ItemRecord liveItem(std::int64_t id);
  // Runs an items INSERT whose parameters 1 and 2 (folder, entryid) are left to it, then gives
  // the new row its EntryID. Caller holds m_mutex inside a transaction.
  ItemRecord insertItemRow(SqliteStatement& ins, std::int64_t store, std::int64_t folder);
  // Gives the rows of `table` (its blob column `data`, its other columns `columns`) that belong
  // to item `from` to item `to`. A row with a blob over a megabyte becomes a new row with its
  // blob copied piece by piece, as an UPDATE of the row would hold the whole blob in memory;
  // the others are updated. Caller holds m_mutex inside a transaction.
  void moveRows(const char* table, const std::vector<std::string>& columns, std::int64_t from,
                std::int64_t to);
  void writeRecipients(std::int64_t item, const std::vector<PropBag>& list);
  void writeAttachments(std::int64_t item, const std::vector<AttachmentRecord>& list);
  // Tells the observer now, or when the batch of this thread commits. f is kept by value.
  template <class F>
  void notify(F&& f);
  // The item ids of a folder in ascending order (the order of arrival). A removed item
  // leaves a hole (its id negated) until an index at or past the first hole is asked for,
  // so that a walk from the last index down that deletes on its way never moves the rest.
  struct FolderIndex {
    std::int64_t store = 0;
    std::vector<std::int64_t> ids;
    std::size_t holes = 0;
    std::size_t firstHole = SIZE_MAX;
    std::size_t count() const { return ids.size() - holes; }
    void compact();
  };
  // The folder's index, read when missing; every index is dropped first when another
  // connection committed a change. Caller holds m_mutex.
  FolderIndex& folderIndex(std::int64_t folder);
  // Drops what is kept of the file (item indexes, folders, stores) when another connection
  // committed a change since it was read; asked once per transaction. Caller holds m_mutex.
  void syncWithFile();
  // Every folder by id, read when missing (after syncWithFile). Caller holds m_mutex.
  const std::vector<FolderRecord>& allFolders();
  // Drops the kept folders when it ends, however the folder change it guards ends.
  class FolderChange;
  // Index upkeep after this connection's own committed changes. Caller holds m_mutex.
  void indexAdded(std::int64_t folder, std::int64_t item);
  void indexRemoved(std::int64_t folder, std::int64_t item);

  void holdReads();
  void releaseReads();

  std::recursive_mutex m_mutex;  // guards everything below
  std::unique_ptr<SqliteDb> m_db;
  std::string m_providerUid;
  StoreObserver* m_observer = nullptr;
  std::function<std::int64_t()> m_clock;
  std::optional<std::vector<StoreRecord>> m_stores;  // cache, dropped by addStore
  std::map<std::int64_t, std::string> m_uids;        // store id -> uid (never changes)
  // Item index per folder, and every folder in the order of their ids: kept while the file's
  // data version (other connections' commits) stays m_fileVersion, checked in transaction
  // m_syncedIn (0: none); this connection's own changes update or drop them.
  std::unordered_map<std::int64_t, FolderIndex> m_index;
  std::optional<std::vector<FolderRecord>> m_folders;
  std::int64_t m_fileVersion = -1;
  std::uint64_t m_syncedIn = 0;
  // The thread whose batch is open (none: no batch); its notes wait for the commit.
  std::atomic<std::thread::id> m_batchThread{};
  std::vector<std::function<void(StoreObserver&)>> m_batchNotes;
};

// A run of changes by one thread made as one transaction: while the batch is open the store
// is that thread's alone (other threads wait for it), each change joins the transaction (a
// change that fails still undoes only itself), and observers hear of the changes when the
// batch commits. Dropped without commit, every change of the run is undone and nobody is
// told. A batch opened inside another one of the same thread joins it. Whoever opens a batch
// holds any lock that its changes take before the store's (the host lock) for as long.
class MessageStore::Batch {
 public:
  explicit Batch(MessageStore& store);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Commits the run (HostError when that fails; the run is undone then) and tells the
  // observers. Nothing for a joined batch: its outer batch commits.
  void commit();

 private:
  void undone();

  MessageStore& m_store;
  std::unique_lock<std::recursive_mutex> m_lock;
  std::unique_ptr<SqliteTransaction> m_tx;  // null when joined to an outer batch
};

// A step's reads as one read transaction: while a scope is open (on any thread), the store's
// reads share one transaction, begun at the first of them; a change ends it first (the change
// is its own transaction, as always) and the next read begins another. The last scope to close
// ends it. Reads in a scope see the file as it was when their transaction began.
class MessageStore::ReadScope {
 public:
  explicit ReadScope(MessageStore& store);
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  MessageStore& m_store;
};

}  // namespace mailhost
