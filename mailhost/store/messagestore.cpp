/*
 * Keeps stores, folders, items, recipients, attachments, named property ids and large property
 * values in one SQLite file, and serves the object model's reads and writes from it. A mutex
 * guards the connection and the caches: the store list, the folder list sorted by id, each
 * folder's sorted item ids, and the stores' uids. syncWithFile drops the caches when another
 * connection has changed the file, and a rolled-back Batch drops them too. Observers are told of
 * changes after the lock is released. Inside a Batch on the same thread the notes wait for its
 * commit. Opening creates or upgrades the schema and adds a default store when there is none.
 */
#include "mailhost/store/messagestore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/ansitext.h"
#include "mailhost/api/hosterror.h"
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/sqlitedb.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

// Part of the file format. Version 2 added the items' new-mail mark (column announce),
// version 3 the large values kept apart (table largeprops).
constexpr int kSchemaVersion = 3;
// The stored schema versions that createSchema can still upgrade. A file without the announce
// column is one version, a file without largeprops another.
constexpr int kSchemaWithoutMarks = 1;
constexpr int kSchemaWithoutLargeProps = 2;
constexpr const char* kDefaultStoreName = "Personal Folders";
// Named property ids run from kFirstNamedId up to kLastNamedId, one for each row of table named.
constexpr ULONG kFirstNamedId = 0x8000;
constexpr ULONG kLastNamedId = 0xFFFE;
// The page cache while large values are written.
constexpr int kLargeWriteCacheKib = 16384;
// A row whose blob is no larger than this moves by an UPDATE: holding it costs little, and
// the copy would cost a temporary file.
constexpr std::int64_t kMoveInPlaceBytes = 1 << 20;

struct DefaultFolder {
  OlDefaultFolders role;
  const char* name;
  int itemType;
};
// Created under each new store's top folder, in this order.
constexpr DefaultFolder kDefaultFolders[] = {
    {olFolderDeletedItems, "Deleted Items", olMailItem},
    {olFolderInbox, "Inbox", olMailItem},
    {olFolderOutbox, "Outbox", olMailItem},
    {olFolderSentMail, "Sent Items", olMailItem},
    {olFolderDrafts, "Drafts", olMailItem},
    {olFolderContacts, "Contacts", olContactItem},
};

// User properties' stored form (part of the file format): "UP1", count, then per property
// name length + name, type, value kind, value length + value text.
std::string encodeUserProps(const std::vector<UserPropRecord>& list) {
  // The tag is not used here.
  PropBag scratch;
  std::string out = "UP1";
  auto put32 = [&](std::uint32_t v) {
    // 32-bit numbers are written low byte first. For example, 5 becomes the bytes 05 00 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(static_cast<std::uint32_t>(list.size()));
  for (const auto& p : list) {
    put32(static_cast<std::uint32_t>(p.name.size()));
    out += p.name;
    put32(static_cast<std::uint32_t>(p.type));
    auto kind = static_cast<std::uint32_t>(p.value.type());
    std::string text;
    // Object values are written with kind 0 and empty text, so their values are not kept.
    if (p.value.type() == Variant::Type::Object) {
      kind = 0;
    } else if (p.value.type() == Variant::Type::Double || p.value.type() == Variant::Type::Date) {
      double d = p.value.toDouble();
      // Doubles and dates are written as the 8 raw bytes of the double, in the machine's byte
      // order.
      text.assign(reinterpret_cast<const char*>(&d), sizeof d);
    } else {
      text = p.value.toString();
    }
    put32(kind);
    put32(static_cast<std::uint32_t>(text.size()));
    out += text;
  }
  return out;
}

std::vector<UserPropRecord> decodeUserProps(std::string_view d) {
  std::vector<UserPropRecord> list;
  // An empty blob reads as no user properties.
  if (d.empty()) return list;
  auto corrupt = [] { return HostError(MAPI_E_CORRUPT_DATA, "damaged user properties"); };
  // Seven bytes is the least valid blob: "UP1" and the count.
  if (d.size() < 7 || d.substr(0, 3) != "UP1") throw corrupt();
  std::size_t pos = 3;
  auto get32 = [&]() -> std::uint32_t {
    // pos never passes d.size(), so the subtraction cannot wrap. A truncated blob throws instead
    // of reading past its end.
    if (d.size() - pos < 4) throw corrupt();
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= std::uint32_t(static_cast<unsigned char>(d[pos + i])) << (8 * i);
    pos += 4;
    return v;
  };
  auto getText = [&](std::uint32_t n) {
    if (d.size() - pos < n) throw corrupt();
    std::string s(d.substr(pos, n));
    pos += n;
    return s;
  };
  std::uint32_t count = get32();
  for (std::uint32_t i = 0; i < count; ++i) {
    UserPropRecord p;
    p.name = getText(get32());
    p.type = static_cast<int>(get32());
    auto kind = static_cast<Variant::Type>(get32());
    std::string text = getText(get32());
    switch (kind) {
      case Variant::Type::Bool:
        // Booleans are stored as text, and only "True" reads as true.
        p.value = Variant(text == "True");
        break;
      case Variant::Type::Int:
        p.value = Variant(static_cast<int>(std::strtol(text.c_str(), nullptr, 10)));
        break;
      case Variant::Type::Double:
      case Variant::Type::Date: {
        double v = 0;
        // Any length other than the 8 bytes of a double means damage.
        if (text.size() != sizeof v) throw corrupt();
        std::memcpy(&v, text.data(), sizeof v);
        p.value = kind == Variant::Type::Date ? Variant(DateTime{v}) : Variant(v);
        break;
      }
      case Variant::Type::String:
        p.value = Variant(text);
        break;
      // Kinds not handled here leave the value as a default Variant, and the property is still
      // kept.
      default:
        break;
    }
    list.push_back(std::move(p));
  }
  return list;
}

bool isMailClass(const std::string& messageClass) {
  const std::string c = vel::LowerCase(messageClass);
  // The match ignores case, and the rfind at position 0 is a prefix test. For example,
  // "IPM.Note.SMIME", "ipm" and an empty class count as mail, but "IPM.Contact" does not.
  return c.empty() || c.rfind("ipm.note", 0) == 0 || c == "ipm";
}

// The list columns of an item's properties (see ItemSummary).
struct ListColumns {
  std::string from;
  std::string subject;
  std::int64_t received = 0;
  std::int64_t size = 0;
};

bool isListColumnSource(ULONG id) {
  // keptApart never moves these ids out of the blob, so listColumns can read them from the inline
  // blob alone.
  return id == PROP_ID(PR_SUBJECT_A) || id == PROP_ID(PR_MESSAGE_CLASS_A) ||
         id == PROP_ID(PR_SENDER_NAME_A) || id == PROP_ID(PR_SENDER_EMAIL_ADDRESS_A) ||
         id == PROP_ID(PR_TRANSPORT_MESSAGE_HEADERS_A);
}

// A list column's text in UTF-8: the Unicode value, else the 8-bit one (stores of earlier
// versions) with what the code page lacked taken from the arrived header. Empty when missing.
std::string columnText(const PropBag& props, ULONG tag, ArrivedField field) {
  // The PT_UNSPECIFIED tag finds the id's value whatever its type. Any type other than a string
  // gives an empty column.
  const SPropValue* v = props.find(PROP_TAG(PT_UNSPECIFIED, PROP_ID(tag)));
  if (!v || (PROP_TYPE(v->ulPropTag) != PT_STRING8 && PROP_TYPE(v->ulPropTag) != PT_UNICODE))
    return {};
  if (PROP_TYPE(v->ulPropTag) == PT_UNICODE) return textUtf8(*v);
  // Read in place: only text the code page could not hold needs them.
  const SPropValue* arrived = props.find(PR_TRANSPORT_MESSAGE_HEADERS_A);
  const std::string_view headers = arrived ? std::string_view(arrived->bin) : std::string_view();
  // The 8-bit text is turned into UTF-8. The arrived headers, if present, supply what the code
  // page could not hold.
  return storedTextUtf8(v->bin, headers, field);
}

ListColumns listColumns(const PropBag& props) {
  ListColumns c;
  c.subject = columnText(props, PR_SUBJECT_A, ArrivedField::Subject);
  c.size = props.integer(PR_MESSAGE_SIZE, 0);
  if (isMailClass(props.string(PR_MESSAGE_CLASS_A))) {
    // Mail shows the sender's name, or the sender's address when the name is empty, and sorts by
    // delivery time. Other items have no sender column and use their creation time.
    c.from = columnText(props, PR_SENDER_NAME_A, ArrivedField::Sender);
    if (c.from.empty()) c.from = columnText(props, PR_SENDER_EMAIL_ADDRESS_A, ArrivedField::Sender);
    c.received = props.time(PR_MESSAGE_DELIVERY_TIME);
  } else {
    c.received = props.time(PR_CREATION_TIME);
  }
  return c;
}

// Binds the list columns as parameters first..first+3.
void bindListColumns(SqliteStatement& s, int first, const ListColumns& c) {
  // The order must match the items columns sender, subject, received and size.
  s.bind(first, c.from)
      .bind(first + 1, c.subject)
      .bind(first + 2, c.received)
      .bind(first + 3, c.size);
}

// The column order matches the indexes readSummary reads.
constexpr const char* kSummaryColumns =
    "SELECT id, folder, sender, subject, received, size, unread FROM items ";

ItemSummary readSummary(SqliteStatement& s) {
  ItemSummary r;
  r.id = s.columnInt(0);
  r.folder = s.columnInt(1);
  r.from = s.columnText(2);
  r.subject = s.columnText(3);
  r.received = s.columnInt(4);
  r.size = s.columnInt(5);
  r.unread = s.columnInt(6) != 0;
  return r;
}

FolderRecord readFolder(SqliteStatement& s) {
  FolderRecord f;
  f.id = s.columnInt(0);
  f.store = s.columnInt(1);
  // A NULL parent, meaning a top folder, reads as 0.
  f.parent = s.columnIsNull(2) ? 0 : s.columnInt(2);
  f.name = s.columnText(3);
  f.entryId = s.columnText(4);
  f.role = static_cast<OlDefaultFolders>(s.columnInt(5));
  f.itemType = static_cast<int>(s.columnInt(6));
  f.showCount = static_cast<int>(s.columnInt(7));
  return f;
}

constexpr const char* kFolderColumns =
    "SELECT id, store, parent, name, entryid, role, itemtype, showcount FROM folders ";

}  // namespace

