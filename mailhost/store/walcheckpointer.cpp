#include "mailhost/store/walcheckpointer.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

namespace mailhost {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// Commits this long apart count as a pause.
constexpr std::chrono::milliseconds kPause{50};

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// A connection of its own to the file; empty, with `error` set, when it cannot be had.
Connection openConnection(const std::string& path, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    error = std::string("cannot open: ") + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return {};
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // A fresh connection knows of the log only once it has read the file: until then a
  // checkpoint does nothing.
  if (sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    error = std::string("cannot read: ") + sqlite3_errmsg(raw);
    return {};
  }
  return db;
}

// How a passive checkpoint of the main database went.
struct Checkpoint {
  bool failed = false;  // `error` says why
  // Another connection is checkpointing the same log right now: it does the work, and the
  // next request tries again.
  bool busy = false;
  int logPages = 0;
  int copiedPages = 0;  // of the log's pages, those now in the database
  std::string error;
};

Checkpoint checkpoint(sqlite3* db, const char* dbName) {
  Checkpoint c;
  const int rc =
      sqlite3_wal_checkpoint_v2(db, dbName, SQLITE_CHECKPOINT_PASSIVE, &c.logPages, &c.copiedPages);
  c.busy = (rc & 0xff) == SQLITE_BUSY;
  c.failed = rc != SQLITE_OK && !c.busy;
  if (c.failed) c.error = sqlite3_errmsg(db);
  return c;
}

}  // namespace

WalCheckpointer::WalCheckpointer(sqlite3* db, std::string path, Limits limits)
    : m_db(db), m_path(std::move(path)), m_limits(limits), m_thread([this] { run(); }) {
  // Hooked only once the thread runs: a failure to start it leaves the connection as it was.
  sqlite3_wal_autocheckpoint(m_db, 0);
  sqlite3_wal_hook(m_db, &WalCheckpointer::onCommit, this);
}

WalCheckpointer::~WalCheckpointer() {
  sqlite3_wal_autocheckpoint(m_db, m_limits.requestPages);
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void WalCheckpointer::waitIdle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_stop || (!m_requested && !m_tail && !m_running); });
}

int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* dbName, int pages) {
  auto& me = *static_cast<WalCheckpointer*>(self);
  me.m_commits.fetch_add(1, std::memory_order_relaxed);
  if (pages < me.m_lastPages) me.m_askedAt = 0;  // the log began again
  me.m_lastPages = pages;
  const bool ask = pages - me.m_askedAt >= me.m_limits.requestPages;
  if (!ask && pages < me.m_limits.inlinePages) return SQLITE_OK;
  try {
    if (pages >= me.m_limits.inlinePages) {
      // The thread cannot keep up: this commit pays for one checkpoint, as without the thread.
      const Checkpoint c = checkpoint(db, dbName);
      if (c.failed) me.report(c.error);
    }
    if (ask) {
      me.m_askedAt = pages;
      me.request();
    }
  } catch (const std::exception& e) {
    me.report(e.what());
  }
  // The commit has happened whatever the checkpoint did: an error here would report it failed.
  return SQLITE_OK;
}

void WalCheckpointer::request() {
  {
    std::lock_guard lock(m_mutex);
    if (m_requested) return;
    m_requested = true;
  }
  m_wake.notify_one();
}

bool WalCheckpointer::waitForPause(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    const std::uint64_t seen = m_commits.load(std::memory_order_relaxed);
    if (m_wake.wait_for(lock, kPause, [this] { return m_stop || m_requested; })) return false;
    if (m_commits.load(std::memory_order_relaxed) == seen) return true;
  }
}

void WalCheckpointer::run() {
  Connection db;  // opened at the first request, closed when the thread ends
  int copiedBefore = -1;
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_requested || m_tail; });
    if (m_stop) break;
    if (!m_requested && !waitForPause(lock)) continue;
    m_requested = false;
    m_tail = false;
    m_running = true;
    lock.unlock();
    bool tail = false;
    try {
      std::string error;
      if (!db) db = openConnection(m_path, error);
      if (!db) {
        report(error);
      } else {
        const Checkpoint c = checkpoint(db.get(), "main");
        if (c.failed) report(c.error);
        // Pages committed since, or held back by a reader, are tried again at a pause, as long
        // as the checkpoints get on: the log begins again only once it is copied whole.
        tail = !c.failed && !c.busy && c.copiedPages != copiedBefore;
        copiedBefore = c.copiedPages;
      }
    } catch (const std::exception& e) {
      report(e.what());
    }
    lock.lock();
    m_running = false;
    m_tail = tail;
    m_idle.notify_all();
  }
  m_idle.notify_all();
}

void WalCheckpointer::report(const std::string& what) const {
  std::fprintf(stderr, "mailhost: checkpoint of %s failed: %s\n", m_path.c_str(), what.c_str());
}

}  // namespace mailhost
