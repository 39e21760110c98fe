/*
 * Feeds the process log and the debug categories. A line passes from the global Log, under
 * g_holder's mutex, to TLogger::Log, which stamps it and pushes it onto m_lines. The logger's own
 * thread drains m_lines into the day's file, first at once and then after each wait of 500 ms.
 * g_holder owns the single logger, and g_loggerGone stops every entry point once the holder has
 * been destroyed. The category functions map the keys of [debugging] to the bits of DebugFlags.
 */
#include "core/base/loggingTS.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"

namespace vel {

std::atomic<uint32_t> DebugFlags{0};

// Index i stands for bit 1 << i, matching TDebugCategory; ReadDebugFlags and FillDebugList rely on
// this order.
const std::array<const char*, kDebugCategoryCount> DebugCategoryNames = {"Worker DNSBL",
                                                                         "Worker Searchfilter",
                                                                         "Worker Languages",
                                                                         "Worker BLAST",
                                                                         "Worker Scoring",
                                                                         "Duplicates",
                                                                         "Worker Basics",
                                                                         "Worker Blacklist",
                                                                         "Worker Whitelist",
                                                                         "White/BlackProcessor",
                                                                         "MapiMailObject",
                                                                         "DNSBL Cache",
                                                                         "DNSBL Resolver",
                                                                         "DNSBL Resolver Core",
                                                                         "Filter Outlook",
                                                                         "Dialog ChechDNSBLS",
                                                                         "Daily Jobs",
                                                                         "Dialog Settings Outlook",
                                                                         "Dialog Select OL-Folder",
                                                                         "GUI Interaction",
                                                                         "Outlook Folder Mngmnt."};

// ---- TThreadSafeStringQueue ----

TQueueList& LockedQueueList::list() const {
  // A holder that was unlocked, or moved from, no longer owns its lock, so any use of the list
  // throws.
  if (!Locked()) throw std::logic_error("queue list used without its lock");
  return *m_list;
}

// The mutex is recursive, so the thread holding this holder can still call Push, Count and the
// others without blocking itself.
LockedQueueList TThreadSafeStringQueue::LockList() {
  return LockedQueueList(m_section, m_list);
}

void TThreadSafeStringQueue::Push(std::string_view text, int32_t value) {
  std::lock_guard g(m_section);
  m_list.push_back(TQueueEntry{std::string(text), value});
}

int TThreadSafeStringQueue::IndexOf(std::string_view text) {
  std::lock_guard g(m_section);
  for (size_t i = 0; i < m_list.size(); ++i)
    if (AnsiSameText(m_list[i].Text, text)) return static_cast<int>(i);
  return -1;
}

std::string TThreadSafeStringQueue::Pop() {
  TQueueEntry e;
  // An empty queue and an entry with empty text both give "" here; use PopEntry to tell them
  // apart.
  return PopEntry(e) ? std::move(e.Text) : std::string();
}

bool TThreadSafeStringQueue::PopEntry(TQueueEntry& out) {
  std::lock_guard g(m_section);
  if (m_list.empty()) return false;
  out = std::move(m_list.front());
  m_list.pop_front();
  return true;
}

// An empty queue returns 0, the same as an entry whose Object is 0.
int32_t TThreadSafeStringQueue::FirstObject() {
  std::lock_guard g(m_section);
  return m_list.empty() ? 0 : m_list.front().Object;
}

int TThreadSafeStringQueue::Count() {
  std::lock_guard g(m_section);
  return static_cast<int>(m_list.size());
}

bool TThreadSafeStringQueue::IsEmpty() {
  return Count() == 0;
}

void TThreadSafeStringQueue::Clear() {
  std::lock_guard g(m_section);
  m_list.clear();
}

std::vector<TQueueEntry> TThreadSafeStringQueue::Snapshot() {
  std::lock_guard g(m_section);
  return std::vector<TQueueEntry>(m_list.begin(), m_list.end());
}

// ---- TLogger ----

TLogger::TLogger() : TThreadBase("TLogger") {}

TLogger::~TLogger() {
  StopAndJoin();
}

void TLogger::Log(std::string_view text) {
  // The time is taken when the line is queued, not when it is written.
  std::string line = FormatDateTime("hh:nn:ss", clock().now());
  line += ' ';
  line.append(text);
  m_lines.Push(line);
}

void TLogger::LogOnce(std::string_view text) {
  {
    std::lock_guard g(m_onceMutex);
    // emplace reports false for a text already in the set, so a repeat returns before logging. The
    // set only grows.
    if (!m_once.emplace(text).second) return;
  }
  Log(text);
}

void TLogger::SetFolder(std::string folder) {
  std::lock_guard g(m_folderMutex);
  m_folder = std::move(folder);
}

std::string TLogger::Folder() const {
  std::lock_guard g(m_folderMutex);
  return m_folder;
}

void TLogger::Flush() {
  // Serializes the thread's Flush with those from FlushLogger and StopLogger, so two flushers
  // never pop parts of the queue and append them out of order.
  std::lock_guard flushGuard(m_flushMutex);
  std::string folder = Folder();
  // Returns before popping, so lines queued while no folder is set stay queued.
  if (folder.empty() || m_lines.IsEmpty()) return;
  // The date comes from the time of the flush. A line stamped 23:59:59 but flushed at 00:00:00
  // lands in the next day's file.
  std::string fileName = folder + FormatDateTime("yyyymmdd", clock().now()) + ".txt";
  std::string out;
  TQueueEntry e;
  // Everything is drained into one buffer, including lines pushed during the drain, and written
  // with one call.
  while (m_lines.PopEntry(e)) {
    out += e.Text;
    out += "\r\n";
  }
  // The system's files: a test's service may be destroyed while this thread writes.
  FileService& fs = systemFiles();
  int fd = fs.open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;  // the log can't report its own failure; the lines are lost
  try {
    // An EFileError is swallowed, and the popped lines are gone; other exceptions propagate.
    WriteAllToFd(fd, out.data(), out.size(), fileName, fs);
  } catch (const EFileError&) {
  }
  fs.close(fd);
}

// The loop flushes once before any wait. After Terminated it flushes once more for the lines
// queued during the last wait.
void TLogger::Execute() {
  SetPriority(TThreadPriority::Lower);
  bool first = true;
  while (!Terminated()) {
    if (!first) WaitForRealTime(500);
    first = false;
    Flush();
  }
  Flush();
}

// ---- global logger ----

namespace {

// Set once the holder below is destroyed (process exit / library unload).
std::atomic<bool> g_loggerGone{false};

// Destroyed with the program's statics. StopLogger joins and flushes first, then g_loggerGone
// makes later calls return before touching the mutex, which goes with the holder.
struct LoggerHolder {
  std::mutex mutex;
  std::unique_ptr<TLogger> logger;  // guarded by mutex
  ~LoggerHolder() {
    StopLogger();
    g_loggerGone = true;
  }
};

LoggerHolder g_holder;

constexpr int64_t kStopJoinMs = 5000;

}  // namespace

void StartLogger(const std::string& folder) {
  // Checked before locking, because the mutex may already be gone.
  if (g_loggerGone) return;
  std::lock_guard g(g_holder.mutex);
  // A second call keeps the running logger and ignores its folder argument.
  if (g_holder.logger) return;
  std::string dir;
  if (folder.empty()) {
    dir = ChooseLogFolder(GetLogFolder(), GetStateLogFolder());
  } else {
    // The trailing delimiter is needed because Flush appends the date name directly to the folder.
    // Errors from create_directories land in ec and are dropped.
    dir = IncludeTrailingPathDelimiter(folder);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  g_holder.logger = std::make_unique<TLogger>();
  // The thread starts before the folder is set; any flush in between returns early and keeps the
  // lines queued.
  g_holder.logger->Resume();
  g_holder.logger->SetFolder(dir);
}

void StopLogger() {
  // The logger is taken out under the mutex, so the join below runs without holding it. Log calls
  // made meanwhile find no logger and drop their line.
  std::unique_ptr<TLogger> logger;
  {
    std::lock_guard g(g_holder.mutex);
    logger = std::move(g_holder.logger);
  }
  if (!logger) return;
  logger->Terminate();
  if (!logger->join(kStopJoinMs)) {
    // The thread hangs in file I/O; leave it the object rather than free it under it.
    (void)logger.release();
    return;
  }
  // After a successful join, writes whatever the thread's last pass left in the queue.
  logger->Flush();
}

bool LoggerRunning() {
  if (g_loggerGone) return false;
  std::lock_guard g(g_holder.mutex);
  return g_holder.logger != nullptr;
}

std::string LoggerFolder() {
  if (g_loggerGone) return {};
  std::lock_guard g(g_holder.mutex);
  return g_holder.logger ? g_holder.logger->Folder() : std::string();
}

// The holder mutex stays held while pushing, so StopLogger cannot take the logger out in the
// middle of a Log.
void Log(std::string_view text) noexcept {
  if (g_loggerGone) return;
  try {
    std::lock_guard g(g_holder.mutex);
    if (g_holder.logger) g_holder.logger->Log(text);
  } catch (...) {
    // Out of memory while queueing a line: the log cannot take it, stderr may.
    std::fputs("Log: a line was lost (out of memory)\n", stderr);
  }
}

namespace {

// ("Settings", "user.ini", "bad header", "defaults used") gives "Settings: damaged file user.ini:
// bad header; defaults used".
std::string damagedFileLine(std::string_view Where, std::string_view File, std::string_view Damage,
                            std::string_view Kept) {
  std::string line(Where);
  line.append(": damaged file ").append(File).append(": ").append(Damage).append("; ");
  line.append(Kept);
  return line;
}

}  // namespace

void LogDamagedFile(std::string_view Where, std::string_view File, std::string_view Damage,
                    std::string_view Kept) noexcept {
  try {
    Log(damagedFileLine(Where, File, Damage, Kept));
  } catch (...) {
    // Out of memory while building the line: the log cannot take it, stderr may.
    std::fputs("Log: a damaged-file line was lost (out of memory)\n", stderr);
  }
}

// The line is built before locking. The whole line, without its time stamp, is the key for
// LogOnce, so a different Damage text for the same file is logged again.
void LogDamagedFileOnce(std::string_view Where, std::string_view File, std::string_view Damage,
                        std::string_view Kept) noexcept {
  if (g_loggerGone) return;
  try {
    const std::string line = damagedFileLine(Where, File, Damage, Kept);
    std::lock_guard g(g_holder.mutex);
    if (g_holder.logger) g_holder.logger->LogOnce(line);
  } catch (...) {
    std::fputs("Log: a damaged-file line was lost (out of memory)\n", stderr);
  }
}

// The holder mutex stays held during the file I/O, so concurrent Log calls wait for the flush.
void FlushLogger() {
  if (g_loggerGone) return;
  std::lock_guard g(g_holder.mutex);
  if (g_holder.logger) g_holder.logger->Flush();
}

// ---- debug categories ----

uint32_t ReadDebugFlags(const TMemIniFile& ini) {
  // Only keys are compared, without regard to case; values are not read, and keys that are not
  // category names are ignored.
  std::vector<std::string> keys = ini.ReadSection(kDebuggingSection);
  uint32_t flags = 0;
  for (int i = 0; i < kDebugCategoryCount; ++i)
    for (const auto& k : keys)
      if (AnsiSameText(k, DebugCategoryNames[i])) {
        // For example, key "duplicates" matches index 5 and sets 0x20, which is dbgDuplicates.
        flags |= 1u << i;
        break;
      }
  return flags;
}

std::vector<std::pair<std::string, bool>> FillDebugList(const TMemIniFile& ini) {
  uint32_t flags = ReadDebugFlags(ini);
  std::vector<std::pair<std::string, bool>> items;
  for (int i = 0; i < kDebugCategoryCount; ++i)
    items.emplace_back(DebugCategoryNames[i], (flags >> i) & 1);
  return items;
}

void SaveDebugList(TMemIniFile& ini, const std::vector<std::string>& tickedNames) {
  // Erasing first removes the names that are no longer ticked.
  ini.EraseSection(kDebuggingSection);
  for (const auto& n : tickedNames) ini.WriteString(kDebuggingSection, n, n);
}

std::string ThreadPriorityName(int level) {
  static const char* names[] = {"Idle",   "Lowest",  "Lower",       "Normal",
                                "Higher", "Highest", "TimeCritical"};
  // For example, 2 gives "Lower"; a negative level or anything above 6 gives "ERROR".
  return (level >= 0 && level <= 6) ? names[level] : "ERROR";
}

}  // namespace vel
