// TWorker: the one background thread that judges mail. Outlook's thread hands it message
// keys (AddEntry), forced white/black list changes (AddWhiteBlackEntry), DNS blocklist
// un-cache requests (AddDNSBLUnCacheIP) and run-mode requests; the worker keeps them in
// three locked queues (pending.ent and forceadd.ent keep two of them across restarts), runs
// a polling state machine, connects to the mail host on its own thread, builds its engines
// when work arrives, hands each due key to the message check hook, and releases the
// engines after an idle time.
//
// Ownership and threads: Create makes the object; the global Worker holds it, and callers
// take a shared reference from Worker for each use, so no thread can reach a freed worker.
// The worker's own thread never holds a reference to itself: when its loop ends, Worker
// gives none, but keeps the object until StopWorker (or the next store) takes it out,
// joins the thread and frees it on the caller's thread. The operations marked "any
// thread" take only their queue's lock, once; everything else runs on the worker thread
// (or, in tests, on the thread that drives Step).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/appendfile.h"
#include "core/base/filestamp.h"
#include "core/base/loggingTS.h"
#include "core/base/repeatedfailure.h"
#include "core/base/syncbatch.h"
#include "core/base/threadbase.h"
#include "pipeline/checkhook.h"
#include "pipeline/checkjournal.h"
#include "pipeline/workerconfig.h"
#include "pipeline/workerengines.h"

namespace mailhost {
class Application;
class NameSpace;
class StoreReadHold;
}  // namespace mailhost

namespace vel {

// Run modes and run-mode requests (one byte each).
enum TRunMode : uint8_t {
  TRMNone = 0,
  TRMIdle = 1,
  TRMInit = 2,       // as a request: wake up
  TRMReloadIni = 3,  // request only: re-read the configuration
  TRMWorking = 4,
  TRMWaiting = 5,
  TRMUninit = 6,  // as a request: release the engines
  TRMExit = 7,
  TRMDone = 8,
};

// First character of a forced list change (followed by the address).
enum TForceAddKind : char {
  TaddWBEJaddwhite = 1,
  TaddWBEJaddblack = 2,
  TaddWBEJremoveblack = 3,
  TaddWBEJremovewhite = 4,
  TaddWBEJaddautowhite = 5,
};

// Un-cache entry that forgets every cached answer.
constexpr const char* kUncacheAll = "**all**";
// A new key is appended to pending.ent at once; the file is compacted (rewritten from the
// queue) at most this often while keys come and go, and always before the worker waits,
// sleeps or exits.
constexpr int64_t kPendingWriteIntervalMs = 250;
// A key whose results could not be saved is tried again after this pause, doubled for each
// failure in a row up to the longest pause. The whole queue pauses likewise after a failed
// save (a full store fails every key alike), doubled for failures in a row of any key, until
// a save succeeds.
constexpr int64_t kSaveRetryFirstMs = 5000;
constexpr int64_t kSaveRetryLongestMs = 60000;
// Statistics counted in memory and the learning files the check writes are brought to disk
// at most this often while checks go on (at once when the last time lies further back), and
// at every stop and when the month changes.
constexpr int64_t kResultsWriteIntervalMs = 3000;
// Bound of StopWorker's wait for the thread's end.
constexpr int64_t kWorkerStopTimeoutMs = 5000;
// Stamp of AddEntry meaning "now, less 5 seconds".
constexpr int32_t kStampNow = -1;

class TWorker final : public TThreadBase {
 public:
  // Creates the worker (suspended unless CreateSuspended is false): loads pending.ent and
  // forceadd.ent and creates the data sub-folders. Does not publish it in Worker. With
  // ResumeOnRequest false the operations never start the thread (tests drive Step).
  static std::shared_ptr<TWorker> Create(bool CreateSuspended = true,
                                         std::shared_ptr<TMessageCheckHook> Check = nullptr,
                                         bool ResumeOnRequest = true);
  ~TWorker() override;