MessageStore::MessageStore(const std::filesystem::path& profileDir) {
  std::error_code ec;
  // The directory is created if missing. Its error is ignored, and opening the file below reports
  // any real failure.
  std::filesystem::create_directories(profileDir, ec);
  auto path = profileDir / kFileName;
  bool exists = std::filesystem::exists(path);
  m_db = std::make_unique<SqliteDb>(path.string(), true);
  if (exists) {
    auto check = m_db->prepare("SELECT count(*) FROM sqlite_master WHERE name='meta'");
    check->step();
    // A file that exists but lacks table meta is refused only if it holds other tables. An empty
    // file, or one with no tables, is set up as a new store.
    if (check->columnInt(0) == 0 && std::filesystem::file_size(path, ec) > 0) {
      auto any = m_db->prepare("SELECT count(*) FROM sqlite_master");
      any->step();
      if (any->columnInt(0) > 0)
        throw HostError(MAPI_E_CORRUPT_DATA, "file " + path.string() + " is not a message store");
    }
  }
  createSchema();
}

MessageStore::~MessageStore() = default;

void MessageStore::createSchema() {
  std::lock_guard lock(m_mutex);
  SqliteTransaction tx(*m_db);
  // Every statement uses IF NOT EXISTS, so it runs unchanged on new and existing files. The column
  // changes for older versions follow below.
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS stores(id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
      " uid TEXT NOT NULL UNIQUE, storeid TEXT NOT NULL UNIQUE, isdefault INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " store INTEGER NOT NULL REFERENCES stores(id), parent INTEGER REFERENCES folders(id),"
      " name TEXT NOT NULL, entryid TEXT NOT NULL UNIQUE, role INTEGER NOT NULL,"
      " itemtype INTEGER NOT NULL, showcount INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS folders_parent ON folders(parent);"
      "CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " folder INTEGER NOT NULL REFERENCES folders(id), entryid TEXT NOT NULL UNIQUE,"
      " unread INTEGER NOT NULL, props BLOB NOT NULL, userprops BLOB NOT NULL,"
      " announce INTEGER NOT NULL DEFAULT 0);"
      "CREATE INDEX IF NOT EXISTS items_folder ON items(folder, id);"
      "CREATE TABLE IF NOT EXISTS recipients(item INTEGER NOT NULL, rownum INTEGER NOT NULL,"
      " props BLOB NOT NULL, PRIMARY KEY(item, rownum)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS attachments(item INTEGER NOT NULL, num INTEGER NOT NULL,"
      " props BLOB NOT NULL, data BLOB, PRIMARY KEY(item, num));"
      "CREATE TABLE IF NOT EXISTS named(id INTEGER PRIMARY KEY, guid TEXT NOT NULL,"
      " kind INTEGER NOT NULL, lid INTEGER NOT NULL, name TEXT NOT NULL,"
      " UNIQUE(guid, kind, lid, name));"
      // A value written again gets a new row id, so that a reader of the old one notices.
      "CREATE TABLE IF NOT EXISTS largeprops(id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " item INTEGER NOT NULL, propid INTEGER NOT NULL, tag INTEGER NOT NULL,"
      " scalar INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(item, propid));");
  auto get = m_db->prepare("SELECT value FROM meta WHERE key=?");
  get->bind(1, "schema");
  if (get->step()) {
    const std::string version = get->columnText(0);
    // Only version 1 lacks the announce column.
    if (version == std::to_string(kSchemaWithoutMarks)) {
      // Items of an older store count as announced: whether they were is not known.
      m_db->exec("ALTER TABLE items ADD COLUMN announce INTEGER NOT NULL DEFAULT 0");
    }
    // Versions 1 and 2 keep large values inside the items' blobs. They are moved out, and then the
    // file is marked with the current version.
    if (version == std::to_string(kSchemaWithoutMarks) ||
        version == std::to_string(kSchemaWithoutLargeProps)) {
      moveLargeValuesApart();
      m_db->prepare("UPDATE meta SET value=? WHERE key='schema'")
          ->bind(1, std::to_string(kSchemaVersion))
          .exec();
    } else if (version != std::to_string(kSchemaVersion)) {
      throw HostError(MAPI_E_CORRUPT_DATA,
                      "message store " + m_db->path() + " has an unknown format version");
    }
  } else {
    auto put = m_db->prepare("INSERT INTO meta(key, value) VALUES(?, ?)");
    put->bind(1, "schema").bind(2, std::to_string(kSchemaVersion)).exec();
    // A new store file gets a random provider id, stored as hex. It becomes part of every StoreID
    // made here.
    auto uid = Guid::create().bytes();
    put->bind(1, "provider")
        .bind(2, vel::BinToHex(
                     std::string_view(reinterpret_cast<const char*>(uid.data()), uid.size())))
        .exec();
    put->bind(1, "profile").bind(2, "Outlook").exec();
  }
  // addListColumns returns at once if the columns already exist, so it runs on every open.
  addListColumns();
  get->reset();
  get->bind(1, "provider");
  if (!get->step()) throw HostError(MAPI_E_CORRUPT_DATA, "message store without provider id");
  m_providerUid = get->columnText(0);
  // This partial index holds only unannounced rows, so the lookups in unannouncedItems stay small.
  m_db->exec("CREATE INDEX IF NOT EXISTS items_unannounced ON items(folder, id) WHERE announce<>0");
  tx.commit();
  // stores() and addStore run after the commit. addStore opens its own transaction.
  if (stores().empty()) addStore(kDefaultStoreName);
}

// The list columns came after the first stores: added and filled from the items' properties
// when missing. Caller holds m_mutex inside a transaction.
void MessageStore::addListColumns() {
  {
    // The size column stands for all four, since they are added together.
    auto has = m_db->prepare("SELECT count(*) FROM pragma_table_info('items') WHERE name='size'");
    has->step();
    if (has->columnInt(0) > 0) return;
  }
  m_db->exec(
      "ALTER TABLE items ADD COLUMN sender TEXT NOT NULL DEFAULT '';"
      "ALTER TABLE items ADD COLUMN subject TEXT NOT NULL DEFAULT '';"
      "ALTER TABLE items ADD COLUMN received INTEGER NOT NULL DEFAULT 0;"
      "ALTER TABLE items ADD COLUMN size INTEGER NOT NULL DEFAULT 0;"
      "CREATE INDEX IF NOT EXISTS items_list ON items(folder, id, unread, received, size,"
      " sender, subject);");
  // Every item's columns are worked out and collected first. The SELECT is then finished before
  // the UPDATEs change the table.
  std::vector<std::pair<std::int64_t, ListColumns>> filled;
  {
    auto all = m_db->prepare("SELECT id, props FROM items");
    while (all->step())
      filled.emplace_back(all->columnInt(0), listColumns(PropBag::decode(all->columnBlob(1))));
  }
  auto upd = m_db->prepare("UPDATE items SET sender=?, subject=?, received=?, size=? WHERE id=?");
  for (const auto& [id, c] : filled) {
    bindListColumns(*upd, 1, c);
    upd->bind(5, id).exec();
  }
}

