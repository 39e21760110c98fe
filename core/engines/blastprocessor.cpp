/*
 * Runs the BLAST worker thread: callers queue jobs under Lock with AddJob, and the thread takes
 * them one at a time to learn or forget a message, always writing data under TBlastDataLock. Files
 * written while learning owe a sync through m_learned, which runs in batches. About once an hour
 * the thread checks user.ini for due daily work: expiring and combining both learning folders,
 * rebuilding blast.dat and merging statistics. The global BlastThread holds the running thread,
 * and StopBlastThread takes it out before stopping it.
 */
#include "core/engines/blastprocessor.h"

#include <unistd.h>

#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/statisticsmerge.h"
#include "core/base/userinilock.h"
#include "core/engines/blastbase.h"
#include "core/engines/blastcollector.h"
#include "core/engines/blastlock.h"
#include "core/engines/blastrater.h"

namespace vel {

// StopBlastThread clears this with exchange, so only one caller gets the thread to stop.
std::atomic<std::shared_ptr<TBlastThread>> BlastThread;

namespace {

constexpr const char* kDailyJobs = "Daily Jobs";
constexpr double kHourDays = 1.0 / 24.0;
constexpr std::size_t kMaxJobText = kBlastMaxTextLength;

void logDaily(const std::string& line) {
  if (DebugOn(dbgDailyJobs)) Log(line);
}

// An id quoted for a log line: control characters shown as '?', at most 64 characters.
std::string printableId(std::string_view id) {
  // Cuts at 64 bytes and masks only bytes below 0x20; bytes of 0x80 and above pass unchanged.
  std::string out(id.substr(0, 64));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return "\"" + out + "\"";
}

// Sets the fixed status for its lifetime.
class FixedStatus {
 public:
  FixedStatus(TBlastStatusSink* sink, const std::string& text) : m_sink(sink) {
    if (m_sink) m_sink->SetFixedStatus(text);
  }
  ~FixedStatus() {
    if (m_sink) m_sink->SetFixedStatus(std::string());
  }
  FixedStatus(const FixedStatus&) = delete;
  FixedStatus& operator=(const FixedStatus&) = delete;