  // --- any thread ---
  // Queues Key unless queued already (without regard to case) with Stamp (kStampNow: now
  // less 5000 ms) and appends it to pending.ent before it returns, requests a wake-up (unless
  // another request is still pending, which then goes first) and resumes the thread.
  void AddEntry(const std::string& Key, int32_t Stamp);
  // Queues a forced list change and rewrites forceadd.ent. No wake-up.
  void AddWhiteBlackEntry(const std::string& Address, TForceAddKind Kind);
  // Queues an address (or kUncacheAll) to drop from the DNS blocklist cache. Not persisted.
  void AddDNSBLUnCacheIP(const std::string& Address);
  // Sets RunModeRequest (TRMReloadIni, TRMUninit, TRMExit) and wakes and resumes the thread.
  void RequestRunMode(TRunMode Request);
  // Shutdown: fstop, request TRMExit, terminate, wake, resume. Does not wait.
  void RequestStop();

  int PendingCount() { return fpending.Count(); }
  std::vector<TQueueEntry> PendingSnapshot() { return fpending.Snapshot(); }
  int ForceAddCount() { return fforceadd.Count(); }
  int UncacheCount() { return funcache.Count(); }
  TRunMode CurrentRunMode() const { return static_cast<TRunMode>(RunMode.load()); }
  TRunMode CurrentRequest() const { return static_cast<TRunMode>(RunModeRequest.load()); }
  bool Stopping() const { return fstop.load(); }
  // Raised by the stop request; what runs long on the worker (the user's scripts) polls it.
  const std::atomic<bool>& StopFlag() const { return fstop; }
  bool ProcessInited() const { return fprocessinited; }
  int ProcessInits() const { return processinits; }

  // --- worker thread (used by the message check) ---
  TWorkerConfig& Config() { return m_config; }
  TWorkerEngines& Engines() { return m_engines; }
  const std::shared_ptr<mailhost::NameSpace>& NameSpace() const { return m_nameSpace; }
  const std::shared_ptr<mailhost::Application>& Application() const { return m_application; }
  // A check's reads of the store share one state of it until its first change; a check that
  // waits (for blocklist answers) ends that first, so the host sees others' changes meanwhile.
  // Worker thread.
  void EndStoreReads();

  // Applies the queued forced changes to the lists that exist; drops those whose list is
  // switched off; keeps the rest queued.
  void HandleForcedWhiteBlackAdds();
  // Hands the queued un-cache requests to the resolver (dropped when there is none).
  void HandleDNSBLUncache();
  void StopHostresolver();
  // Releases every engine (forced changes applied first).
  void discardopenitems();
  void InitIDPrefix();
  std::string NewMessageID();
  // Re-reads user.ini and rebuilds the engines.
  void Inihasbeenchanged();
  // The check journal (see checkjournal.h).
  CheckJournal& Journal() { return m_journal; }
  // Counts a check's statistics increments in memory: those of the statistics file in the
  // one the engines keep, others (the GeoIP statistics) in their files, read on first use
  // and kept until they are written.
  void ApplyStatistics(const std::vector<StatIncrement>& Increments);
  // Writes the statistics file and the other files with counts not written yet (the journal
  // learns of each write, see checkjournal.h). False (logged with FailureLine) when a write
  // failed.
  bool WriteStatistics(const char* FailureLine);
  // Brings the results of the checks so far to disk when Force, when the last time lies
  // kResultsWriteIntervalMs back or the month has changed since: the statistics counted
  // since (WriteStatistics) and the learning files written since (one sync of LearnedFiles).
  // A failed statistics write is logged with FailureLine (default: the check's line).
  void SaveResults(bool Force, const char* FailureLine = nullptr);
  // The learning files the check writes itself; SaveResults syncs them (see syncbatch.h).
  TSyncBatch& LearnedFiles() { return m_learned; }
  // Creates the white and black list when enabled and not existing yet. Their switches and
  // settings come from user.ini as last read; it is read again only when it (or the file it
  // links to) changed since (size, times or a new file).
  void InitWBlists();

  // The last relay address of the message being checked (set by the check).
  std::string LRIP;