// Items of an older store hold every value in their property blob.
void MessageStore::moveLargeValuesApart() {
  std::vector<std::int64_t> ids;
  {
    // The ids are collected first, so no statement stays open over the rows being rewritten.
    auto all = m_db->prepare("SELECT id FROM items ORDER BY id");
    while (all->step()) ids.push_back(all->columnInt(0));
  }
  auto get = m_db->prepare("SELECT props FROM items WHERE id=?");
  auto upd = m_db->prepare("UPDATE items SET props=? WHERE id=?");
  for (std::int64_t id : ids) {
    get->reset();
    get->bind(1, id);
    if (!get->step()) continue;
    const PropBag props = PropBag::decode(get->columnBlob(0));
    // The reset ends the read of the row before the UPDATE rewrites it.
    get->reset();
    if (std::none_of(props.values().begin(), props.values().end(),
                     [](const auto& e) { return keptApart(e.second); }))
      continue;
    // With changed null, writeProps writes every large value to largeprops and returns the blob of
    // the rest.
    upd->bindBlob(1, writeProps(id, props, nullptr)).bind(2, id).exec();
  }
}

bool MessageStore::keptApart(const SPropValue& v) {
  return keptApart(v.ulPropTag, v.bin.size());
}

bool MessageStore::keptApart(ULONG tag, std::uint64_t size) {
  // Only strings and binaries over kApartSize bytes qualify, and never a list-column source. For
  // texts, size is their UTF-16 length.
  const ULONG type = PROP_TYPE(tag);
  return (type == PT_STRING8 || type == PT_BINARY || type == PT_UNICODE) && size > kApartSize &&
         !isListColumnSource(PROP_ID(tag));
}

std::string MessageStore::writeProps(std::int64_t item, const PropBag& props,
                                     const std::set<ULONG>* changed,
                                     const std::vector<Utf8Text>& texts) {
  // The ids that already have a row in largeprops.
  std::set<ULONG> stored;
  {
    auto s = m_db->prepare("SELECT propid FROM largeprops WHERE item=?");
    s->bind(1, item);
    while (s->step()) stored.insert(static_cast<ULONG>(s->columnInt(0)));
  }
  // A null changed set means every id counts as changed, as for a new item or an upgrade.
  auto isChanged = [&](ULONG id) { return !changed || changed->count(id) > 0; };
  auto del = m_db->prepare("DELETE FROM largeprops WHERE item=? AND propid=?");
  for (ULONG id : stored) {
    const SPropValue* v = props.find(PROP_TAG(PT_UNSPECIFIED, id));
    // A row stays only if its id is unchanged and the value is still large or absent. Absent is
    // common, because MessageData's bag lacks large values it never read.
    const bool keep = !isChanged(id) && (!v || keptApart(*v));
    if (!keep) del->bind(1, item).bind(2, id).exec();
  }
  PropBag inlineProps;
  // Large values pass through a small page cache.
  std::optional<SqliteCacheLimit> cacheLimit;
  // The small page cache is used only when a large value will be written.
  if (std::any_of(props.values().begin(), props.values().end(),
                  [&](const auto& e) { return keptApart(e.second) && isChanged(e.first); }) ||
      !texts.empty())
    cacheLimit.emplace(*m_db, kLargeWriteCacheKib);
  // The value is written into its row in pieces: SQLite would make a copy of a bound one.
  auto ins = m_db->prepare(
      "INSERT INTO largeprops(item, propid, tag, scalar, data) VALUES(?,?,?,?,zeroblob(?))");
  for (const auto& [id, v] : props.values()) {
    if (!keptApart(v)) {
      inlineProps.set(v);
    } else if (!stored.count(id) || isChanged(id)) {
      ins->bind(1, item)
          .bind(2, id)
          .bind(3, v.ulPropTag)
          .bind(4, v.l)
          .bind(5, static_cast<std::int64_t>(v.bin.size()));
      ins->exec();
      // The row is filled in pieces by its row id. Each rewritten value gets a new row id, so
      // readers of the old row see it gone.
      m_db->writeBlob("largeprops", "data", m_db->lastInsertId(), v.bin);
    }
  }
  for (const Utf8Text& t : texts) {
    // A small text goes into the blob as its Unicode value.
    if (!keptApart(t.tag, t.utf16Size)) {
      inlineProps.set(unicodeValue(t.tag, t.utf8));
      continue;
    }
    ins->bind(1, item)
        .bind(2, PROP_ID(t.tag))
        .bind(3, t.tag)
        .bind(4, std::int64_t{0})
        .bind(5, static_cast<std::int64_t>(t.utf16Size));
    ins->exec();
    m_db->writeBlob("largeprops", "data", m_db->lastInsertId(),
                    [&t](const SqliteDb::BlobSink& put) {
                      // Half a mebibyte of UTF-8 is converted at a time, so the whole UTF-16 text
                      // is never in memory.
                      constexpr std::size_t kPiece = 1 << 19;
                      utf8ToUtf16InPieces(t.utf8, kPiece, put);
                    });
  }
  return inlineProps.encode();
}

// Takes the lock, so a note being delivered never sees the observer change halfway.
void MessageStore::setObserver(StoreObserver* observer) {
  std::lock_guard lock(m_mutex);
  m_observer = observer;
}

template <class F>
void MessageStore::notify(F&& f) {
  // On the thread holding a Batch, the note waits in m_batchNotes, and Batch::commit delivers it.
  // Elsewhere it goes straight to the observer, if there is one.
  if (m_batchThread.load() == std::this_thread::get_id()) {
    m_batchNotes.emplace_back(std::forward<F>(f));
    return;
  }
  if (m_observer) f(*m_observer);
}

// ---- batches ---------------------------------------------------------------------------

MessageStore::Batch::Batch(MessageStore& store) : m_store(store), m_lock(store.m_mutex) {
  // A nested Batch on the same thread opens no transaction of its own. Its commit does nothing,
  // and the outer Batch decides.
  if (m_store.m_batchThread.load() == std::this_thread::get_id()) return;
  m_tx = std::make_unique<SqliteTransaction>(*m_store.m_db);
  // Recording the thread makes notify queue this thread's notes from here on.
  m_store.m_batchThread = std::this_thread::get_id();
}

MessageStore::Batch::~Batch() {
  // Leaving scope without a commit drops the transaction uncommitted and clears the caches.
  if (m_tx) undone();
}

void MessageStore::Batch::commit() {
  if (!m_tx) return;
  try {
    m_tx->commit();
  } catch (...) {
    // The commit failed, so the caches and queued notes go, just as on a rollback.
    undone();
    throw;
  }
  m_tx.reset();
  std::vector<std::function<void(StoreObserver&)>> notes;
  notes.swap(m_store.m_batchNotes);
  // The batch mark is cleared and the lock released before delivery. notify then calls the
  // observer directly, and observers may call back into the store.
  m_store.m_batchThread = std::thread::id();
  m_lock.unlock();
  for (auto& note : notes) m_store.notify(note);
}

// The caches may hold what the rollback took back.
void MessageStore::Batch::undone() {
  m_tx.reset();
  m_store.m_index.clear();
  m_store.m_folders.reset();
  m_store.m_stores.reset();
  // Notes of changes that were taken back are never delivered.
  m_store.m_batchNotes.clear();
  m_store.m_batchThread = std::thread::id();
}

// ---- read scopes -----------------------------------------------------------------------

void MessageStore::holdReads() {
  std::lock_guard lock(m_mutex);
  m_db->holdReads();
}

void MessageStore::releaseReads() {
  std::lock_guard lock(m_mutex);
  m_db->releaseReads();
}

MessageStore::ReadScope::ReadScope(MessageStore& store) : m_store(store) {
  // The reads between construction and destruction share one read transaction, so they see one
  // state of the file.
  m_store.holdReads();
}