 private:
  TBlastStatusSink* m_sink;
};

}  // namespace

// learn splits at the first separator, so a separator inside Headers would move the split.
std::string MakeBlastJobText(std::string_view Headers, std::string_view Body) {
  std::string text;
  text.reserve(Headers.size() + kBlastJobSeparator.size() + Body.size());
  text.append(Headers);
  text.append(kBlastJobSeparator);
  text.append(Body);
  return text;
}

bool IsValidMessageID(std::string_view ID) {
  if (ID.empty() || ID.size() > kMaxMessageIdLength) return false;
  for (char c : ID) {
    // Only digits and the letters a to y pass; 'z', capitals and every other character are
    // refused. The id becomes a file name in learn.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'y'))) return false;
  }
  return true;
}

TBlastThread::TBlastThread(TBlastStatusSink* status)
    : TThreadBase("TBlastThread"), m_status(status), m_dataFolder(GetDataFolder()) {
  logDaily("TBlastThread.Create in ThreadID=" + std::to_string(::gettid()));
}

TBlastThread::~TBlastThread() {
  logDaily("TBlastThread.destroy in");
  // Stops the thread before clearing, so Execute is no longer taking jobs from the queue.
  StopAndJoin();
  {
    std::lock_guard guard(Lock);
    Jobs.clear();
  }
  logDaily("TBlastThread.destroy out");
}

bool TBlastThread::AddJob(std::string_view Job, std::string_view Text) {
  if (Terminated()) return false;
  // Only learn jobs have their id checked here; learn checks it again before saving.
  if (!Job.empty() && (Job[0] == kBlastJobLearnSpam || Job[0] == kBlastJobLearnHam) &&
      !IsValidMessageID(Job.substr(1))) {
    Log("TBlastThread.AddJob refused message id " + printableId(Job.substr(1)));
    return false;
  }
  std::lock_guard guard(Lock);
  // The text is cut to kMaxJobText before it is copied into the queue.
  Jobs.emplace_back(std::string(Job), std::string(Text.substr(0, kMaxJobText)));
  return true;
}

int TBlastThread::JobCount() {
  std::lock_guard guard(Lock);
  return static_cast<int>(Jobs.size());
}

bool TBlastThread::takeAndRunJob(bool& more) {
  std::pair<std::string, std::string> job;
  bool taken = false;
  more = false;
  try {
    std::lock_guard guard(Lock);
    if (!Jobs.empty()) {
      job = std::move(Jobs.front());
      Jobs.pop_front();
      taken = true;
      more = !Jobs.empty();
    }
  } catch (const std::exception&) {
    Log("TBlastThread.Execute jobloop Exception");
    more = true;
    return true;
  }
  // The job runs outside Lock, so AddJob is not blocked while a message is learned.
  if (taken) runJob(job);
  return taken;
}

bool TBlastThread::RunOneJob() {
  bool more = false;
  const bool taken = takeAndRunJob(more);
  // Syncs when the queue is empty or when the oldest owed write has waited kLearnSyncMs, so a
  // burst of jobs shares one sync.
  if (m_learned.Owed() > 0 &&
      (!more || clock().monotonicMs() - m_learned.OwedSinceMs() >= kLearnSyncMs))
    SyncLearned();
  return taken;
}

// Never syncs; the caller must call SyncLearned later.
bool TBlastThread::RunOneJobUnsynced() {
  bool more = false;
  return takeAndRunJob(more);
}

bool TBlastThread::SyncLearned() {
  if (m_learned.Sync()) return true;
  Log("TBlastThread.Execute sync of learning files failed");
  return false;
}

void TBlastThread::runJob(const std::pair<std::string, std::string>& job) {
  if (job.first.empty()) return;
  const char code = job.first[0];
  const std::string id = job.first.substr(1);
  logDaily(std::string("TBlastThread.Execute jobid=") + code);
  switch (code) {
    case kBlastJobForgetSpam:
    case kBlastJobForgetHam: {
      TBlastDataLock lock(m_dataFolder);
      if (!lockData(lock)) break;
      DeleteMessageFromFolder(
          id, m_dataFolder + (code == kBlastJobForgetSpam ? kRottenFolder : kFoodFolder));
      break;
    }
    case kBlastJobLearnSpam:
    case kBlastJobLearnHam:
      learn(code, id, job.second);
      break;
    default:
      break;
  }
}

void TBlastThread::learn(char code, const std::string& id, const std::string& text) {
  try {
    if (!IsValidMessageID(id)) {
      Log("TBlastThread.Execute.dotsalb refused message id " + printableId(id));
      return;
    }
    std::string_view headers;
    // Without a separator the whole text is the body and the headers are empty.
    std::string_view body = text;
    const std::size_t sep = text.find(kBlastJobSeparator);
    if (sep != std::string::npos) {
      headers = std::string_view(text).substr(0, sep);
      body = std::string_view(text).substr(sep + kBlastJobSeparator.size());
    }
    TSimpleBlast list;
    // The message is analysed before the data lock is taken, so the lock is held only while the
    // file is saved.
    list.analysemessage(headers, body);
    TBlastDataLock lock(m_dataFolder);
    if (!lockData(lock)) return;
    list.ID = id;
    list.Date = Now();
    const std::string folder =
        m_dataFolder + (code == kBlastJobLearnSpam ? kRottenFolder : kFoodFolder);
    ForceDirectories(folder);
    if (!list.SaveToFile(folder + id, &m_learned))
      Log("TBlastThread.Execute.dotsalb Exception processing");
  } catch (const std::exception&) {
    Log("TBlastThread.Execute.dotsalb Exception processing");
  }
}

bool TBlastThread::lockData(TBlastDataLock& lock) {
  // The settings may rebuild or delete the data meanwhile; a lock file that can't be
  // opened locks nothing.
  lock.Lock([this] { return !WaitForRealTime(kLockPollMs); });
  return !Terminated();
}

void TBlastThread::applyPriority(int level) {
  // Levels outside 0 to 6, such as a bad ini value, leave the priority unchanged.
  if (level < 0 || level > 6) return;
  SetPriority(static_cast<TThreadPriority>(level));
}

void TBlastThread::Execute() {
  logDaily("TBlastThread.Execute waiting started");
  try {
    std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    m_priority = ini->ReadInteger("threadprios", "blaster", 2);
  } catch (const std::exception&) {
    m_priority = 2;
  }
  applyPriority(m_priority);

  // The first call does not wait and only checks for termination; later calls wait kIdleWaitMs. A
  // true result means stop.
  auto idleWait = [this] {
    if (m_firstWait) {
      m_firstWait = false;
      return Terminated();
    }
    return WaitFor(kIdleWaitMs);
  };

  const int64_t start = clock().monotonicMs();
  // For the first kJobsOnlyMs only jobs run, at most one per wait, and daily work is held back.
  while (!Terminated() && clock().monotonicMs() - start < kJobsOnlyMs) {
    if (idleWait()) break;
    RunOneJob();
  }
  logDaily("TBlastThread.Execute waiting ended");

  while (!Terminated()) {
    DailyCheck();
    if (Terminated()) break;
    // Waits only when no job ran, so queued jobs run back to back.
    if (!RunOneJob()) idleWait();
  }
  SyncLearned();
  logDaily("TBlastThread.Execute finished");
}

void TBlastThread::DailyCheck() {
  // NextDailyCheck moves an hour ahead after every attempt, even one that threw.
  if (!(Now() > NextDailyCheck)) return;
  try {
    const int saved = m_priority;
    // Daily work runs at lower priority; the saved priority comes back on normal return and before
    // a rethrow.
    applyPriority(static_cast<int>(TThreadPriority::Lower));
    try {
      DailyWork();
    } catch (...) {
      applyPriority(saved);
      throw;
    }
    applyPriority(saved);
  } catch (const std::exception&) {
    Log("TBlastThread.Execute DoDaily Exception");
  }
  NextDailyCheck = Now() + kHourDays;
}

void TBlastThread::maintainFolder(const std::string& folder, int32_t expireDays, int32_t minAmount,
                                  int32_t dbMessages, int32_t combineDelay, int32_t maxMessages,
                                  int32_t combinedPerFile, const char* failureLine) {
  try {
    TBlastCollector collector(expireDays, minAmount, dbMessages, combineDelay, maxMessages,
                              combinedPerFile, folder);
    collector.expire(true);
    collector.combine();
  } catch (const std::exception&) {
    Log(failureLine);
  }
}

void TBlastThread::DailyWork() {
  logDaily("TBlastThread.Execute.daily in");
  // -1 means off for each setting; the settings are read only when the blast run is due.
  int32_t expireDays = -1, minAmount = -1, combineDelay = -1, combinedPerFile = -1,
          maxMessages = -1, whichFirst = -1;
  bool written = false;
  const TDateTime now = Now();

  // Held from the read to the write-back: the settings may save user.ini meanwhile.
  std::optional<TUserIniLock> iniLock;
  iniLock.emplace();
  std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  const bool blastDue = now > ini->ReadFloat("dailyruns", "blastrun", 0);
  if (blastDue) {
    logDaily("TBlastThread.Execute.daily dailyblastneeded");
    ini->WriteFloat("dailyruns", "blastrun",
                    now + ini->ReadInteger("tsalb", "blastingfrequency", 6) * kHourDays);
    written = true;
    if (ini->ReadBool("tsalb", "doexpire", true)) {
      expireDays = ini->ReadInteger("tsalb", "expiredays", 730);
    }
    minAmount = ini->ReadInteger("tsalb", "minamount", 3000);
    whichFirst = ini->ReadInteger("tsalb", "whichfirst", 1);
    // Toggles between 1 and 0, so the two folders take turns going first. The 64-bit subtraction
    // avoids overflow; any stored value other than 0 or 1 means neither folder is maintained this
    // run.
    ini->WriteInteger("tsalb", "whichfirst", 1 - int64_t{whichFirst});
    if (ini->ReadBool("tsalb", "combinefiles", true)) {
      combineDelay = ini->ReadInteger("tsalb", "combinedelay", 30);
      combinedPerFile = ini->ReadInteger("tsalb", "combinedperfile", 200);
      // The message limit is read only when combining is on.
      if (ini->ReadBool("tsalb", "limitmaxmessages", false)) {
        maxMessages = ini->ReadInteger("tsalb", "maxmessagelimit", 4000);
      }
    }
  }
  const bool statisticsDue = ini->ReadBool("statistics", "autocreatedaily", true) &&
                             DateOf(now) > ini->ReadFloat("dailyruns", "statistics", 0);
  if (statisticsDue) {
    ini->WriteFloat("dailyruns", "statistics", now);
    written = true;
  }
  // user.ini is written back only when a run time changed, and its lock is released before the
  // data lock is taken, so the two locks are never held together.
  if (written) ini->UpdateFile();
  ini.reset();
  iniLock.reset();

  TBlastDataLock lock(m_dataFolder);
  if (blastDue && lockData(lock)) {
    FixedStatus status(m_status, kBlastStatusUpdate);
    logDaily("TBlastThread.Execute.daily running");
    // The database is rebuilt only when combining or expiry is on.
    if (combineDelay > 0 || expireDays > 0) {
      logDaily("TBlastThread.Execute.daily Expire in");
      int32_t dbMessages = 0;
      {
        TSimpleBlast header;
        // Reads only the header of blast.dat for its message count; without the file the count
        // stays 0, which turns off the DbMessages rule in expire.
        if (header.LoadFromFile(m_dataFolder + kBlastDat, false)) dbMessages = header.MessageCount;
      }
      const std::string rotten = m_dataFolder + kRottenFolder;
      const std::string food = m_dataFolder + kFoodFolder;
      auto maintain = [&](const std::string& folder, const char* failureLine) {
        maintainFolder(folder, expireDays, minAmount, dbMessages, combineDelay, maxMessages,
                       combinedPerFile, failureLine);
      };
      if (whichFirst == 0) {
        maintain(rotten, "TBlastThread.Execute.dodaily Exception Rotten");
        maintain(food, "TBlastThread.Execute.dodaily Exception Food");
      } else if (whichFirst == 1) {
        maintain(food, "TBlastThread.Execute.dodaily Exception Food");
        maintain(rotten, "TBlastThread.Execute.dodaily Exception Rotten");
      }
      logDaily("TBlastThread.Execute.daily Expire out");
      try {
        logDaily("TBlastThread.Execute.daily Wordlistbuilder in");
        TBlastWordlistBuilder builder(rotten, food);
        if (!builder.SaveToFile(m_dataFolder + kBlastDat)) {
          Log("TBlastThread.Execute.dodaily Exception Worldlistbuilder");
        }
        logDaily("TBlastThread.Execute.daily Wordlistbuilder out");
      } catch (const std::exception&) {
        Log("TBlastThread.Execute.dodaily Exception Worldlistbuilder");
      }
    }
  }
  // Released before the statistics are merged, so other writers are not held up meanwhile.
  lock.Unlock();

  if (statisticsDue) {
    if (m_status) m_status->PostStatus(kBlastStatusStatistics);
    logDaily("TBlastThread.Execute.daily statistics in");
    MergeStatistics();
    logDaily("TBlastThread.Execute.daily statistics out");
  }
  logDaily("TBlastThread.Execute.daily out");
}

void StopBlastThread(int64_t joinTimeoutMs) {
  std::shared_ptr<TBlastThread> thread = BlastThread.exchange(nullptr);
  if (!thread) return;
  thread->Terminate();
  // A timed join; if it times out, the running thread is logged and left to the last reference.
  if (!thread->join(joinTimeoutMs)) {
    Log("TBlastThread.Execute still running at stop");
  }
  // The last reference joins without bound in the destructor.
}

}  // namespace vel
