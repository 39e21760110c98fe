// Thin RAII layer over SQLite: a connection, prepared statements and transactions.
// Not thread-safe by itself; the owner serialises use. The connection's log checkpoints run
// on a thread of its own (see WalCheckpointer).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;

namespace mailhost {

class SqliteDb;
class WalCheckpointer;

class SqliteStatement {
 public:
  SqliteStatement(SqliteDb& db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  SqliteStatement& bind(int index, std::int64_t value);
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bindBlob(int index, std::string_view bytes);
  // Binds the bytes without a copy: they must stay as they are until the statement ran.
  SqliteStatement& bindBlobInPlace(int index, std::string_view bytes);
  SqliteStatement& bindNull(int index);
  // Binds column `column` of the current row of `row` as it is, type and all.
  SqliteStatement& bindColumn(int index, const SqliteStatement& row, int column);
  // True while a row is available; throws HostError on failure.
  bool step();
  // Runs to completion.
  void exec();
  void reset();

  std::int64_t columnInt(int index) const;
  std::string columnText(int index) const;
  std::string columnBlob(int index) const;
  bool columnIsNull(int index) const;

 private:
  SqliteDb& m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

// A cached statement on loan: reset when the lease ends. A statement already on loan (a
// nested use of the same SQL) is lent as a fresh one.
class StatementLease {
 public:
  StatementLease(SqliteStatement& shared, bool* inUse);
  explicit StatementLease(std::unique_ptr<SqliteStatement> own);
  ~StatementLease();
  StatementLease(const StatementLease&) = delete;
  StatementLease& operator=(const StatementLease&) = delete;
  SqliteStatement* operator->() { return m_stmt; }
  SqliteStatement& operator*() { return *m_stmt; }

 private:
  std::unique_ptr<SqliteStatement> m_own;
  SqliteStatement* m_stmt;
  bool* m_inUse = nullptr;
};

class SqliteDb {
  friend class SqliteStatement;  // counts the blob bytes it hands out

 public:
  // Opens (creating when `create`) the file; throws HostError with a clear text when the file
  // is not a database. WAL journal, busy timeout so a second process can share the file;
  // commits leave the log's checkpoints to a WalCheckpointer.
  SqliteDb(const std::string& path, bool create);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(std::string_view sql);
  // A prepared statement kept for reuse.
  StatementLease prepare(const std::string& sql);
  std::int64_t lastInsertId() const;
  // Up to `n` bytes from `offset` of the blob in `column` of row `row` of `table`, read in
  // place; nullopt when that row is gone. The blob stays open for the next read of the same
  // row, so that SQLite finds its offset without walking the value from the start: until
  // endBlobReads or anything else the connection does (an open blob holds a read transaction).
  std::optional<std::size_t> readBlob(const char* table, const char* column, std::int64_t row,
                                      std::uint64_t offset, char* out, std::size_t n);
  // Writes bytes over the blob in `column` of row `row` of `table` (made as a zeroblob of their
  // size), piece by piece.
  void writeBlob(const char* table, const char* column, std::int64_t row, std::string_view bytes);
  // The same for bytes made piece by piece: `produce` hands each piece to the sink it is given,
  // and the pieces are written one after another. Fails unless they fill the blob exactly.
  using BlobSink = std::function<void(std::string_view)>;
  void writeBlob(const char* table, const char* column, std::int64_t row,
                 const std::function<void(const BlobSink&)>& produce);
  // Copies the blob in `column` of row `from` over that of row `to` (a zeroblob of its size),
  // piece by piece.
  void copyBlob(const char* table, const char* column, std::int64_t from, std::int64_t to);
  void endBlobReads();
  int changes() const;
  // Held reads: while holds are taken, the statements that read share one read transaction,
  // begun at the first of them and ended before a statement that writes (whose own
  // transaction follows) and when the last hold is given back.
  void holdReads();
  void releaseReads();
  // The transaction open on this connection, as a number no other transaction of it had;
  // 0 when none is open (each statement is then a transaction of its own).
  std::uint64_t openTransaction() const;
  // Bytes of blobs this connection handed out and pages of the file it wrote so far (for
  // measurements).
  std::int64_t blobBytesRead() const { return m_blobBytesRead; }
  std::int64_t pagesWritten() const;
  // Blocks until no checkpoint of the log is asked for or under way (for tests).
  void waitForCheckpoints();
  sqlite3* handle() const { return m_db; }
  const std::string& path() const { return m_path; }
  [[noreturn]] void fail(const std::string& what) const;

 private:
  sqlite3* m_db = nullptr;
  const std::string m_path;
  std::int64_t m_blobBytesRead = 0;
  struct Cached {
    std::unique_ptr<SqliteStatement> stmt;
    bool inUse = false;
  };
  // The held read transaction (see holdReads): begun before a reading statement, ended before
  // a writing one.
  void beginHeldRead();
  void endHeldRead();
  // Runs a transaction statement (BEGIN, COMMIT, ...), prepared once and kept.
  void control(const std::string& sql);
  friend class SqliteTransaction;  // ends a held read before it begins

  // The blob open for reading (see readBlob).
  struct ReadBlob {
    sqlite3_blob* blob = nullptr;
    std::string table;
    std::string column;
    std::int64_t row = 0;
  };
  ReadBlob m_readBlob;

  int m_readHolds = 0;
  bool m_heldRead = false;
  // Transactions begun (held reads and SqliteTransactions).
  std::uint64_t m_transactions = 0;
  std::map<std::string, Cached> m_cache;            // finalized before the connection closes
  std::map<std::string, sqlite3_stmt*> m_control;   // the same
  std::unique_ptr<WalCheckpointer> m_checkpointer;  // stopped before the connection closes
};

// Fault hook for tests: while on, every statement that writes fails the way SQLite fails
// on a full disk (the transaction around it rolls back). Any thread.
void SimulateFullDisk(bool Full);

// While it lives, the connection's page cache holds at most `kib` KiB, so that a large write
// goes to the log rather than staying in memory; the size before comes back after.
class SqliteCacheLimit {
 public:
  SqliteCacheLimit(SqliteDb& db, int kib);
  ~SqliteCacheLimit();
  SqliteCacheLimit(const SqliteCacheLimit&) = delete;
  SqliteCacheLimit& operator=(const SqliteCacheLimit&) = delete;

 private:
  SqliteDb& m_db;
  std::int64_t m_before = 0;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless committed. Inside an open transaction it is
// a savepoint of it: its rollback undoes only its own changes.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void commit();

 private:
  // Whether a transaction is open already (a held read is ended first: a write needs its own).
  static bool joinsOpen(SqliteDb& db);

  SqliteDb& m_db;
  const bool m_nested;
  bool m_done = false;
};

}  // namespace mailhost