MessageStore::ReadScope::~ReadScope() {
  // The destructor does not throw. A failed end is only reported on stderr.
  try {
    m_store.releaseReads();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: end of a read transaction failed: %s\n", e.what());
  }
}

std::string MessageStore::profileName() {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT value FROM meta WHERE key='profile'");
  // A store without the key reads as "Outlook", the name a new store is given.
  return s->step() ? s->columnText(0) : std::string("Outlook");
}

void MessageStore::setProfileName(const std::string& name) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('profile', ?)");
  s->bind(1, name).exec();
}

std::int64_t MessageStore::blobBytesRead() {
  std::lock_guard lock(m_mutex);
  return m_db->blobBytesRead();
}

std::int64_t MessageStore::pagesWritten() {
  std::lock_guard lock(m_mutex);
  return m_db->pagesWritten();
}

std::int64_t MessageStore::nowFileTime() {
  // A clock set by setClock takes the place of the system clock.
  if (m_clock) return m_clock();
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give file-time ticks. The constant moves the count from the system
  // clock's epoch to the file-time epoch.
  return 116444736000000000LL +
         std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

void MessageStore::setClock(std::function<std::int64_t()> nowFileTime) {
  std::lock_guard lock(m_mutex);
  m_clock = std::move(nowFileTime);
}

// ---- stores ----------------------------------------------------------------------------

std::vector<StoreRecord> MessageStore::stores() {
  std::lock_guard lock(m_mutex);
  // If another connection changed the file, syncWithFile has already dropped the cached list.
  syncWithFile();
  if (m_stores) return *m_stores;
  std::vector<StoreRecord> out;
  auto s = m_db->prepare("SELECT id, name, storeid, isdefault FROM stores ORDER BY id");
  while (s->step())
    out.push_back({s->columnInt(0), s->columnText(1), s->columnText(2), s->columnInt(3) != 0});
  m_stores = out;
  return out;
}

// A store's record never changes once made: one found among the kept ones is current, and
// only a miss (a store another connection added) reads them again.
template <class Match>
std::optional<StoreRecord> MessageStore::findStore(Match match) {
  std::lock_guard lock(m_mutex);
  // The cached list is searched without a sync. A store's record never changes, so only a miss
  // pays for the sync and read in stores().
  if (m_stores)
    for (const auto& st : *m_stores)
      if (match(st)) return st;
  for (const auto& st : stores())
    if (match(st)) return st;
  return std::nullopt;
}

std::optional<StoreRecord> MessageStore::storeById(std::int64_t id) {
  return findStore([id](const StoreRecord& st) { return st.id == id; });
}

std::optional<StoreRecord> MessageStore::storeByStoreId(const std::string& storeId) {
  // EntryIDs are stored in upper case, so the key is upper-cased to match whatever case the caller
  // used.
  const std::string key = vel::UpperCase(storeId);
  return findStore([&key](const StoreRecord& st) { return st.storeId == key; });
}

std::string MessageStore::storeUid(std::int64_t store) {
  // A store's uid never changes, so it is cached for the life of this object. An unknown store
  // throws MAPI_E_NOT_FOUND.
  if (auto it = m_uids.find(store); it != m_uids.end()) return it->second;
  auto s = m_db->prepare("SELECT uid FROM stores WHERE id=?");
  s->bind(1, store);
  if (!s->step()) throw HostError(MAPI_E_NOT_FOUND, "no such store");
  return m_uids[store] = s->columnText(0);
}

StoreRecord MessageStore::addStore(const std::string& name) {
  StoreRecord rec = insertStore(name);
  // The observer hears of it after insertStore has let the lock go.
  notify([](StoreObserver& o) { o.foldersChanged(); });
  return rec;
}

StoreRecord MessageStore::insertStore(const std::string& name) {
  std::lock_guard lock(m_mutex);
  // The cached list would lack the new store.
  m_stores.reset();
  SqliteTransaction tx(*m_db);
  auto uidBytes = Guid::create().bytes();
  std::string uid =
      vel::BinToHex(std::string_view(reinterpret_cast<const char*>(uidBytes.data()), 16));
  bool first = true;
  {
    auto c = m_db->prepare("SELECT count(*) FROM stores");
    c->step();
    // The first store of a file becomes the default store.
    first = c->columnInt(0) == 0;
  }
  // StoreID: flags, the provider's id, the store's id.
  std::string storeId = "00000000" + m_providerUid + uid;
  auto ins = m_db->prepare("INSERT INTO stores(name, uid, storeid, isdefault) VALUES(?,?,?,?)");
  ins->bind(1, name).bind(2, uid).bind(3, storeId).bind(4, first ? 1 : 0).exec();
  StoreRecord rec{m_db->lastInsertId(), name, storeId, first};
  // The top folder gets parent 0, written as NULL. The default folders are then created under it.
  FolderRecord top = insertFolder(rec.id, 0, name, kTopFolder, 0);
  for (const auto& d : kDefaultFolders) insertFolder(rec.id, top.id, d.name, d.role, d.itemType);
  tx.commit();
  return rec;
}

// ---- folders ---------------------------------------------------------------------------

class MessageStore::FolderChange {
 public:
  explicit FolderChange(MessageStore& store) : m_store(store) {}
  // The folder cache is dropped on every way out of the scope, thrown exceptions included, so a
  // partial change is never served from it.
  ~FolderChange() { m_store.m_folders.reset(); }
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

 private:
  MessageStore& m_store;
};

std::string MessageStore::folderEntryId(std::int64_t store, std::int64_t id) {
  // The layout is flags, the store's uid, a marker that differs between folders and items, and the
  // id in 16 hex digits. For example, id 16 becomes "0000000000000010".
  return "00000000" + storeUid(store) + "0100" + vel::IntToHex(static_cast<std::uint64_t>(id), 16);
}

std::string MessageStore::itemEntryId(std::int64_t store, std::int64_t id) {
  return "00000000" + storeUid(store) + "0700" + vel::IntToHex(static_cast<std::uint64_t>(id), 16);
}

// The caller provides the transaction. insertStore and createFolder do so.
FolderRecord MessageStore::insertFolder(std::int64_t store, std::int64_t parent,
                                        const std::string& name, OlDefaultFolders role,
                                        int itemType) {
  FolderChange change(*this);
  // The id is taken first so that the EntryID can carry it.
  auto ins = m_db->prepare(
      "INSERT INTO folders(store, parent, name, entryid, role, itemtype, showcount)"
      " VALUES(?,?,?,?,?,?,1)");
  ins->bind(1, store);
  if (parent)
    ins->bind(2, parent);
  else
    ins->bindNull(2);
  ins->bind(3, name)
      .bind(4, "pending:" + Guid::create().toString())
      .bind(5, static_cast<std::int64_t>(role))
      .bind(6, itemType)
      .exec();
  FolderRecord f;
  f.id = m_db->lastInsertId();
  f.store = store;
  f.parent = parent;
  f.name = name;
  f.role = role;
  f.itemType = itemType;
  f.entryId = folderEntryId(store, f.id);
  auto upd = m_db->prepare("UPDATE folders SET entryid=? WHERE id=?");
  upd->bind(1, f.entryId).bind(2, f.id).exec();
  return f;
}

void MessageStore::syncWithFile() {
  const std::uint64_t open = m_db->openTransaction();
  // Within one held read transaction the file cannot change, so the check runs once for each
  // transaction.
  if (open != 0 && open == m_syncedIn) return;
  auto v = m_db->prepare("PRAGMA data_version");
  v->step();
  const std::int64_t version = v->columnInt(0);
  // data_version changes when another connection commits. Then every cache may be stale.
  if (version != m_fileVersion) {
    m_index.clear();
    m_folders.reset();
    m_stores.reset();
    m_fileVersion = version;
  }
  // The statement may have begun a held read.
  m_syncedIn = m_db->openTransaction();
}

const std::vector<FolderRecord>& MessageStore::allFolders() {
  syncWithFile();
  if (!m_folders) {
    std::vector<FolderRecord> all;
    // Ordered by id, so folder() can search the list by halves.
    auto s = m_db->prepare(std::string(kFolderColumns) + "ORDER BY id");
    while (s->step()) all.push_back(readFolder(*s));
    m_folders = std::move(all);
  }
  return *m_folders;
}

std::optional<FolderRecord> MessageStore::folder(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  const auto& all = allFolders();
  // The list is sorted by id, so lower_bound finds the folder or the place it would be.
  auto it = std::lower_bound(all.begin(), all.end(), id,
                             [](const FolderRecord& f, std::int64_t v) { return f.id < v; });
  if (it == all.end() || it->id != id) return std::nullopt;
  return *it;
}

std::optional<FolderRecord> MessageStore::folderByEntryId(const std::string& entryId) {
  std::lock_guard lock(m_mutex);
  const std::string key = vel::UpperCase(entryId);
  // Uses the same upper-cased matching as the store lookup.
  for (const auto& f : allFolders())
    if (f.entryId == key) return f;
  return std::nullopt;
}

std::optional<FolderRecord> MessageStore::topFolder(std::int64_t store) {
  std::lock_guard lock(m_mutex);
  for (const auto& f : allFolders())
    if (f.store == store && f.parent == 0) return f;
  return std::nullopt;
}

std::optional<FolderRecord> MessageStore::defaultFolder(std::int64_t store, OlDefaultFolders role) {
  std::lock_guard lock(m_mutex);
  for (const auto& f : allFolders())
    if (f.store == store && f.role == role) return f;
  return std::nullopt;
}

std::vector<FolderRecord> MessageStore::childFolders(std::int64_t parent) {
  std::lock_guard lock(m_mutex);
  std::vector<FolderRecord> out;
  for (const auto& f : allFolders())
    if (f.parent == parent && parent != 0) out.push_back(f);
  return out;
}

FolderRecord MessageStore::createFolder(std::int64_t parent, const std::string& name,
                                        int itemType) {
  FolderRecord f;
  {
    std::lock_guard lock(m_mutex);
    auto p = folder(parent);
    if (!p) throw HostError(MAPI_E_NOT_FOUND, "parent folder is gone");
    if (name.empty()) throw HostError(MAPI_E_INVALID_PARAMETER, "empty folder name");
    // Names clash regardless of case. For example, "work" collides with "Work".
    for (const auto& c : childFolders(parent))
      if (vel::LowerCase(c.name) == vel::LowerCase(name))
        throw HostError(MAPI_E_COLLISION, "a folder named " + name + " exists already");
    SqliteTransaction tx(*m_db);
    // New folders never take a default role.
    f = insertFolder(p->store, parent, name, kNoRole, itemType);
    tx.commit();
  }
  // The notification comes after the lock is released.
  notify([](StoreObserver& o) { o.foldersChanged(); });
  return f;
}

void MessageStore::renameFolder(std::int64_t id, const std::string& name) {
  {
    std::lock_guard lock(m_mutex);
    FolderChange change(*this);
    auto f = folder(id);
    if (!f) throw HostError(MAPI_E_NOT_FOUND, "folder is gone");
    // A top folder has no siblings to check. Its name is not compared.
    if (f->parent)
      for (const auto& c : childFolders(f->parent))
        if (c.id != id && vel::LowerCase(c.name) == vel::LowerCase(name))
          throw HostError(MAPI_E_COLLISION, "a folder named " + name + " exists already");
    auto s = m_db->prepare("UPDATE folders SET name=? WHERE id=?");
    s->bind(1, name).bind(2, id).exec();
  }
  notify([](StoreObserver& o) { o.foldersChanged(); });
}

void MessageStore::setShowCount(std::int64_t id, int showCount) {
  {
    std::lock_guard lock(m_mutex);
    FolderChange change(*this);
    auto s = m_db->prepare("UPDATE folders SET showcount=? WHERE id=?");
    s->bind(1, showCount).bind(2, id).exec();
  }
  notify([](StoreObserver& o) { o.foldersChanged(); });
}

bool MessageStore::isWithin(std::int64_t id, std::int64_t ancestor) {
  std::lock_guard lock(m_mutex);
  // The walk covers the folder itself, so isWithin(x, x) is true. It stops at a top folder, at a
  // folder that is gone, or after 10000 steps.
  for (int depth = 0; id && depth < 10000; ++depth) {
    if (id == ancestor) return true;
    auto f = folder(id);
    if (!f) return false;
    id = f->parent;
  }
  return false;
}

void MessageStore::moveFolder(std::int64_t id, std::int64_t newParent) {
  {
    std::lock_guard lock(m_mutex);
    FolderChange change(*this);
    auto f = folder(id);
    auto p = folder(newParent);
    if (!f || !p) throw HostError(MAPI_E_NOT_FOUND, "folder is gone");
    if (f->role != kNoRole) throw HostError(MAPI_E_NO_ACCESS, "a default folder cannot move");
    // This refuses a move into the folder itself or any of its descendants.
    if (isWithin(newParent, id)) throw HostError(MAPI_E_INVALID_PARAMETER, "folder into itself");
    std::string name = f->name;
    auto siblings = childFolders(newParent);
    // A clashing name gets a number, starting at 2. For example, moving "Work" next to "Work" and
    // "work (2)" gives "Work (3)".
    for (int n = 2;; ++n) {
      bool clash = false;
      for (const auto& c : siblings)
        clash = clash || vel::LowerCase(c.name) == vel::LowerCase(name);
      if (!clash) break;
      name = f->name + " (" + std::to_string(n) + ")";
    }
    auto s = m_db->prepare("UPDATE folders SET parent=?, name=? WHERE id=?");
    s->bind(1, newParent).bind(2, name).bind(3, id).exec();
  }
  notify([](StoreObserver& o) { o.foldersChanged(); });
}

void MessageStore::deleteFolderTree(std::int64_t id) {
  std::vector<std::pair<std::int64_t, std::int64_t>> removed;
  {
    std::lock_guard lock(m_mutex);
    FolderChange change(*this);
    auto f = folder(id);
    // A folder that is already gone is not an error.
    if (!f) return;
    if (f->role != kNoRole) throw HostError(MAPI_E_NO_ACCESS, "a default folder cannot be deleted");
    std::vector<std::int64_t> all{id};
    // All is filled breadth-first while it is read, so every descendant comes after its parent.
    for (std::size_t i = 0; i < all.size(); ++i)
      for (const auto& c : childFolders(all[i])) all.push_back(c.id);
    {
      SqliteTransaction tx(*m_db);
      // Walking backwards deletes children before their parents, which folders.parent refers to.
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // Each item's recipients, attachments and large values go first. Then one statement
        // removes the folder's items.
        for (const auto& item : items(*it)) {
          removed.emplace_back(*it, item.id);
          m_db->prepare("DELETE FROM recipients WHERE item=?")->bind(1, item.id).exec();
          m_db->prepare("DELETE FROM attachments WHERE item=?")->bind(1, item.id).exec();
          m_db->prepare("DELETE FROM largeprops WHERE item=?")->bind(1, item.id).exec();
        }
        m_db->prepare("DELETE FROM items WHERE folder=?")->bind(1, *it).exec();
        m_db->prepare("DELETE FROM folders WHERE id=?")->bind(1, *it).exec();
      }
      tx.commit();
    }
    // Cached indexes of deleted folders would list items that are gone.
    for (std::int64_t f : all) m_index.erase(f);
  }
  // Observers hear of it without the store's lock held.
  for (const auto& r : removed) notify([r](StoreObserver& o) { o.itemRemoved(r.first, r.second); });
  notify([](StoreObserver& o) { o.foldersChanged(); });
}