  // --- the state machine, for the thread body and for tests ---
  // One pass of the main loop.
  void Step();
  // The thread's start: start delay and connection (tests call InitOLConnection directly).
  void InitOLConnection();
  void ExitOLConnection();
  // True when the first queued entry is due now (and the queue does not pause after a failed
  // save).
  bool FirstEntryDue();
  // Writes pending.ent now when a rewrite is owed.
  void FlushPendingFile();

 protected:
  void Execute() override;

 private:
  // A key whose check the last run's end cut short (see m_unfinished).
  struct Unfinished {
    bool Move = false;
    std::string SavedStamp;                 // empty: the save is known to have happened
    std::vector<StatIncrement> Increments;  // counted once the save is confirmed
  };

  TWorker(std::shared_ptr<TMessageCheckHook> Check, bool ResumeOnRequest);
  void resumeOnRequest();

  void stepIdle(uint8_t Request);
  void stepWorking();
  void stepWaiting();
  void stepUninit();
  void InitProcessing();
  // user.ini, read as OpenUserIni reads it; the stamps of what was read are kept.
  std::unique_ptr<TMemIniFile> readUserIni();
  bool userIniChanged() const;
  void ExitProcessing(bool Shutdown);
  bool clearRequest(uint8_t Request);
  void waitWake(int64_t Ms);
  void consumeWake();
  void wake();
  void setIdleDeadline();

  // Queue stamps: milliseconds of the worker's own tick; Pending is fpending's list, held.
  int32_t tickNow(TQueueList& Pending);
  // FirstEntryDue with fpending's list held.
  bool firstEntryDue(TQueueList& Pending);
  // pending.ent: owed rewrite; written now when forced or the interval has passed. After a
  // rewrite the journal is compacted. Worker thread (or after its end) only.
  void writePending(bool Force, const char* FailureLine);
  // What the last run's journal left: counts committed checks, drops their keys.
  void recoverJournal();
  // Writes a statistics file, the journal told first. False (logged) on failure.
  bool writeStatisticsFile(TMemIniFile& Ini, const char* FailureLine);
  // Writes forceadd.ent from fforceadd's list, held.
  void writeForceAdd(const TQueueList& ForceAdd, const char* FailureLine);
  void loadQueueFile(const char* FileName, TThreadSafeStringQueue& Queue);
  // Index upkeep of fpending; the caller holds fpending's list.
  void pendingIndexAdd(const std::string& Key);
  void pendingIndexRemove(const std::string& Key);
  bool listKnownOff(bool White) const;
  CheckOutcome checkKey(const std::string& Key);
  // The host's hold of its store reads for one check (null when it has none or fails, logged).
  std::unique_ptr<mailhost::StoreReadHold> holdStoreReads();
  CheckOutcome finishKey(const std::string& Key, const Unfinished& What);
  void requeueForRetry(const std::string& Key);

  const std::shared_ptr<TMessageCheckHook> m_check;
  const bool m_resumeOnRequest;
  const std::string m_dataFolder;

  // Each queue's section guards its list; fpending's also the members below.
  TThreadSafeStringQueue fpending;   // keys; Object = queue stamp
  TThreadSafeStringQueue fforceadd;  // forced list changes
  TThreadSafeStringQueue funcache;   // un-cache requests

  // guarded by fpending's section
  // Lower-cased queued keys with their number, so that the duplicate test of AddEntry does
  // not walk the queue (a folder of many thousand keys is queued at once).
  std::unordered_map<std::string, int> m_pendingIndex;
  // The key being checked: taken from the queue, but kept in pending.ent until its check has
  // saved its results.
  std::optional<std::string> m_current;
  int64_t m_tickBase = 0;
  bool m_pendingOwed = false;
  // pending.ent kept open for AddEntry's appends; closed whenever the file is rewritten.
  AppendFile m_pendingAppend;
  int64_t m_lastPendingWrite = INT64_MIN / 2;
  // A failing write of pending.ent (a full disk) is logged once, then on a new cause or
  // once a minute; guarded by fpending's lock.
  TRepeatedFailure m_pendingFailure;

