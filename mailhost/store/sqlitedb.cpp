/*
 * Wraps one SQLite connection for the message store. SqliteDb opens and tunes the file, caches
 * prepared statements and lends them out through StatementLease, and reads, writes and copies
 * blobs in place. Before each step, SqliteStatement::step updates the connection's shared state:
 * it closes the open read blob, starts the held read transaction before a reading statement while
 * holds are taken, and ends it before a writing one. SqliteTransaction runs BEGIN IMMEDIATE or a
 * savepoint through the kept control statements, and fail turns the connection's last error into a
 * HostError.
 */
#include "mailhost/store/sqlitedb.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "mailhost/api/hosterror.h"
#include "mailhost/store/walcheckpointer.h"

namespace mailhost {

namespace {
// Set by SimulateFullDisk from any thread and read by step, so it is atomic rather than guarded by
// the host lock.
std::atomic<bool> g_fullDisk{false};

// Deleter for a blob handle: when a check in writeBlob or copyBlob throws, the handle is still
// closed.
struct BlobClose {
  void operator()(sqlite3_blob* b) const { sqlite3_blob_close(b); }
};
using Blob = std::unique_ptr<sqlite3_blob, BlobClose>;
}  // namespace

void SimulateFullDisk(bool Full) {
  g_fullDisk = Full;
}

SqliteDb::SqliteDb(const std::string& path, bool create) : m_path(path) {
  // NOMUTEX leaves locking to the owner. Without create, opening a missing file fails here.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 may return a handle even when it fails, and that handle has the detailed
    // message. Without a handle only the generic text for the code remains. The handle is closed
    // either way.
    std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    sqlite3_close(m_db);
    m_db = nullptr;
    throw HostError(MAPI_E_CORRUPT_DATA, "cannot open message store " + path + ": " + msg);
  }
  // Waits up to 10000 ms for another connection's lock before a statement gives up busy.
  sqlite3_busy_timeout(m_db, 10000);
  try {
    // Reading the schema fails for a file that is not a database; nothing is written before.
    {
      SqliteStatement probe(*this, "SELECT count(*) FROM sqlite_master");
      probe.step();
    }
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // A page cache of a fixed size and no map of the file: what the store keeps in memory
    // stays the same however large it grows (a map keeps every page it touched resident).
    exec("PRAGMA cache_size=-8192");
    exec("PRAGMA mmap_size=0");
    exec("PRAGMA foreign_keys=ON");
  } catch (const HostError& e) {
    sqlite3_close(m_db);
    m_db = nullptr;
    throw HostError(MAPI_E_CORRUPT_DATA,
                    "message store " + path + " is damaged or not a store: " + e.what());
  }
  try {
    // Made last, on a fully set-up connection.
    m_checkpointer = std::make_unique<WalCheckpointer>(m_db, m_path);
  } catch (...) {
    // No thread to be had: the connection is closed and the caller told.
    sqlite3_close(m_db);
    // No destructor runs for an object whose constructor threw, so the close above is the only
    // one.
    throw;
  }
}

SqliteDb::~SqliteDb() {
  // Closes the read blob and drops every hold, so endHeldRead commits the held read whatever the
  // count was. An exception there is printed, since a destructor must not throw.
  endBlobReads();
  m_readHolds = 0;
  try {
    endHeldRead();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: %s\n", e.what());
  }
  // Before the close, so that the last connection to close still checkpoints the whole log
  // and removes it.
  m_checkpointer.reset();
  // sqlite3_close leaves the connection open while any statement is unfinalized, so both caches go
  // first.
  m_cache.clear();
  for (const auto& [sql, stmt] : m_control) sqlite3_finalize(stmt);
  sqlite3_close(m_db);
}

void SqliteDb::waitForCheckpoints() {
  m_checkpointer->waitIdle();
}

// The first call for a given SQL text prepares and caches it, and later calls lend the cached
// statement. While it is still lent (a caller stepping it asks for the same SQL again), a fresh
// statement is prepared for this lease alone. That keeps the outer caller's row intact, and the
// fresh statement is finalized when its lease ends.
StatementLease SqliteDb::prepare(const std::string& sql) {
  auto it = m_cache.find(sql);
  if (it == m_cache.end())
    it = m_cache.emplace(sql, Cached{std::make_unique<SqliteStatement>(*this, sql), false}).first;
  if (it->second.inUse) return StatementLease(std::make_unique<SqliteStatement>(*this, sql));
  return StatementLease(*it->second.stmt, &it->second.inUse);
}