std::int64_t MessageStore::storeOfFolder(std::int64_t folderId) {
  auto f = folder(folderId);
  if (!f) throw HostError(MAPI_E_NOT_FOUND, "folder is gone");
  return f->store;
}

// ---- items -----------------------------------------------------------------------------

void MessageStore::FolderIndex::compact() {
  if (holes == 0) return;
  // Holes are negated ids. After compacting, positions equal indexes again. SIZE_MAX marks that
  // there is no hole.
  ids.erase(std::remove_if(ids.begin(), ids.end(), [](std::int64_t id) { return id < 0; }),
            ids.end());
  holes = 0;
  firstHole = SIZE_MAX;
}

MessageStore::FolderIndex& MessageStore::folderIndex(std::int64_t folderId) {
  syncWithFile();
  auto it = m_index.find(folderId);
  if (it != m_index.end()) return it->second;
  FolderIndex index;
  auto f = folder(folderId);
  // A folder that is gone gets store 0 and an empty list, and the empty list is cached too.
  index.store = f ? f->store : 0;  // a folder that is gone has no items
  auto s = m_db->prepare("SELECT id FROM items WHERE folder=? ORDER BY id");
  s->bind(1, folderId);
  while (s->step()) index.ids.push_back(s->columnInt(0));
  return m_index.emplace(folderId, std::move(index)).first->second;
}

