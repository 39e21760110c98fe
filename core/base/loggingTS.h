// Log writer, thread-safe string queue and debug categories.
//
// Any thread may call Log; the line is stamped "hh:mm:ss " at once and queued; the
// logger's thread appends queued lines every 500 ms to logs/YYYYMMDD.txt. StopLogger
// ends the thread and writes what is still queued; it runs at library unload too.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/threadbase.h"

namespace vel {

class TMemIniFile;

// A re-entrant critical section. Lock hands back a holder that keeps it entered until the
// holder goes out of scope or its Unlock is called, so no early return or exception leaves
// it entered. The thread that holds it may enter it again (any operation of a derived
// queue), other threads wait.
class TThreadSafeWrapper {
 public:
  // Keeps the section entered; movable, not copyable.
  class SectionHolder {
   public:
    SectionHolder(SectionHolder&&) noexcept = default;
    SectionHolder& operator=(SectionHolder&&) noexcept = default;
    // Leaves the section now; later calls, and the holder's end, do nothing more.
    void Unlock() {
      if (m_lock.owns_lock()) m_lock.unlock();
    }
    bool Locked() const { return m_lock.owns_lock(); }

   protected:
    explicit SectionHolder(std::recursive_mutex& section) : m_lock(section) {}

   private:
    friend class TThreadSafeWrapper;
    std::unique_lock<std::recursive_mutex> m_lock;
  };

  TThreadSafeWrapper() = default;
  virtual ~TThreadSafeWrapper() = default;
  TThreadSafeWrapper(const TThreadSafeWrapper&) = delete;
  TThreadSafeWrapper& operator=(const TThreadSafeWrapper&) = delete;

  [[nodiscard]] SectionHolder Lock() { return SectionHolder(m_section); }

 protected:
  std::recursive_mutex m_section;  // guards the data of the derived class
};

// One entry of a string queue: a text and the integer beside it.
struct TQueueEntry {
  std::string Text;
  int32_t Object = 0;
};
using TQueueList = std::deque<TQueueEntry>;

// The list of a string queue with the queue's section held (see LockList). Using the list
// after Unlock throws std::logic_error.
class LockedQueueList : public TThreadSafeWrapper::SectionHolder {
 public:
  TQueueList& operator*() const { return list(); }
  TQueueList* operator->() const { return &list(); }

 private:
  friend class TThreadSafeStringQueue;
  LockedQueueList(std::recursive_mutex& section, TQueueList& list)
      : SectionHolder(section), m_list(&list) {}
  TQueueList& list() const;

  TQueueList* m_list;
};

// First-in first-out list of texts with an integer each, behind the wrapper's critical
// section. Duplicates are kept; IndexOf compares without regard to case. Thread-safe.
class TThreadSafeStringQueue : public TThreadSafeWrapper {
 public:
  // The list with the critical section held until the holder ends or its Unlock is called.
  [[nodiscard]] LockedQueueList LockList();
  void Push(std::string_view text, int32_t value = 0);
  int IndexOf(std::string_view text);
  // Removes the first entry and returns its text; the empty text when empty.
  std::string Pop();
  // Removes the first entry into out; false when empty (keeps an entry of empty text apart).
  bool PopEntry(TQueueEntry& out);
  int32_t FirstObject();
  int Count();
  bool IsEmpty();
  void Clear();
  // A copy of all entries, in order.
  std::vector<TQueueEntry> Snapshot();

 private:
  TQueueList m_list;  // guarded by m_section
};

class TLogger final : public TThreadBase {
 public:
  TLogger();
  ~TLogger() override;

  // Queues "hh:mm:ss " + text (time of the clock service now). Never touches the file.
  void Log(std::string_view text);
  // As Log, unless this logger took the same text by LogOnce before.
  void LogOnce(std::string_view text);
  // Appends all queued lines to the day's file of the log folder; keeps them queued while
  // the folder is not set. File errors lose the popped lines.
  void Flush();
  void SetFolder(std::string folder);
  std::string Folder() const;
  int QueuedLines() { return m_lines.Count(); }