// The flag lives in an m_cache node, whose address stays fixed as the map grows.
StatementLease::StatementLease(SqliteStatement& shared, bool* inUse)
    : m_stmt(&shared), m_inUse(inUse) {
  *m_inUse = true;
}

StatementLease::StatementLease(std::unique_ptr<SqliteStatement> own)
    : m_own(std::move(own)), m_stmt(m_own.get()) {}

// Both kinds of lease reset and clear bindings, so the next borrower starts unbound at the first
// row. Only a shared lease frees its cache entry.
StatementLease::~StatementLease() {
  m_stmt->reset();
  if (m_inUse) *m_inUse = false;
}

void SqliteDb::exec(std::string_view sql) {
  // An open read blob holds a read transaction, so it is closed before any SQL runs.
  endBlobReads();
  char* err = nullptr;
  std::string text(sql);
  if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // sqlite3_exec allocates the message; it is freed once copied.
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw HostError(MAPI_E_CALL_FAILED, "store: " + msg);
  }
}

std::int64_t SqliteDb::lastInsertId() const {
  return sqlite3_last_insert_rowid(m_db);
}
std::optional<std::size_t> SqliteDb::readBlob(const char* table, const char* column,
                                              std::int64_t row, std::uint64_t offset, char* out,
                                              std::size_t n) {
  ReadBlob& open = m_readBlob;
  // The open blob is reused only when table, column and row all match the last call. Otherwise it
  // is closed and the new one is opened read-only.
  if (!open.blob || open.row != row || open.table != table || open.column != column) {
    endBlobReads();
    sqlite3_blob* blob = nullptr;
    const int rc = sqlite3_blob_open(m_db, "main", table, column, row, 0, &blob);
    if (rc != SQLITE_OK) {
      sqlite3_blob_close(blob);
      if (rc == SQLITE_ERROR) return std::nullopt;  // no such row
      fail("read value");
    }
    open = {blob, table, column, row};
  }
  const auto size = static_cast<std::uint64_t>(sqlite3_blob_bytes(open.blob));
  // Clamps to the blob's end. For a 100-byte blob, offset 90 and n 50 give count 10, and an offset
  // of 100 or more gives 0 with no read.
  const std::size_t count =
      offset < size ? static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset)) : 0;
  m_blobBytesRead += static_cast<std::int64_t>(count);
  const int read =
      count ? sqlite3_blob_read(open.blob, out, static_cast<int>(count), static_cast<int>(offset))
            : SQLITE_OK;
  if (read != SQLITE_OK) {
    endBlobReads();
    // The row was changed or removed since the blob was opened.
    if (read == SQLITE_ABORT) return std::nullopt;
    fail("read value");
  }
  return count;
}

void SqliteDb::endBlobReads() {
  if (!m_readBlob.blob) return;
  sqlite3_blob_close(m_readBlob.blob);
  m_readBlob = {};
}

void SqliteDb::writeBlob(const char* table, const char* column, std::int64_t row,
                         std::string_view bytes) {
  // A 2.5 MiB value goes as pieces of 1 MiB, 1 MiB and 0.5 MiB. Empty bytes produce no piece,
  // which succeeds only for an empty blob.
  constexpr std::size_t kPiece = 1 << 20;
  writeBlob(table, column, row, [bytes](const BlobSink& put) {
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) put(bytes.substr(at, kPiece));
  });
}

void SqliteDb::writeBlob(const char* table, const char* column, std::int64_t row,
                         const std::function<void(const BlobSink&)>& produce) {
  endBlobReads();
  sqlite3_blob* opened = nullptr;
  // Opened writable. An incremental write cannot change the value's size, so the row must already
  // hold one of the final length.
  const int rc = sqlite3_blob_open(m_db, "main", table, column, row, 1, &opened);
  // Wrapped before the check, so the handle is closed on every path out, thrown or not.
  const Blob blob(opened);
  if (rc != SQLITE_OK) fail("write value");
  const auto size = static_cast<std::uint64_t>(sqlite3_blob_bytes(blob.get()));
  std::uint64_t at = 0;
  produce([&](std::string_view piece) {
    // Rejects a piece that would run past the end before SQLite sees it. With size 4100 and at 10,
    // a 4096-byte piece fails. size - at cannot wrap, since at never passes size.
    if (piece.size() > size - at ||
        sqlite3_blob_write(blob.get(), piece.data(), static_cast<int>(piece.size()),
                           static_cast<int>(at)) != SQLITE_OK)
      fail("write value");
    at += piece.size();
  });
  if (at != size) fail("write value");
}