void MessageStore::indexAdded(std::int64_t folderId, std::int64_t item) {
  auto it = m_index.find(folderId);
  // Only an index already loaded is updated. Others are read fresh when first needed.
  if (it == m_index.end()) return;
  FolderIndex& index = it->second;
  // Ids only grow, so a new item goes last.
  if (!index.ids.empty() && std::abs(index.ids.back()) >= item) {
    m_index.erase(it);
    return;
  }
  index.ids.push_back(item);
}

void MessageStore::indexRemoved(std::int64_t folderId, std::int64_t item) {
  auto it = m_index.find(folderId);
  if (it == m_index.end()) return;
  FolderIndex& index = it->second;
  // A hole keeps its id, negated, so the list stays sorted by the ids' magnitude.
  auto pos = std::lower_bound(index.ids.begin(), index.ids.end(), item,
                              [](std::int64_t a, std::int64_t b) { return std::abs(a) < b; });
  // An id not found, or already a hole, changes nothing. For example, removing 5 from [3, 5, 7]
  // gives [3, -5, 7], with one hole and firstHole 1.
  if (pos == index.ids.end() || *pos != item) return;
  *pos = -item;
  ++index.holes;
  index.firstHole = std::min(index.firstHole, static_cast<std::size_t>(pos - index.ids.begin()));
}

int MessageStore::itemCount(std::int64_t folderId) {
  std::lock_guard lock(m_mutex);
  // The read scope keeps the sync and a possible index load on one state of the file.
  ReadScope reads(*this);
  return static_cast<int>(folderIndex(folderId).count());
}

int MessageStore::unreadCount(std::int64_t folderId) {
  std::lock_guard lock(m_mutex);
  // The named index already covers folder and unread, so counting never touches the items' blobs.
  auto s = m_db->prepare(
      "SELECT count(*) FROM items INDEXED BY items_list WHERE folder=? AND unread<>0");
  s->bind(1, folderId);
  s->step();
  return static_cast<int>(s->columnInt(0));
}

std::optional<ItemRecord> MessageStore::itemAt(std::int64_t folderId, int index0) {
  std::lock_guard lock(m_mutex);
  ReadScope reads(*this);
  if (index0 < 0) return std::nullopt;
  FolderIndex& index = folderIndex(folderId);
  const auto at = static_cast<std::size_t>(index0);
  if (at >= index.count()) return std::nullopt;
  // Below the first hole the positions are still the indexes.
  if (at >= index.firstHole) index.compact();
  const std::int64_t id = index.ids[at];
  return ItemRecord{id, folderId, itemEntryId(index.store, id)};
}

std::vector<ItemRecord> MessageStore::items(std::int64_t folderId) {
  std::lock_guard lock(m_mutex);
  std::vector<ItemRecord> out;
  // Read from the table, not from the cached index.
  auto s = m_db->prepare("SELECT id, folder, entryid FROM items WHERE folder=? ORDER BY id");
  s->bind(1, folderId);
  while (s->step()) out.push_back({s->columnInt(0), s->columnInt(1), s->columnText(2)});
  return out;
}

std::optional<ItemRecord> MessageStore::item(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT id, folder, entryid FROM items WHERE id=?");
  s->bind(1, id);
  if (!s->step()) return std::nullopt;
  return ItemRecord{s->columnInt(0), s->columnInt(1), s->columnText(2)};
}

std::optional<ItemRecord> MessageStore::itemByEntryId(const std::string& entryId) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT id, folder, entryid FROM items WHERE entryid=?");
  s->bind(1, vel::UpperCase(entryId));
  if (!s->step()) return std::nullopt;
  return ItemRecord{s->columnInt(0), s->columnInt(1), s->columnText(2)};
}

std::vector<ItemSummary> MessageStore::summaries(std::int64_t folderId) {
  std::lock_guard lock(m_mutex);
  std::vector<ItemSummary> out;
  // The named index holds every summary column, so the large props blob is never read.
  auto s = m_db->prepare(std::string(kSummaryColumns) +
                         "INDEXED BY items_list WHERE folder=?"
                         " ORDER BY id");
  s->bind(1, folderId);
  while (s->step()) out.push_back(readSummary(*s));
  return out;
}

std::optional<ItemSummary> MessageStore::summary(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare(std::string(kSummaryColumns) + "WHERE id=?");
  s->bind(1, id);
  if (!s->step()) return std::nullopt;
  return readSummary(*s);
}

std::vector<ItemSummary> MessageStore::summaries(std::int64_t folderId,
                                                 const std::vector<std::int64_t>& ids) {
  // For example, 450 ids make three queries of 200, 200 and 50. Ids that are gone, or in another
  // folder, are simply missing from the result. Rows come in the database's order, not the order
  // of ids.
  constexpr std::size_t kChunk = 200;  // ids per query, well below SQLite's parameter limit
  std::vector<ItemSummary> out;
  out.reserve(ids.size());
  std::lock_guard lock(m_mutex);
  for (std::size_t first = 0; first < ids.size(); first += kChunk) {
    const std::size_t n = std::min(kChunk, ids.size() - first);
    std::string sql =
        std::string(kSummaryColumns) + "INDEXED BY items_list WHERE folder=? AND id IN (?";
    for (std::size_t i = 1; i < n; ++i) sql += ",?";
    sql += ")";
    auto s = m_db->prepare(sql);
    s->bind(1, folderId);
    for (std::size_t i = 0; i < n; ++i) s->bind(static_cast<int>(i + 2), ids[first + i]);
    while (s->step()) out.push_back(readSummary(*s));
  }
  return out;
}

std::vector<ItemOrderKey> MessageStore::orderKeys(std::int64_t folderId, ListOrder by) {
  const char* column = "received";
  switch (by) {
    case ListOrder::From:
      column = "sender";
      break;
    case ListOrder::Subject:
      column = "subject";
      break;
    case ListOrder::Received:
      break;
    case ListOrder::Size:
      column = "size";
      break;
  }
  // Sender and subject give text keys. The rest give numbers. There is no ORDER BY, so the caller
  // sorts.
  const bool text = by == ListOrder::From || by == ListOrder::Subject;
  std::lock_guard lock(m_mutex);
  std::vector<ItemOrderKey> out;
  auto s = m_db->prepare(std::string("SELECT id, unread, ") + column +
                         " FROM items INDEXED BY items_list WHERE folder=?");
  s->bind(1, folderId);
  while (s->step()) {
    ItemOrderKey& k = out.emplace_back();
    k.id = s->columnInt(0);
    k.unread = s->columnInt(1) != 0;
    if (text)
      k.text = s->columnText(2);
    else
      k.number = s->columnInt(2);
  }
  return out;
}

ItemContent MessageStore::loadItem(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  // The item row and all its other rows are read in one read transaction.
  ReadScope reads(*this);
  ItemContent c;
  auto s = m_db->prepare("SELECT props, userprops FROM items WHERE id=?");
  s->bind(1, id);
  if (!s->step()) throw HostError(MAPI_E_NOT_FOUND, "item is gone");
  c.props = PropBag::decode(s->columnBlob(0));
  c.userProps = decodeUserProps(s->columnBlob(1));
  // Large values come back whole here, unlike loadInlineProps.
  for (const auto& value : largeValues(id)) c.props.set(loadLargeValue(value));
  c.recipients = loadRecipients(id);
  c.attachments = loadAttachments(id);
  return c;
}

PropBag MessageStore::loadProps(std::int64_t id, std::int64_t& folder) {
  std::lock_guard lock(m_mutex);
  ReadScope reads(*this);
  std::vector<LargeValue> large;
  PropBag props = loadInlineProps(id, folder, large);
  for (const auto& value : large) props.set(loadLargeValue(value));
  return props;
}

PropBag MessageStore::loadInlineProps(std::int64_t id, std::int64_t& folder,
                                      std::vector<LargeValue>& large) {
  std::lock_guard lock(m_mutex);
  ReadScope reads(*this);
  PropBag props;
  {
    auto s = m_db->prepare("SELECT folder, props FROM items WHERE id=?");
    s->bind(1, id);
    if (!s->step()) throw HostError(MAPI_E_NOT_FOUND, "item is gone");
    folder = s->columnInt(0);
    props = PropBag::decode(s->columnBlob(1));
  }
  // Large values are returned as row references (row, tag, scalar and size), not as data.
  large = largeValues(id);
  return props;
}

