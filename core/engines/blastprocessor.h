// The BLAST thread: learning jobs from its queue, deletion of learned messages, and the
// periodic maintenance of the learning folders and of lsf/blast.dat (plus the daily merge
// of the statistics). Everything that writes lsf/ holds the BLAST data lock (blastlock.h).
//
// Ownership: the add-in creates the thread and publishes it in BlastThread; producers take
// a shared reference from BlastThread and call AddJob and Resume. StopBlastThread clears
// the global first and joins the thread; the object lives until its last reference is
// dropped, so a producer holding one can never reach a freed object.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/datetime.h"
#include "core/base/syncbatch.h"
#include "core/base/threadbase.h"

namespace vel {

class TBlastDataLock;
class TMemIniFile;

// Job codes (first character of a job).
inline constexpr char kBlastJobLearnSpam = 'A';
inline constexpr char kBlastJobLearnHam = 'H';
inline constexpr char kBlastJobForgetSpam = '-';
inline constexpr char kBlastJobForgetHam = '~';
// Between header text and body text in the text of a learning job.
inline constexpr std::string_view kBlastJobSeparator = "\r\n\x01\x02\x03\r\n";
// Longest message id that may name a learning file.
inline constexpr std::size_t kMaxMessageIdLength = 32;

inline constexpr const char* kBlastStatusUpdate = "Blast database update...";
inline constexpr const char* kBlastStatusStatistics = "Updating statistics...";

// The text of a learning job: header, separator, body.
std::string MakeBlastJobText(std::string_view Headers, std::string_view Body);
// True for an id made of the id alphabet ("0"-"9", "a"-"y"), 1 to kMaxMessageIdLength long.
// Only such ids become file names.
bool IsValidMessageID(std::string_view ID);

// Receives the status texts of the thread (the caption status line).
class TBlastStatusSink {
 public:
  virtual ~TBlastStatusSink() = default;
  virtual void PostStatus(const std::string& Text) = 0;
  // The empty text removes the fixed status.
  virtual void SetFixedStatus(const std::string& Text) = 0;
};

class TBlastThread final : public TThreadBase {
 public:
  // Created suspended. status may be null; it must outlive the thread.
  explicit TBlastThread(TBlastStatusSink* status = nullptr);
  ~TBlastThread() override;

  // Queues a job (code + message id) with its message text (cut to 20480 characters).
  // Any thread. Does not wake the thread. False when refused: the thread is stopping, or a
  // learning job's id is not a valid message id (logged; the caller makes a new id).
  bool AddJob(std::string_view Job, std::string_view Text);
  int JobCount();

  // Steps of Execute, public so that they can be driven directly.
  // Takes and runs the first job; false when none was queued. The learning files of a run
  // of jobs become durable together: one sync when the queue has run empty, and at least
  // every kLearnSyncMs while jobs keep coming (see syncbatch.h for what a power cut before
  // it can lose).
  bool RunOneJob();
  // As RunOneJob, but the learning files stay owed to SyncLearned: a caller that feeds the
  // jobs itself makes its whole run durable with one sync.
  bool RunOneJobUnsynced();
  // Syncs the learning files owed; false when that failed (logged).
  bool SyncLearned();
  // Runs the daily work when now is past NextDailyCheck, then NextDailyCheck := now + 1 h.
  void DailyCheck();
  void DailyWork();

  TDateTime NextDailyCheck = 0;

  // Duration of the first phase, in which only jobs run.
  static constexpr int64_t kJobsOnlyMs = 600000;
  static constexpr int64_t kIdleWaitMs = 1000;
  static constexpr int64_t kLearnSyncMs = 3000;
  // Pause between two tries for the BLAST data lock.
  static constexpr int64_t kLockPollMs = 50;

 protected:
  void Execute() override;

 private:
  void learn(char code, const std::string& id, const std::string& text);
  void maintainFolder(const std::string& folder, int32_t expireDays, int32_t minAmount,
                      int32_t dbMessages, int32_t combineDelay, int32_t maxMessages,
                      int32_t combinedPerFile, const char* failureLine);
  void applyPriority(int level);
  void runJob(const std::pair<std::string, std::string>& job);
  // Takes and runs the first job; false when none was queued. more: jobs are left.
  bool takeAndRunJob(bool& more);
  // Waits for the data lock (learning and maintenance take it); false when the thread was
  // asked to stop meanwhile.
  bool lockData(TBlastDataLock& lock);

  TBlastStatusSink* const m_status;
  const std::string m_dataFolder;
  std::atomic<int> m_priority{2};
  bool m_firstWait = true;  // the first idle wait returns at once
  TSyncBatch m_learned;     // learning files written since the last sync

  std::mutex Lock;
  // guarded by Lock: one entry per job, with its message text (maybe empty)
  std::deque<std::pair<std::string, std::string>> Jobs;
};

// The one BLAST thread, or none.
extern std::atomic<std::shared_ptr<TBlastThread>> BlastThread;

// Clears BlastThread, asks the thread to stop and joins it (waiting at most joinTimeoutMs
// before falling back to an unbounded join). Queued jobs are dropped.
void StopBlastThread(int64_t joinTimeoutMs);

}  // namespace vel