void SqliteDb::copyBlob(const char* table, const char* column, std::int64_t from, std::int64_t to) {
  endBlobReads();
  struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // The value passes through a temporary file: each write into the table would have SQLite
  // walk a value open for reading from its start again at the next read.
  const std::unique_ptr<std::FILE, FileClose> file(std::tmpfile());
  if (!file) fail("copy value");
  constexpr int kPiece = 1 << 20;
  std::string piece;
  {
    sqlite3_blob* opened = nullptr;
    const int rc = sqlite3_blob_open(m_db, "main", table, column, from, 0, &opened);
    // The source handle closes at the end of this block, before writeBlob opens the target.
    const Blob source(opened);
    if (rc != SQLITE_OK) fail("copy value");
    const int size = sqlite3_blob_bytes(source.get());
    for (int at = 0; at < size; at += kPiece) {
      // The last piece is the remainder: a 2.5 MiB value reads 1 MiB, 1 MiB, then 0.5 MiB.
      piece.resize(static_cast<std::size_t>(std::min(kPiece, size - at)));
      if (sqlite3_blob_read(source.get(), piece.data(), static_cast<int>(piece.size()), at) !=
              SQLITE_OK ||
          std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size())
        fail("copy value");
    }
  }
  // Pushes buffered writes out and rewinds, so the reads start at the copy's first byte.
  if (std::fflush(file.get()) != 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) fail("copy value");
  writeBlob(table, column, to, [&](const BlobSink& put) {
    piece.resize(kPiece);
    // fread returns 0 both at end of file and on error; ferror below tells the two apart.
    while (const std::size_t n = std::fread(piece.data(), 1, piece.size(), file.get()))
      put(std::string_view(piece).substr(0, n));
    if (std::ferror(file.get())) fail("copy value");
  });
}

// Only counts; the transaction starts at the next reading step.
void SqliteDb::holdReads() {
  ++m_readHolds;
}

void SqliteDb::releaseReads() {
  // A release with no hold is ignored. Only the one that brings the count to zero commits.
  if (m_readHolds > 0 && --m_readHolds == 0) endHeldRead();
}

void SqliteDb::beginHeldRead() {
  // Skipped when no hold is taken, when the read is already held, or when a transaction is open,
  // so a held read never starts inside a SqliteTransaction.
  if (m_readHolds == 0 || m_heldRead || !sqlite3_get_autocommit(m_db)) return;
  control("BEGIN");
  m_heldRead = true;
  // Counted like a SqliteTransaction, so openTransaction gives this read a number of its own.
  ++m_transactions;
}

std::uint64_t SqliteDb::openTransaction() const {
  return sqlite3_get_autocommit(m_db) ? 0 : m_transactions;
}

void SqliteDb::endHeldRead() {
  if (!m_heldRead) return;
  // Cleared before COMMIT, so a COMMIT that throws leaves nothing marked held.
  m_heldRead = false;
  // A failed statement may have ended the transaction already.
  if (!sqlite3_get_autocommit(m_db)) control("COMMIT");
}

void SqliteDb::control(const std::string& sql) {
  endBlobReads();
  // operator[] inserts a null entry for new text. A failed prepare leaves it null, so the next
  // call prepares again.
  sqlite3_stmt*& stmt = m_control[sql];
  if (!stmt && sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    stmt = nullptr;
    fail("prepare " + sql);
  }
  const int rc = sqlite3_step(stmt);
  // Taken before sqlite3_reset, which may replace the connection's error text.
  const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(m_db);
  // Reset on success and failure alike, so the kept statement holds nothing between calls.
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) throw HostError(MAPI_E_CALL_FAILED, "store: " + error);
}

SqliteCacheLimit::SqliteCacheLimit(SqliteDb& db, int kib) : m_db(db) {
  // Keeps the setting as read, pages or negative KiB, and the destructor writes it back unchanged.
  auto size = m_db.prepare("PRAGMA cache_size");
  size->step();
  m_before = size->columnInt(0);
  // Widened before negating: kib 4096 gives cache_size=-4096.
  m_db.exec("PRAGMA cache_size=" + std::to_string(-std::int64_t{kib}));
}

SqliteCacheLimit::~SqliteCacheLimit() {
  try {
    m_db.exec("PRAGMA cache_size=" + std::to_string(m_before));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mailhost: %s\n", e.what());
  }
}

std::int64_t SqliteDb::pagesWritten() const {
  int current = 0, highwater = 0;
  // Pages this connection wrote since it opened. The reset flag 0 keeps counting, and highwater
  // goes unused.
  sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highwater, 0);
  return current;
}