// The caller holds the lock. Values come ordered by property id.
std::vector<LargeValue> MessageStore::largeValues(std::int64_t item) {
  std::vector<LargeValue> out;
  auto s = m_db->prepare(
      "SELECT id, tag, scalar, length(data) FROM largeprops WHERE item=? ORDER BY propid");
  s->bind(1, item);
  while (s->step())
    out.push_back({s->columnInt(0), static_cast<ULONG>(s->columnInt(1)), s->columnInt(2),
                   static_cast<std::uint64_t>(s->columnInt(3))});
  return out;
}

std::vector<LargeValue> MessageStore::largeValuesOf(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  return largeValues(id);
}

SPropValue MessageStore::loadLargeValue(const LargeValue& value) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT data FROM largeprops WHERE id=?");
  s->bind(1, value.row);
  // A missing row means the value was rewritten under a new row id, or its item is gone.
  if (!s->step()) throw HostError(MAPI_E_OBJECT_DELETED, "the value has been replaced");
  SPropValue v = SPropValue::Binary(value.tag, s->columnBlob(0));
  // The value's scalar part is kept in its own column and is put back here.
  v.l = static_cast<std::int32_t>(value.scalar);
  return v;
}

std::size_t MessageStore::readLargeValue(const LargeValue& value, std::uint64_t offset, char* out,
                                         std::size_t n) {
  std::lock_guard lock(m_mutex);
  // Reads at most n bytes from offset, and returns how many were read.
  auto read = m_db->readBlob("largeprops", "data", value.row, offset, out, n);
  if (!read) throw HostError(MAPI_E_OBJECT_DELETED, "the value has been replaced");
  return *read;
}

void MessageStore::endValueReads() {
  std::lock_guard lock(m_mutex);
  // Ends the blob reads that readLargeValue began.
  m_db->endBlobReads();
}

std::vector<PropBag> MessageStore::loadRecipients(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  std::vector<PropBag> out;
  auto s = m_db->prepare("SELECT props FROM recipients WHERE item=? ORDER BY rownum");
  s->bind(1, id);
  while (s->step()) out.push_back(PropBag::decode(s->columnBlob(0)));
  return out;
}

std::vector<AttachmentRecord> MessageStore::loadAttachments(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  std::vector<AttachmentRecord> out;
  // Only number and properties are read. Data waits for loadAttachment, so hasData stays false.
  auto s = m_db->prepare("SELECT num, props FROM attachments WHERE item=? ORDER BY num");
  s->bind(1, id);
  while (s->step()) {
    AttachmentRecord a;
    a.num = static_cast<ULONG>(s->columnInt(0));
    a.props = PropBag::decode(s->columnBlob(1));
    out.push_back(std::move(a));
  }
  return out;
}

std::optional<AttachmentRecord> MessageStore::loadAttachment(std::int64_t id, ULONG num) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT num, props, data FROM attachments WHERE item=? AND num=?");
  s->bind(1, id).bind(2, num);
  if (!s->step()) return std::nullopt;
  AttachmentRecord a;
  a.num = num;
  a.props = PropBag::decode(s->columnBlob(1));
  // NULL data means the attachment has no data. This is not the same as empty data.
  a.hasData = !s->columnIsNull(2);
  a.data = s->columnBlob(2);
  return a;
}

std::vector<UserPropRecord> MessageStore::loadUserProps(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT userprops FROM items WHERE id=?");
  s->bind(1, id);
  if (!s->step()) throw HostError(MAPI_E_NOT_FOUND, "item is gone");
  return decodeUserProps(s->columnBlob(0));
}

ItemRecord MessageStore::liveItem(std::int64_t id) {
  auto rec = item(id);
  // An item that is gone is reported as deleted, not as not found.
  if (!rec) throw HostError(MAPI_E_OBJECT_DELETED, "item is gone");
  return *rec;
}

// The statement's parameters 1 and 2 must be folder and EntryID, which is how insertItem and
// moveItem both put them.
ItemRecord MessageStore::insertItemRow(SqliteStatement& ins, std::int64_t store,
                                       std::int64_t folderId) {
  // The id is taken first so that the EntryID can carry it.
  ins.bind(1, folderId).bind(2, "pending:" + Guid::create().toString()).exec();
  ItemRecord rec;
  rec.id = m_db->lastInsertId();
  rec.folder = folderId;
  rec.entryId = itemEntryId(store, rec.id);
  m_db->prepare("UPDATE items SET entryid=? WHERE id=?")
      ->bind(1, rec.entryId)
      .bind(2, rec.id)
      .exec();
  return rec;
}

void MessageStore::writeRecipients(std::int64_t itemId, const std::vector<PropBag>& list) {
  auto ins = m_db->prepare("INSERT INTO recipients(item, rownum, props) VALUES(?,?,?)");
  // Rows are numbered from 0 in list order. Callers remove old rows first.
  for (std::size_t i = 0; i < list.size(); ++i)
    ins->bind(1, itemId).bind(2, static_cast<std::int64_t>(i)).bindBlob(3, list[i].encode()).exec();
}

void MessageStore::moveRows(const char* table, const std::vector<std::string>& columns,
                            std::int64_t from, std::int64_t to) {
  const std::string name = table;
  struct Row {
    std::int64_t id = 0;
    std::int64_t size = 0;  // of the blob; negative when it is NULL
  };
  std::vector<Row> rows;
  {
    // length() reads the size of a value, not the value.
    auto s = m_db->prepare("SELECT rowid, ifnull(length(data), -1) FROM " + name + " WHERE item=?");
    s->bind(1, from);
    while (s->step()) rows.push_back({s->columnInt(0), s->columnInt(1)});
  }
  if (rows.empty()) return;
  std::string list, marks;
  for (const auto& c : columns) {
    list += c + ", ";
    marks += "?, ";
  }
  // The page cache is limited for the first row copied.
  std::optional<SqliteCacheLimit> cacheLimit;
  auto give = m_db->prepare("UPDATE " + name + " SET item=? WHERE rowid=?");
  // The final 0 closes the column list after its trailing comma. For example, {num, props} gives
  // "SELECT num, props, 0 FROM attachments WHERE rowid=?".
  auto get = m_db->prepare("SELECT " + list + "0 FROM " + name + " WHERE rowid=?");
  auto ins = m_db->prepare("INSERT INTO " + name + "(" + list + "item, data) VALUES(" + marks +
                           "?, CASE WHEN ? < 0 THEN NULL ELSE zeroblob(?) END)");
  auto del = m_db->prepare("DELETE FROM " + name + " WHERE rowid=?");
  const int n = static_cast<int>(columns.size());
  for (const Row& row : rows) {
    // Small rows, and rows with NULL data, keep their row and only change their item.
    if (row.size <= kMoveInPlaceBytes) {
      give->bind(1, to).bind(2, row.id).exec();
      continue;
    }
    // The limit starts with the first large row and stays until the function returns.
    if (!cacheLimit) cacheLimit.emplace(*m_db, kLargeWriteCacheKib);
    get->bind(1, row.id);
    if (!get->step()) continue;
    for (int i = 0; i < n; ++i) ins->bindColumn(i + 1, *get, i);
    // Parameter n+1 is the new item. n+2 and n+3 both carry the size, which the CASE turns into
    // zeroblob(size) or NULL.
    ins->bind(n + 1, to).bind(n + 2, row.size).bind(n + 3, row.size).exec();
    get->reset();
    // The data is copied into the zero blob in place, and then the old row goes. A large value
    // therefore gets a new row id.
    if (row.size >= 0) m_db->copyBlob(table, "data", row.id, m_db->lastInsertId());
    del->bind(1, row.id).exec();
  }
}

void MessageStore::writeAttachments(std::int64_t itemId,
                                    const std::vector<AttachmentRecord>& list) {
  auto ins =
      m_db->prepare("INSERT OR REPLACE INTO attachments(item, num, props, data) VALUES(?,?,?,?)");
  for (const auto& a : list) {
    ins->bind(1, itemId).bind(2, a.num).bindBlob(3, a.props.encode());
    if (a.hasData)
      ins->bindBlobInPlace(4, a.data);
    else
      ins->bindNull(4);
    ins->exec();
  }
}

namespace {
bool isUnread(const PropBag& props) {
  // An item counts as unread while MSGFLAG_READ is clear.
  return (props.integer(PR_MESSAGE_FLAGS) & MSGFLAG_READ) == 0;
}
}  // namespace

