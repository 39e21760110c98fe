#include "mailhost/store/walcheckpointer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/testutil.h"
#include "mailhost/store/sqlitedb.h"

using namespace mailhost;

namespace {

// Rows of about one page each.
constexpr int kRowBytes = 4000;
constexpr std::uintmax_t kPageBytes = 4096 + 24;  // a page in the log, with its frame header

std::string rowOf(int round) {
  return std::string(kRowBytes, static_cast<char>('A' + round % 26));
}

void run(sqlite3* db, const char* sql) {
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

// `rows` rows of `round` in transactions of `perCommit` rows.
void addRows(sqlite3* db, int round, int rows, int perCommit) {
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t(round, b) VALUES(?, ?)", -1, &raw, nullptr),
            SQLITE_OK);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> ins(raw, sqlite3_finalize);
  const std::string row = rowOf(round);
  for (int done = 0; done < rows;) {
    run(db, "BEGIN IMMEDIATE");
    for (int i = 0; i < perCommit && done < rows; ++i, ++done) {
      sqlite3_bind_int(ins.get(), 1, round);
      sqlite3_bind_blob(ins.get(), 2, row.data(), kRowBytes, SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(ins.get()), SQLITE_DONE) << sqlite3_errmsg(db);
      sqlite3_reset(ins.get());
    }
    run(db, "COMMIT");
  }
}

// Every round 0 .. rounds-1 has `rows` rows, each as written.
void expectRounds(SqliteDb& db, int rounds, int rows) {
  auto s = db.prepare("SELECT count(*), min(b), max(b) FROM t WHERE round=?");
  for (int round = 0; round < rounds; ++round) {
    s->bind(1, round);
    ASSERT_TRUE(s->step());
    EXPECT_EQ(s->columnInt(0), rows) << "round " << round;
    EXPECT_EQ(s->columnBlob(1), rowOf(round)) << "round " << round;
    EXPECT_EQ(s->columnBlob(2), rowOf(round)) << "round " << round;
    s->reset();
  }
}

std::uintmax_t walBytes(const std::string& file) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(file + "-wal", ec);
  return ec ? 0 : n;
}

bool walExists(const std::string& file) {
  return std::filesystem::exists(file + "-wal");
}

// A connection of its own in WAL mode, without a checkpointer.
class PlainDb {
 public:
  explicit PlainDb(const std::string& file) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    m_db.reset(raw);
    run(raw, "PRAGMA journal_mode=WAL");
    run(raw, "CREATE TABLE IF NOT EXISTS t(round INTEGER, b BLOB)");
  }
  sqlite3* get() const { return m_db.get(); }

 private:
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> m_db{nullptr, sqlite3_close};
};

}  // namespace

// Without checkpoints the log holds every round written, and so it does when the pages
// committed after the last request stay in it (the log cannot begin again); with them it stays
// about one round long, and every row is in the file once the store is closed.
TEST(WalCheckpointer, TheLogStaysBoundedAndKeepsEveryRow) {
  vel::test::TempDir dir;
  const std::string file = dir.file("store.db");
  constexpr int kRounds = 6;
  // Pages per round: past the point a checkpoint is asked for, and a part short of the next.
  constexpr int kRows = 1500;
  constexpr int kPerCommit = 100;
  // About one round: within a round the thread may not catch up, and between rounds the log
  // is copied whole and begins again (with room to spare for a loaded machine).
  const WalCheckpointer::Limits limits;
  const std::uintmax_t bound = (limits.requestPages + kPerCommit + kRows + 100) * kPageBytes;
  {
    SqliteDb db(file, true);
    db.exec("CREATE TABLE t(round INTEGER, b BLOB)");
    std::uintmax_t longest = 0;
    for (int round = 0; round < kRounds; ++round) {
      addRows(db.handle(), round, kRows, kPerCommit);
      db.waitForCheckpoints();
      longest = std::max(longest, walBytes(file));
    }
    EXPECT_LE(longest, bound) << "the log grows with every round";
    EXPECT_GT(longest, 0u);
  }
  EXPECT_FALSE(walExists(file)) << "the last close checkpoints and removes the log";
  SqliteDb db(file, false);
  expectRounds(db, kRounds, kRows);
}

TEST(WalCheckpointer, ClosingWithACheckpointAskedForIsClean) {
  vel::test::TempDir dir;
  const std::string file = dir.file("store.db");
  constexpr int kCloses = 4;
  constexpr int kRows = 1500;
  testing::internal::CaptureStderr();
  for (int round = 0; round < kCloses; ++round) {
    SqliteDb db(file, true);
    db.exec("CREATE TABLE IF NOT EXISTS t(round INTEGER, b BLOB)");
    // One commit past the request point, then the close at once.
    addRows(db.handle(), round, kRows, kRows);
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
  EXPECT_FALSE(walExists(file));
  SqliteDb db(file, false);
  expectRounds(db, kCloses, kRows);
}

TEST(WalCheckpointer, AFailedCheckpointIsLoggedAndTriedAtTheNextRequest) {
  vel::test::TempDir dir;
  PlainDb db(dir.file("store.db"));
  // The thread's own connection cannot be had: the file it names is not there.
  const std::string missing = dir.file("gone/store.db");
  WalCheckpointer checkpointer(db.get(), missing, {.requestPages = 10, .inlinePages = INT_MAX});
  testing::internal::CaptureStderr();
  addRows(db.get(), 0, 20, 20);
  checkpointer.waitIdle();
  addRows(db.get(), 1, 20, 20);
  checkpointer.waitIdle();
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string line = "mailhost: checkpoint of " + missing + " failed: cannot open: ";
  std::size_t count = 0;
  for (auto at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << errors;
}

// When the thread does not run, the commit that finds the log too long checkpoints it itself.
TEST(WalCheckpointer, ACommitCheckpointsItselfWhenTheLogRunsAway) {
  vel::test::TempDir dir;
  const std::string file = dir.file("store.db");
  PlainDb db(file);
  constexpr int kInline = 100;
  constexpr int kRows = 150;
  constexpr int kRounds = 10;
  WalCheckpointer checkpointer(db.get(), file, {.requestPages = INT_MAX, .inlinePages = kInline});
  std::uintmax_t longest = 0;
  for (int round = 0; round < kRounds; ++round) {
    addRows(db.get(), round, kRows, kRows);
    longest = std::max(longest, walBytes(file));
  }
  EXPECT_LE(longest, (kInline + kRows + 50) * kPageBytes) << "the log grows with every round";
}