int SqliteDb::changes() const {
  return sqlite3_changes(m_db);
}

void SqliteDb::fail(const std::string& what) const {
  int code = sqlite3_errcode(m_db);
  // Only these two codes map to corrupt data; busy, full disk and every other code give
  // MAPI_E_CALL_FAILED.
  HRESULT hr =
      (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) ? MAPI_E_CORRUPT_DATA : MAPI_E_CALL_FAILED;
  throw HostError(hr, "store: " + what + ": " + sqlite3_errmsg(m_db));
}

SqliteStatement::SqliteStatement(SqliteDb& db, std::string_view sql) : m_db(db) {
  // Passed with its length, so the string_view need not end in a zero byte.
  if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
      SQLITE_OK)
    db.fail("prepare " + std::string(sql));
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(m_stmt);
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text now, so the view may end right after the call.
  sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::string_view bytes) {
  sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::bindBlobInPlace(int index, std::string_view bytes) {
  sqlite3_bind_blob64(m_stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC);
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
  sqlite3_bind_null(m_stmt, index);
  return *this;
}

SqliteStatement& SqliteStatement::bindColumn(int index, const SqliteStatement& row, int column) {
  // Takes the value from the other statement's current row, so that statement must be on a row
  // when this runs.
  sqlite3_bind_value(m_stmt, index, sqlite3_column_value(row.m_stmt, column));
  return *this;
}

bool SqliteStatement::step() {
  m_db.endBlobReads();
  const bool reads = sqlite3_stmt_readonly(m_stmt) != 0;
  // Only writing statements fail, and before they run, so reads keep working under the hook.
  if (g_fullDisk && !reads)
    throw HostError(MAPI_E_CALL_FAILED, std::string("store: step: ") + sqlite3_errstr(SQLITE_FULL));
  // A write ends the held read so that its own transaction can follow. A read begins the held read
  // only on its first step, not midway through its rows.
  if (!reads)
    m_db.endHeldRead();
  else if (!sqlite3_stmt_busy(m_stmt))
    m_db.beginHeldRead();
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  m_db.fail("step");
}

void SqliteStatement::exec() {
  while (step()) {
  }
  // Reached only when the rows are done, since step throws on failure.
  reset();
}

void SqliteStatement::reset() {
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
}

std::int64_t SqliteStatement::columnInt(int index) const {
  return sqlite3_column_int64(m_stmt, index);
}

std::string SqliteStatement::columnText(int index) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
  // A NULL column gives an empty string. The length comes from column_bytes, so embedded zero
  // bytes are kept.
  return p ? std::string(p, sqlite3_column_bytes(m_stmt, index)) : std::string();
}

std::string SqliteStatement::columnBlob(int index) const {
  auto p = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
  const int n = sqlite3_column_bytes(m_stmt, index);
  // Adds to the total behind blobBytesRead; a NULL column adds 0.
  m_db.m_blobBytesRead += n;
  return p ? std::string(p, n) : std::string();
}

bool SqliteStatement::columnIsNull(int index) const {
  return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

bool SqliteTransaction::joinsOpen(SqliteDb& db) {
  db.endHeldRead();
  // Autocommit off after the held read has ended means another transaction is open, so this one
  // becomes a savepoint of it.
  return sqlite3_get_autocommit(db.handle()) == 0;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db), m_nested(joinsOpen(db)) {
  // IMMEDIATE takes the write lock at once, so a busy file fails here rather than at the first
  // write. Nested transactions all use the name part, and SQLite acts on the innermost savepoint
  // of that name.
  m_db.control(m_nested ? "SAVEPOINT part" : "BEGIN IMMEDIATE");
  if (!m_nested) ++m_db.m_transactions;
}

SqliteTransaction::~SqliteTransaction() {
  if (!m_done) {
    try {
      // ROLLBACK TO undoes the savepoint's changes but keeps the savepoint open, and RELEASE then
      // removes it.
      m_db.exec(m_nested ? "ROLLBACK TO part; RELEASE part" : "ROLLBACK");
    } catch (...) {
      // The connection rolls back by itself when the commit failed midway; say so all the same.
      std::fprintf(stderr, "mailhost: rollback of %s failed\n", m_db.path().c_str());
    }
  }
}

void SqliteTransaction::commit() {
  // A nested commit only releases the savepoint, and its changes last only if the outer
  // transaction commits. m_done is set after control, so a failed COMMIT still rolls back in the
  // destructor.
  m_db.control(m_nested ? "RELEASE part" : "COMMIT");
  m_done = true;
}

}  // namespace mailhost