ItemRecord MessageStore::insertItem(std::int64_t folderId, const ItemContent& content) {
  ItemRecord rec;
  {
    std::lock_guard lock(m_mutex);
    // The reads join the change's transaction: one lock of the file for the whole.
    SqliteTransaction tx(*m_db);
    // A folder that is gone throws MAPI_E_NOT_FOUND before anything is written.
    std::int64_t store = storeOfFolder(folderId);
    // announce is 1, so every new item counts as unannounced mail until setAnnounced.
    auto ins = m_db->prepare(
        "INSERT INTO items(folder, entryid, unread, props, userprops, sender, subject, received,"
        " size, announce) VALUES(?,?,?,?,?,?,?,?,?,1)");
    ins->bind(3, isUnread(content.props) ? 1 : 0)
        .bindBlob(4, "")
        .bindBlob(5, encodeUserProps(content.userProps));
    bindListColumns(*ins, 6, listColumns(content.props));
    rec = insertItemRow(*ins, store, folderId);
    m_db->prepare("UPDATE items SET props=? WHERE id=?")
        ->bindBlob(1, writeProps(rec.id, content.props, nullptr, content.texts))
        .bind(2, rec.id)
        .exec();
    writeRecipients(rec.id, content.recipients);
    writeAttachments(rec.id, content.attachments);
    tx.commit();
    // The cached index changes only after the commit, so a failed insert never shows.
    indexAdded(rec.folder, rec.id);
  }
  notify([rec](StoreObserver& o) { o.itemAdded(rec.folder, rec.id); });
  return rec;
}

void MessageStore::updateItem(std::int64_t id, const ItemUpdate& u) {
  std::int64_t folderId = 0;
  {
    std::lock_guard lock(m_mutex);
    SqliteTransaction tx(*m_db);
    // An item that is gone throws MAPI_E_OBJECT_DELETED, and nothing is written.
    folderId = liveItem(id).folder;
    if (u.props) {
      auto upd = m_db->prepare(
          "UPDATE items SET props=?, unread=?, sender=?, subject=?, received=?, size=? WHERE id=?");
      // The unread flag and list columns are recomputed from the same bag as the blob.
      upd->bindBlob(1, writeProps(id, *u.props, u.changedProps))
          .bind(2, isUnread(*u.props) ? 1 : 0);
      bindListColumns(*upd, 3, listColumns(*u.props));
      upd->bind(7, id).exec();
    }
    if (u.userProps)
      m_db->prepare("UPDATE items SET userprops=? WHERE id=?")
          ->bindBlob(1, encodeUserProps(*u.userProps))
          .bind(2, id)
          .exec();
    if (u.recipients) {
      // Recipients are replaced as a whole, never row by row.
      m_db->prepare("DELETE FROM recipients WHERE item=?")->bind(1, id).exec();
      writeRecipients(id, *u.recipients);
    }
    auto del = m_db->prepare("DELETE FROM attachments WHERE item=? AND num=?");
    // Deleted attachments go first. Then written ones replace their rows by number.
    for (ULONG num : u.attachmentsDeleted) del->bind(1, id).bind(2, num).exec();
    writeAttachments(id, u.attachmentsWritten);
    tx.commit();
  }
  notify([folderId, id](StoreObserver& o) { o.itemChanged(folderId, id); });
}

ItemRecord MessageStore::moveItem(std::int64_t id, std::int64_t folderId) {
  ItemRecord rec;
  std::int64_t oldFolder = 0;
  {
    std::lock_guard lock(m_mutex);
    SqliteTransaction tx(*m_db);
    oldFolder = liveItem(id).folder;
    std::int64_t store = storeOfFolder(folderId);
    auto ins = m_db->prepare(
        "INSERT INTO items(folder, entryid, unread, props, userprops, sender, subject, received,"
        " size, announce) SELECT ?, ?, unread, props, userprops, sender, subject, received, size,"
        " announce FROM items WHERE id=?");
    ins->bind(3, id);
    rec = insertItemRow(*ins, store, folderId);
    m_db->prepare("UPDATE recipients SET item=? WHERE item=?")->bind(1, rec.id).bind(2, id).exec();
    // Small rows keep their row ids. Large ones are copied to new rows, and so get new row ids.
    moveRows("attachments", {"num", "props"}, id, rec.id);
    moveRows("largeprops", {"propid", "tag", "scalar"}, id, rec.id);
    m_db->prepare("DELETE FROM items WHERE id=?")->bind(1, id).exec();
    tx.commit();
    // The old folder's index gets a hole, and the new folder's index gets the new id at its end.
    indexRemoved(oldFolder, id);
    indexAdded(rec.folder, rec.id);
  }
  notify(
      [oldFolder, id, rec](StoreObserver& o) { o.itemMoved(oldFolder, id, rec.folder, rec.id); });
  return rec;
}

void MessageStore::deleteItem(std::int64_t id) {
  std::int64_t folderId = 0;
  {
    std::lock_guard lock(m_mutex);
    // An item that is gone throws before the transaction opens.
    folderId = liveItem(id).folder;
    SqliteTransaction tx(*m_db);
    m_db->prepare("DELETE FROM recipients WHERE item=?")->bind(1, id).exec();
    m_db->prepare("DELETE FROM attachments WHERE item=?")->bind(1, id).exec();
    m_db->prepare("DELETE FROM largeprops WHERE item=?")->bind(1, id).exec();
    m_db->prepare("DELETE FROM items WHERE id=?")->bind(1, id).exec();
    tx.commit();
    indexRemoved(folderId, id);
  }
  notify([folderId, id](StoreObserver& o) { o.itemRemoved(folderId, id); });
}

std::vector<ItemRecord> MessageStore::unannouncedItems(const std::vector<std::int64_t>& folders) {
  std::lock_guard lock(m_mutex);
  std::vector<ItemRecord> out;
  auto s = m_db->prepare("SELECT id, folder, entryid FROM items WHERE folder=? AND announce<>0");
  for (std::int64_t f : folders) {
    // One statement is reused for each folder. The reset lets it run again with the next binding.
    s->reset();
    s->bind(1, f);
    while (s->step()) out.push_back({s->columnInt(0), s->columnInt(1), s->columnText(2)});
  }
  // Ids grow with every arrival into a folder.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  // A folder given twice yields its rows twice. Sorting by id and then std::unique drops the
  // repeats.
  out.erase(std::unique(out.begin(), out.end(),
                        [](const auto& a, const auto& b) { return a.id == b.id; }),
            out.end());
  return out;
}

bool MessageStore::isUnannounced(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  auto s = m_db->prepare("SELECT announce FROM items WHERE id=?");
  s->bind(1, id);
  // An item that is gone reads as announced.
  return s->step() && s->columnInt(0) != 0;
}

void MessageStore::setAnnounced(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  m_db->prepare("UPDATE items SET announce=0 WHERE id=?")->bind(1, id).exec();
}

ULONG MessageStore::namedPropertyId(const MAPINAMEID& name, bool create) {
  std::lock_guard lock(m_mutex);
  std::string guid = name.lpguid.toString();
  // ID names store lid with an empty name, and string names store the name with lid 0, so the four
  // columns together identify a name.
  std::int64_t lid = name.ulKind == MNID_ID ? name.lID : 0;
  std::string text = name.ulKind == MNID_STRING ? name.lpwstrName : std::string();
  auto s = m_db->prepare("SELECT id FROM named WHERE guid=? AND kind=? AND lid=? AND name=?");
  s->bind(1, guid).bind(2, name.ulKind).bind(3, lid).bind(4, text);
  // Rows are numbered densely from 1. Row r maps to kFirstNamedId + r - 1, so row 1 gives
  // kFirstNamedId.
  if (s->step()) return static_cast<ULONG>(kFirstNamedId + s->columnInt(0) - 1);
  // A name not yet registered gives 0 when create is false.
  if (!create) return 0;
  auto c = m_db->prepare("SELECT count(*) FROM named");
  c->step();
  // The new id would be kFirstNamedId + count, and it may not pass kLastNamedId.
  if (kFirstNamedId + c->columnInt(0) > kLastNamedId)
    throw HostError(MAPI_E_NOT_ENOUGH_MEMORY, "named property space exhausted");
  auto ins = m_db->prepare("INSERT INTO named(id, guid, kind, lid, name) VALUES(?,?,?,?,?)");
  // The new row number is count + 1. This keeps the numbering dense, because rows are never
  // deleted here.
  ins->bind(1, c->columnInt(0) + 1)
      .bind(2, guid)
      .bind(3, name.ulKind)
      .bind(4, lid)
      .bind(5, text)
      .exec();
  return static_cast<ULONG>(kFirstNamedId + c->columnInt(0));
}

}  // namespace mailhost
