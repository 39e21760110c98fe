// Checkpoints the write-ahead log of an SQLite file on a thread of its own, so that a commit
// never copies the log into the database (and syncs it) while its caller holds locks.
//
// The connection served no longer checkpoints by itself. Each time its commits have added
// `requestPages` pages to the log (counted from the log's start when it began again), the
// thread is asked to run a passive checkpoint over a connection of its own, opened at the
// first request (requests made while one waits count once). A passive checkpoint never
// waits for readers or writers, so commits made meanwhile stay in the log; the thread copies
// them once the commits pause, so that the next write can begin the log again. A failed
// checkpoint is logged on stderr and tried again at the next request. Should the log still
// reach `inlinePages`, the committing connection runs one passive checkpoint itself, as SQLite
// would.
//
// Thread-safe. The connection served must outlive this object and must not be in use while it
// is made or destroyed; destroying it gives the connection back its own checkpoints, then
// stops and joins the thread (a checkpoint under way runs to its end, one only asked for is
// dropped: the last connection to close checkpoints the whole log).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace mailhost {

class WalCheckpointer {
 public:
  struct Limits {
    int requestPages = 1000;  // SQLite's own automatic checkpoint point
    int inlinePages = 16000;
  };

  // `db` is a connection in WAL mode on the file `path`.
  WalCheckpointer(sqlite3* db, std::string path, Limits limits);
  WalCheckpointer(sqlite3* db, std::string path) : WalCheckpointer(db, std::move(path), Limits{}) {}
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Blocks until no checkpoint is asked for, under way or waiting for the commits to pause
  // (for tests).
  void waitIdle();

 private:
  // SQLite's commit hook of the connection served: only signals, unless the log is too long.
  static int onCommit(void* self, sqlite3* db, const char* dbName, int pages);
  void request();
  void run();
  // Waits until the commits pause; false when a request or the stop came first. Caller holds
  // the lock.
  bool waitForPause(std::unique_lock<std::mutex>& lock);
  void report(const std::string& what) const;

  sqlite3* const m_db;
  const std::string m_path;
  const Limits m_limits;

  // Touched by the commits of the connection served alone (its owner serialises them).
  int m_lastPages = 0;  // the log's length after the last commit
  int m_askedAt = 0;    // its length at the last request; 0 when it began again since
  std::atomic<std::uint64_t> m_commits{0};  // read by the thread to see a pause

  std::mutex m_mutex;  // guards the flags below
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  bool m_requested = false;
  bool m_tail = false;  // commits made during the last checkpoint wait for a pause
  bool m_running = false;
  bool m_stop = false;

  std::thread m_thread;  // last: starts once the rest is set up
};

}  // namespace mailhost