  std::atomic<bool> fstop{false};
  std::atomic<uint8_t> RunMode{TRMNone};
  std::atomic<uint8_t> RunModeRequest{TRMNone};

  // The wake event: set by the operations that request something; waits are bounded.
  std::mutex m_wakeMutex;  // guards m_wakeSignalled
  std::condition_variable m_wakeCv;
  bool m_wakeSignalled = true;  // guarded by m_wakeMutex

  // Worker thread only.
  CheckJournal m_journal;
  // Statistics files other than the engines' one, with their counts (file name -> file).
  std::map<std::string, std::unique_ptr<TMemIniFile>> m_otherStatistics;
  bool m_statisticsOwed = false;  // counts in memory that no file holds yet
  int64_t m_lastResultsSave = INT64_MIN / 2;
  std::string m_resultsMonth;  // "yyyy-mm" of the last save
  TSyncBatch m_learned;
  // Keys whose check was cut short by the end of the last run after (or perhaps right after)
  // saving its results: finished, not checked again.
  std::unordered_map<std::string, Unfinished> m_unfinished;
  // Failed saves in a row per key (their pause doubles each time).
  std::unordered_map<std::string, int> m_saveFailures;
  // Failed saves in a row of any key, and the end of the queue's pause they set.
  int m_failedInARow = 0;
  int64_t m_queuePausedUntil = INT64_MIN / 2;
  std::shared_ptr<mailhost::Application> m_application;
  std::unique_ptr<mailhost::StoreReadHold> m_storeReads;  // during a check (worker thread)
  std::shared_ptr<mailhost::NameSpace> m_nameSpace;
  bool m_comInited = false;
  bool m_mapiInited = false;
  bool m_connected = false;
  TWorkerConfig m_config;
  bool m_configRead = false;
  // The list switches as InitWBlists last read them (-1 unknown, 0 off, 1 on).
  std::atomic<int> m_whiteSwitch{-1};
  std::atomic<int> m_blackSwitch{-1};
  TWorkerEngines m_engines;
  // user.ini (and the file it links to) as last read, and the list settings read from it.
  std::vector<std::pair<std::string, TFileStamp>> m_userIniRead;
  struct ListSettings {
    bool White = false;
    bool Black = false;
    bool DoAutoWhite = true;
    int32_t AutoWhite = 5;
    int32_t CleanAuto = 180;
  } m_listSettings;
  bool fprocessinited = false;
  int processinits = 0;
  int64_t fidledeadline = 0;
  std::string fidprefix;
  uint64_t fidcounter = 0;
};

// Holder of the one worker. Thread-safe. It owns the worker: a worker whose loop has ended
// is no longer given out, but stays here until taken or replaced, so that it is joined
// and freed on another thread than its own.
class TWorkerSlot {
 public:
  // The worker, or none: none stored, or its loop has ended.
  std::shared_ptr<TWorker> load() const;
  // Stores W; the worker held before is released on the caller's thread.
  void store(std::shared_ptr<TWorker> W);
  // Takes the worker out, also one whose loop has ended.
  std::shared_ptr<TWorker> take();

 private:
  mutable std::mutex m_mutex;         // guards m_worker
  std::shared_ptr<TWorker> m_worker;  // guarded by m_mutex
};

// The one worker, or none (any thread may load it).
extern TWorkerSlot Worker;

// Takes the worker out of Worker (also one whose loop has ended), asks it to exit and waits
// for its end (at most JoinTimeoutMs, then logs and waits on, so its files are complete
// before the caller goes on), then frees it.
void StopWorker(int64_t JoinTimeoutMs = kWorkerStopTimeoutMs);

// Hands Key to the worker (AddEntry) when one runs. Otherwise (none was created, or its loop
// has ended) it frees an ended worker and appends Key to pending.ent, unless it is there
// already, so that the next worker judges it; one log line either way. Called on the
// thread that creates and stops the worker.
void HandOverEntry(const std::string& Key, int32_t Stamp);

}  // namespace vel