 protected:
  void Execute() override;

 private:
  TThreadSafeStringQueue m_lines;
  std::mutex m_onceMutex;                  // guards m_once
  std::unordered_set<std::string> m_once;  // the texts taken by LogOnce
  mutable std::mutex m_folderMutex;  // guards m_folder
  std::string m_folder;              // guarded by m_folderMutex; ends with '/'
  std::mutex m_flushMutex;           // one flush at a time (thread and StopLogger)
};

// Creates and starts the global logger unless one runs. Empty folder: logs/ beside the
// add-in library, or the state folder's when that can not be written (GetStateLogFolder).
// The folder is created with its parents; failures are not reported.
void StartLogger(const std::string& folder = std::string());
// Stops the global logger: ends its thread (bounded wait) and writes every queued line.
void StopLogger();
bool LoggerRunning();
// The running logger's folder (ends with '/'); "" when no logger runs.
std::string LoggerFolder();
// Queues a line when the logger runs; does nothing otherwise. Never throws.
void Log(std::string_view text) noexcept;
// Writes queued lines now (tests and shutdown); nothing when no logger runs.
void FlushLogger();
// The one form of a line about a damaged data file, naming the file, what is wrong with it
// and what was kept: Where + ": damaged file " + File + ": " + Damage + "; " + Kept.
void LogDamagedFile(std::string_view Where, std::string_view File, std::string_view Damage,
                    std::string_view Kept) noexcept;
// The same line, written once while the logger runs (a file read at every use, such as
// user.ini, is not reported again each time it is read with the same damage).
void LogDamagedFileOnce(std::string_view Where, std::string_view File, std::string_view Damage,
                        std::string_view Kept) noexcept;

// The 32-bit set of debug categories on; written at start-up and by the settings dialog.
extern std::atomic<uint32_t> DebugFlags;

enum TDebugCategory : uint32_t {
  dbgWorkerDNSBL = 0x1,
  dbgWorkerSearchfilter = 0x2,
  dbgWorkerLanguages = 0x4,
  dbgWorkerBLAST = 0x8,
  dbgWorkerScoring = 0x10,
  dbgDuplicates = 0x20,
  dbgWorkerBasics = 0x40,
  dbgWorkerBlacklist = 0x80,
  dbgWorkerWhitelist = 0x100,
  dbgWhiteBlackProcessor = 0x200,
  dbgMapiMailObject = 0x400,
  dbgDNSBLCache = 0x800,
  dbgDNSBLResolver = 0x1000,
  dbgDNSBLResolverCore = 0x2000,
  dbgFilterOutlook = 0x4000,
  dbgDialogChechDNSBLS = 0x8000,
  dbgDailyJobs = 0x10000,
  dbgDialogSettingsOutlook = 0x20000,
  dbgDialogSelectOLFolder = 0x40000,
  dbgGUIInteraction = 0x80000,
  dbgOutlookFolderMngmnt = 0x100000,
};

constexpr int kDebugCategoryCount = 21;
// Names in bit order; they are the keys of section [debugging] of user.ini.
extern const std::array<const char*, kDebugCategoryCount> DebugCategoryNames;
constexpr const char* kDebuggingSection = "debugging";

// True when the category's bit is on. Test it before building a verbose line.
inline bool DebugOn(uint32_t category) {
  return (DebugFlags.load() & category) != 0;
}

uint32_t ReadDebugFlags(const TMemIniFile& ini);
// The 21 names in table order with their tick state from ReadDebugFlags (for the check list).
std::vector<std::pair<std::string, bool>> FillDebugList(const TMemIniFile& ini);
// Rewrites [debugging] as name=name for each ticked name (erased when none).
void SaveDebugList(TMemIniFile& ini, const std::vector<std::string>& tickedNames);

// "Idle" ... "TimeCritical" for 0..6, "ERROR" otherwise.
std::string ThreadPriorityName(int level);

}  // namespace vel
