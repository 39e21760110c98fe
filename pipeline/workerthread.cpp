/*
 * Runs the worker thread that takes queued message keys, checks each one through a
 * TMessageCheckHook, and keeps the queue, the forced white and black list changes and the
 * statistics on disk across interruptions. Keys arrive through AddEntry, or through HandOverEntry
 * when no worker is held; they are appended to pending.ent and stamped with the worker's own
 * 32-bit tick. Step drives a run-mode state machine (Idle, Init, Working, Waiting, Uninit, Exit)
 * from requests that other threads post in RunModeRequest. Inihasbeenchanged rebuilds the engines
 * from user.ini, and the check journal lets the constructor recount statistics and finish or
 * recheck keys after an interrupted run. Queues are locked through LockList; the global Worker
 * slot guards its pointer with its own mutex.
 */
#include "pipeline/workerthread.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <unordered_set>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/folders.h"
#include "core/base/statusline.h"
#include "core/base/uniqueid.h"
#include "core/engines/blastprocessor.h"
#include "core/mail/outlookfolders.h"
#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"
#include "mailhost/api/rot.h"
#include "pipeline/connect2outlook.h"
#include "pipeline/messagekey.h"
#include "pipeline/spamactions.h"
#include "pipeline/userinikeys.h"

namespace vel {

// load gives null once the held worker's Execute has reached TRMDone.
TWorkerSlot Worker;

namespace {

// Queue stamps are 32-bit milliseconds of the worker's own tick, which starts here so that
// the small stamps 0 and 1 (reloaded and marked keys) always lie in the past; it is moved
// on by kTickShift before it could overflow, and the queued stamps with it.
constexpr int64_t kTickOrigin = int64_t(1) << 29;
constexpr int64_t kTickShift = int64_t(1) << 30;
// 2^29 + 2^30 = 1610612736 ms stays below INT32_MAX, so a relative tick under this limit always
// fits an int32.
constexpr int64_t kTickLimit = kTickOrigin + kTickShift;
// A shifted stamp is floored here, so a very old stamp stays in the past instead of wrapping.
constexpr int32_t kOldestStamp = -(int32_t(1) << 30);

// Largest queue file read at start.
constexpr uint64_t kMaxQueueFileBytes = 64ull << 20;
// Characters of a forced change's address that are used.
constexpr size_t kMaxForcedAddress = 2000;

constexpr const char* kPendingFlushFailure = "TWorker.Execute Exception WriteFile pending.ent";
constexpr const char* kStatisticsWriteFailure =
    "TWorker.CheckMessageItem Exception statistic write";

// A failure line with the error text the system gave.
std::string withCause(const char* Line, const std::exception& Error) {
  return std::string(Line) + ": " + Error.what();
}

void logBasics(const std::string& line) {
  if (DebugOn(dbgWorkerBasics)) Log(line);
}

std::string boolDigit(bool b) { return b ? "1" : "0"; }

int64_t monoNow() { return clock().monotonicMs(); }

// The text of a queue's list as a string list writes it: one entry per line, CR LF (First,
// when given, before the entries).
std::string queueText(const TQueueList& List, const std::optional<std::string>& First = {}) {
  std::string text;
  // writePending passes m_current here, so the key being checked stays in the file.
  if (First) text += *First + "\r\n";
  for (const TQueueEntry& e : List) {
    text += e.Text;
    text += "\r\n";
  }
  return text;
}

bool hasControlBytes(std::string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char c) {
    // Bytes below 0x20 and DEL count, so a CR, LF or tab inside a line makes it unreadable.
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
  });
}

// A line of pending.ent that a write of a key gave: no control bytes, an EntryID.
bool readableKey(const std::string& Line) {
  return Line.size() <= kMaxMessageKeyLength && !hasControlBytes(Line) &&
         !ParseMessageKey(Line).EntryID.empty();
}

// A line of forceadd.ent: a known kind and an address without control bytes.
bool readableForcedChange(const std::string& Line) {
  // A kind byte plus at least one address byte, with the kind in the enum range from
  // TaddWBEJaddwhite to TaddWBEJaddautowhite.
  if (Line.size() < 2 || Line.size() > kMaxMessageKeyLength) return false;
  const char kind = Line[0];
  return kind >= TaddWBEJaddwhite && kind <= TaddWBEJaddautowhite &&
         !hasControlBytes(std::string_view(Line).substr(1));
}

}  // namespace

std::shared_ptr<TWorker> TWorkerSlot::load() const {
  std::shared_ptr<TWorker> w;
  {
    std::lock_guard g(m_mutex);
    // Only the pointer copy is taken under the lock; the run-mode check runs outside it.
    w = m_worker;
  }
  if (w && w->CurrentRunMode() == TRMDone) return nullptr;
  return w;
}

void TWorkerSlot::store(std::shared_ptr<TWorker> W) {
  {
    std::lock_guard g(m_mutex);
    // After the swap W holds the old worker, whose destructor joins its thread and writes files
    // once this scope ends.
    m_worker.swap(W);
  }
  // W, the worker held before, is released here, outside the lock.
}

std::shared_ptr<TWorker> TWorkerSlot::take() {
  std::lock_guard g(m_mutex);
  return std::exchange(m_worker, nullptr);
}

std::shared_ptr<TWorker> TWorker::Create(bool CreateSuspended,
                                         std::shared_ptr<TMessageCheckHook> Check,
                                         bool ResumeOnRequest) {
  std::shared_ptr<TWorker> w(new TWorker(std::move(Check), ResumeOnRequest));
  if (!CreateSuspended) w->Resume();
  return w;
}

TWorker::TWorker(std::shared_ptr<TMessageCheckHook> Check, bool ResumeOnRequest)
    : TThreadBase("TWorker"),
      m_check(std::move(Check)),
      m_resumeOnRequest(ResumeOnRequest),
      m_dataFolder(GetDataFolder()),
      m_pendingAppend(m_dataFolder + kPendingEnt),
      m_journal(m_dataFolder + kCheckJournal) {
  logBasics("TWorker.Create in ThreadID=" + IntToStr(static_cast<int64_t>(::gettid())));
  // Until a config is read the discard time is 60 s, which bounds the idle deadline of a worker
  // that has not read user.ini.
  m_config.fdiscardseconds = 60;
  // The base is chosen so that tickNow returns kTickOrigin right now.
  m_tickBase = monoNow() - kTickOrigin;
  // The queues are loaded before the journal is recovered, because recovery looks keys up in
  // fpending.
  loadQueueFile(kPendingEnt, fpending);
  loadQueueFile(kForceAddEnt, fforceadd);
  for (const char* sub : {kFoodFolder, kRottenFolder, kStatisticsFolder, kStatisticsGeoipFolder}) {
    std::error_code ec;
    std::filesystem::create_directories(m_dataFolder + sub, ec);
  }
  recoverJournal();
  // A rewrite is owed when loading found damage or recovery removed keys.
  if (m_pendingOwed) writePending(true, kPendingFlushFailure);
  logBasics("TWorker.Create out");
}

TWorker::~TWorker() {
  // The thread is stopped first, so nothing runs alongside the teardown below.
  StopAndJoin();
  logBasics("TWorker.destroy in");
  // Forced changes are applied to the lists still open before the lists are freed.
  HandleForcedWhiteBlackAdds();
  m_engines.fwhitelist.reset();
  m_engines.fblacklist.reset();
  m_engines.DupeChecker.reset();
  StopHostresolver();
  // Counts still in memory (a worker whose loop never released its engines).
  SaveResults(true);
  FlushPendingFile();
  logBasics("TWorker.destroy out processinits=" + IntToStr(processinits));
}

// ---------------------------------------------------------------- queues and files

void TWorker::loadQueueFile(const char* FileName, TThreadSafeStringQueue& Queue) {
  const std::string name = m_dataFolder + FileName;
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return;
  auto text = ReadWholeFile(name, kMaxQueueFileBytes);
  if (!text) {
    Log("TWorker.Create Exception can't read " + name);
    return;
  }
  // One loader serves both queues; only pending.ent gets key checks, torn-line handling and the
  // index.
  const bool pending = &Queue == &fpending;
  LockedQueueList list = Queue.LockList();
  list->clear();
  // A last line without line end is the rest of a write cut short (a key every write ends
  // with CR LF): it is no key, and the file is rewritten before anything is appended to it.
  // (Cut between CR and LF, the key is whole.)
  if (pending && !text->empty() && text->back() != '\n') m_pendingOwed = true;
  // Torn means the text ends in neither LF nor CR; text ending in a bare CR owes a rewrite but
  // keeps its last key.
  const bool torn = pending && !text->empty() && text->back() != '\n' && text->back() != '\r';
  std::vector<std::string> lines = SplitLines(*text);
  if (torn && !lines.empty()) lines.pop_back();
  int64_t unreadable = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!(pending ? readableKey(line) : readableForcedChange(line))) {
      ++unreadable;
      continue;
    }
    // A loaded key gets stamp 0, which lies before the tick origin, so it is due at once unless
    // the check delay exceeds the tick.
    list->push_back(TQueueEntry{line, 0});
    if (pending) pendingIndexAdd(line);
  }
  if (unreadable == 0 && !torn) return;
  // The file is rewritten without the damaged lines before anything is appended to it.
  if (pending) m_pendingOwed = true;
  // For example "2 lines unreadable, the last line cut short".
  std::string damage = unreadable ? IntToStr(unreadable) + " lines unreadable" : "";
  if (torn) damage += std::string(damage.empty() ? "" : ", ") + "the last line cut short";
  LogDamagedFile(
      "TWorker.Create", name, damage,
      "skipped, " + IntToStr(int64_t(list->size())) + (pending ? " keys kept" : " changes kept"));
}

void TWorker::pendingIndexAdd(const std::string& Key) {
  // A case-insensitive count: a key added twice needs two removes before the index forgets it.
  ++m_pendingIndex[AnsiLowerCase(Key)];
}

void TWorker::pendingIndexRemove(const std::string& Key) {
  auto it = m_pendingIndex.find(AnsiLowerCase(Key));
  if (it != m_pendingIndex.end() && --it->second <= 0) m_pendingIndex.erase(it);
}

int32_t TWorker::tickNow(TQueueList& Pending) {
  int64_t rel = monoNow() - m_tickBase;
  // Example: at rel = 2^29 + 2^30 the shift is 2^30 and rel becomes 2^29; for a longer gap the
  // shift is the largest multiple of 2^30 that keeps rel at or above kTickOrigin.
  if (rel >= kTickLimit) {
    const int64_t shift = ((rel - kTickOrigin) / kTickShift) * kTickShift;
    m_tickBase += shift;
    rel -= shift;
    for (TQueueEntry& e : Pending)
      e.Object = static_cast<int32_t>(std::max<int64_t>(int64_t(e.Object) - shift, kOldestStamp));
  }
  return static_cast<int32_t>(rel);
}

void TWorker::writePending(bool Force, const char* FailureLine) {
  LockedQueueList pending = fpending.LockList();
  const int64_t now = monoNow();
  // Unforced writes come at most once per kPendingWriteIntervalMs; a skipped write stays owed for
  // a later forced flush.
  if (!Force && now - m_lastPendingWrite < kPendingWriteIntervalMs) {
    m_pendingOwed = true;
    return;
  }
  m_pendingOwed = false;
  m_lastPendingWrite = now;
  const std::string text = queueText(*pending, m_current);
  // The rewrite puts a new file in place: appends go to that one.
  m_pendingAppend.Close();
  try {
    WriteFileAtomic(m_dataFolder + kPendingEnt, text);
  } catch (const std::exception& e) {
    // Due keeps a repeated error from being logged again on every try.
    if (m_pendingFailure.Due(e.what())) Log(withCause(FailureLine, e));
    m_pendingOwed = true;
    return;
  }
  m_pendingFailure.Clear();
  // The file now holds exactly the queue: what the journal kept for the keys that left it
  // can go.
  try {
    std::unordered_set<std::string> queued;
    for (const std::string& line : SplitLines(text)) queued.insert(line);
    // The journal keeps only records whose key is among the lines just written, m_current
    // included.
    m_journal.Compact([&](const std::string& key) { return queued.count(key) > 0; });
  } catch (const std::exception& e) {
    Log(withCause("TWorker.Execute Exception WriteFile checkjournal.ent", e));
  }
}

void TWorker::recoverJournal() {
  CheckJournal::Recovery r;
  try {
    r = m_journal.Read();
  } catch (const std::exception& e) {
    Log(withCause("TWorker.Create Exception reading checkjournal.ent", e));
    return;
  }
  if (r.Unapplied.empty() && r.Finished.empty() && r.Uncommitted.empty()) return;
  // Committed checks not counted yet: their statistics files, written now.
  std::vector<std::string> files;
  // Each affected file is read once, gets all of its increments, and is written once.
  for (const StatIncrement& inc : r.Unapplied)
    if (std::find(files.begin(), files.end(), inc.File) == files.end()) files.push_back(inc.File);
  for (const std::string& file : files) {
    TMemIniFile ini(file);
    for (const StatIncrement& inc : r.Unapplied)
      if (inc.File == file) IncStatistic(ini, inc.Section, inc.Name);
    // Written through writeStatisticsFile, so the journal records this write too.
    writeStatisticsFile(ini, kStatisticsWriteFailure);
  }
  // Their keys: checked once already (a spam message may still owe its move), or perhaps
  // saved right before the end (the message tells).
  int finished = 0;
  {
    LockedQueueList pending = fpending.LockList();
    TQueueList& list = *pending;
    auto queued = [&](const std::string& key) {
      return std::find_if(list.begin(), list.end(),
                          [&](const TQueueEntry& e) { return e.Text == key; });
    };
    for (const auto& [key, move] : r.Finished) {
      auto it = queued(key);
      if (it == list.end()) continue;
      ++finished;
      // A finished key whose move is still owed stays queued and is handed to finishKey; any other
      // finished key leaves the queue.
      if (move) {
        m_unfinished[key] = Unfinished{true, {}, {}};
      } else {
        list.erase(it);
        pendingIndexRemove(key);
        m_pendingOwed = true;
      }
    }
    // (A record without stamp saves nothing: its key is simply checked again.)
    for (const CheckJournal::Unsure& u : r.Uncommitted)
      if (!u.Stamp.empty() && queued(u.Key) != list.end())
        m_unfinished[u.Key] = Unfinished{u.Move, u.Stamp, u.Increments};
  }
  Log("TWorker.Create interrupted checks: " + IntToStr(int64_t(r.Finished.size())) +
      " saved before the end, " + IntToStr(int64_t(r.Unapplied.size())) +
      " statistics counts added, " + IntToStr(int64_t(finished)) + " keys finished, " +
      IntToStr(int64_t(r.Uncommitted.size())) + " perhaps saved");
}

void TWorker::FlushPendingFile() {
  bool owed;
  {
    LockedQueueList pending = fpending.LockList();
    // Read under the queue lock, because AddEntry sets it under that lock.
    owed = m_pendingOwed;
  }
  if (owed) writePending(true, kPendingFlushFailure);
}

void TWorker::writeForceAdd(const TQueueList& ForceAdd, const char* FailureLine) {
  try {
    WriteFileAtomic(m_dataFolder + kForceAddEnt, queueText(ForceAdd));
  } catch (...) {
    // Any failure is logged only as the given line; the queue in memory is kept.
    Log(FailureLine);
  }
}

void TWorker::AddEntry(const std::string& Key, int32_t Stamp) {
  {
    LockedQueueList pending = fpending.LockList();
    // A key already queued, compared case-insensitively, is not added again, but the wake-up below
    // still happens.
    if (!m_pendingIndex.count(AnsiLowerCase(Key))) {
      // kStampNow stamps the key 5 s in the past, so with a check delay of d seconds it is due
      // after d*1000 - 5000 ms, at once when d is 5 or less.
      const int32_t stamp = Stamp == kStampNow ? tickNow(*pending) - 5000 : Stamp;
      pending->push_back(TQueueEntry{Key, stamp});
      pendingIndexAdd(Key);
      // On disk before the caller goes on; the worker compacts the file later.
      try {
        // If the append fails, the owed rewrite later puts the key on disk.
        m_pendingAppend.Append(Key + "\r\n");
      } catch (const std::exception& e) {
        if (m_pendingFailure.Due(e.what()))
          Log(withCause("TWorker.AddEntry Exception WriteFile", e));
        m_pendingOwed = true;
      }
    }
  }
  // A wake-up never replaces a request still pending: a reload or a release asked for before
  // this key must still happen, and the queue brings the worker to work after it.
  if (!fstop) {
    uint8_t none = TRMNone;
    // Turns only TRMNone into TRMInit.
    RunModeRequest.compare_exchange_strong(none, TRMInit);
  }
  wake();
  resumeOnRequest();
}

void TWorker::AddWhiteBlackEntry(const std::string& Address, TForceAddKind Kind) {
  logBasics("TWorker.AddWhiteBlackEntry in adress=" + Address);
  LockedQueueList forceAdd = fforceadd.LockList();
  // The kind byte comes first, then the address, the form readableForcedChange expects at load.
  forceAdd->push_back(TQueueEntry{std::string(1, static_cast<char>(Kind)) + Address, 0});
  // Each addition rewrites the whole file under the queue lock.
  writeForceAdd(*forceAdd, "TWorker.AddWhiteBlackEntry Exception WriteFile");
}

void TWorker::AddDNSBLUnCacheIP(const std::string& Address) {
  logBasics("TWorker.AddDNSBLUnCacheIP in ipnummer=" + Address);
  funcache.Push(Address);
}

void TWorker::resumeOnRequest() {
  if (m_resumeOnRequest) Resume();
}

void TWorker::RequestRunMode(TRunMode Request) {
  // Unlike AddEntry, this overwrites any request still pending.
  RunModeRequest = Request;
  wake();
  resumeOnRequest();
}

void TWorker::RequestStop() {
  fstop = true;
  RunModeRequest = TRMExit;
  Terminate();
  wake();
  resumeOnRequest();
}

bool TWorker::FirstEntryDue() {
  LockedQueueList pending = fpending.LockList();
  return firstEntryDue(*pending);
}

bool TWorker::firstEntryDue(TQueueList& Pending) {
  // No key is due during a pause after failed saves, or when the queue is empty.
  if (monoNow() < m_queuePausedUntil || Pending.empty()) return false;
  const int64_t now = tickNow(Pending);
  // Due once the tick passes stamp plus check delay: with a delay of 30 and stamp 1000, once the
  // tick exceeds 31000.
  return now > int64_t(Pending.front().Object) + int64_t(m_config.fcheckdelay) * 1000;
}

// ---------------------------------------------------------------- forced changes

bool TWorker::listKnownOff(bool White) const {
  // The switches read 0 only when the last config turned that list off; a null list whose switch
  // is on keeps its changes for later.
  return (White ? m_whiteSwitch.load() : m_blackSwitch.load()) == 0;
}

void TWorker::HandleForcedWhiteBlackAdds() {
  logBasics("TWorker.HandleForcedWhiteBlackAdds in count=" + IntToStr(fforceadd.Count()));
  std::vector<TQueueEntry> taken;
  {
    LockedQueueList list = fforceadd.LockList();
    // Taken out under the lock, so changes added meanwhile go to the live queue and are not lost.
    taken.assign(list->begin(), list->end());
    list->clear();
  }
  std::vector<TQueueEntry> kept;
  size_t i = 0;
  bool failed = false;
  try {
    for (; i < taken.size(); ++i) {
      const std::string& entry = taken[i].Text;
      if (entry.empty()) continue;
      const char kind = entry[0];
      // At most kMaxForcedAddress bytes of the address are used.
      const std::string address = entry.substr(1, kMaxForcedAddress);
      const bool white = kind == TaddWBEJaddwhite || kind == TaddWBEJremovewhite ||
                         kind == TaddWBEJaddautowhite;
      const bool black = kind == TaddWBEJaddblack || kind == TaddWBEJremoveblack;
      // Entries of an unknown kind are dropped.
      if (!white && !black) continue;
      TWBList* list = white ? m_engines.fwhitelist.get() : m_engines.fblacklist.get();
      if (!list) {
        if (listKnownOff(white))
          Log(std::string("TWorker.HandleForcedWhiteBlackAdds ") +
              (white ? "whitelist" : "blacklist") + " off, dropped=" + address);
        else
          kept.push_back(taken[i]);
        continue;
      }
      switch (kind) {
        case TaddWBEJaddwhite:
        case TaddWBEJaddblack:
          list->AddItem(address);
          break;
        case TaddWBEJremoveblack:
        case TaddWBEJremovewhite:
          list->RemoveItem(address);
          break;
        case TaddWBEJaddautowhite:
          logBasics("TWorker.HandleForcedWhiteBlackAdds TaddWBEJaddautowhite=" + address);
          list->AddAutoWhiteCandidate(address);
          break;
      }
    }
  } catch (...) {
    Log("TWorker.HandleForcedWhiteBlackAdds Exception");
    failed = true;
    // The entry that was being applied when the exception came is dropped; everything after it is
    // queued again.
    ++i;  // the entry being applied is lost
  }
  // What the white list took in (candidates, ended automatic entries; also those of an earlier
  // call whose save failed) reaches its data files before forceadd.ent forgets it: a kill in
  // between costs nothing, the changes are applied once more at the next start. A failed
  // save leaves forceadd.ent as it is.
  bool saved = true;
  // The save runs only when entries were taken and none raised.
  if (!failed && !taken.empty() && m_engines.fwhitelist) {
    try {
      m_engines.fwhitelist->savedatafiles();
    } catch (const std::exception& e) {
      Log(withCause("TWorker.HandleForcedWhiteBlackAdds Exception", e));
      saved = false;
    }
  }
  {
    LockedQueueList list = fforceadd.LockList();
    // The final order is: kept entries, then the unapplied rest, then entries added during the
    // call.
    if (failed) list->insert(list->begin(), taken.begin() + static_cast<long>(i), taken.end());
    list->insert(list->begin(), kept.begin(), kept.end());
    // The file is rewritten only after success; otherwise it still holds the taken entries from
    // before.
    if (!failed && saved) writeForceAdd(*list, "TWorker.HandleForcedWhiteBlackAdds Exception");
  }
  logBasics("TWorker.HandleForcedWhiteBlackAdds out");
}

void TWorker::HandleDNSBLUncache() {
  logBasics("TWorker.HandleDNSBLUncache in count=" + IntToStr(funcache.Count()));
  TQueueEntry e;
  while (funcache.PopEntry(e))
    if (m_engines.Resolver) m_engines.Resolver->RemoveFromCache(e.Text);
  logBasics("TWorker.HandleDNSBLUncache out");
}

void TWorker::StopHostresolver() {
  logBasics("TWorker.StopHostresolver in");
  try {
    if (m_engines.Resolver) {
      m_engines.Resolver->Stop();
      m_engines.Resolver.reset();
    }
  } catch (...) {
    Log("TWorker.StopHostresolver Exeption");
  }
  logBasics("TWorker.StopHostresolver out");
}

void TWorker::discardopenitems() {
  logBasics("TWorker.discardopenitems in");
  try {
    HandleForcedWhiteBlackAdds();
    TWorkerEngines& e = m_engines;
    // Resolver, Statistics and DnsblCatalogue are not touched here; callers release those
    // themselves.
    e.fwhitelist.reset();
    e.fblacklist.reset();
    e.Neutrals.reset();
    e.ScriptEngine.reset();
    e.GeoIP.reset();
    e.DupeChecker.reset();
    e.Languages.reset();
    e.ActiveLanguages.reset();
    e.RuleProcessor.reset();
    e.fBlastGraham.reset();
  } catch (...) {
    Log("TWorker.discardopenitems Exception");
  }
  logBasics("TWorker.discardopenitems out");
}

void TWorker::InitIDPrefix() {
  fidprefix = MakeUniqueID(0);
  fidcounter = 0;
}

std::string TWorker::NewMessageID() { return AppendIDCounter(fidprefix, fidcounter++); }

// ---------------------------------------------------------------- configuration

void TWorker::Inihasbeenchanged() {
  logBasics("TWorker.Inihasbeenchanged in");
  // Counts are saved before the statistics file is released, the resolver is stopped, and the hook
  // hears that the engines are gone before any rebuild.
  m_engines.DnsblCatalogue.reset();
  // Counts not written yet are written before the file is read again.
  SaveResults(true);
  m_engines.Statistics.reset();
  StopHostresolver();
  if (m_check) m_check->EnginesReleased(*this);

  // Read through readUserIni, so the file stamps are recorded for InitWBlists.
  std::unique_ptr<TMemIniFile> ini = readUserIni();
  m_engines.DnsblCatalogue = OpenDnsblIni();
  m_engines.Statistics = OpenStatisticsIni();
  // This runs before the new config is read, so pending forced changes are applied to the old
  // lists and under the old switches.
  discardopenitems();

  // The previous config is passed, so fields such as IncludeProfileName can carry over.
  m_config = ReadWorkerConfig(*ini, m_config);
  m_configRead = true;
  // The switches feed listKnownOff; m_listSettings lets InitWBlists skip rereading an unchanged
  // user.ini.
  m_whiteSwitch = m_config.WhitelistEnabled ? 1 : 0;
  m_blackSwitch = m_config.BlacklistEnabled ? 1 : 0;
  m_listSettings = {m_config.WhitelistEnabled, m_config.BlacklistEnabled, m_config.DoAutoWhite,
                    m_config.AutoWhite, m_config.CleanAuto};
  SetPriority(static_cast<TThreadPriority>(m_config.fpriority));

  // Each engine on its own: one that fails is off for this build.
  auto build = [](const char* name, const auto& step) {
    try {
      step();
    } catch (const std::exception& ex) {
      Log(std::string("TWorker.Inihasbeenchanged Exception: ") + name + " " + ex.what());
      PostStatus(std::string(name) + kEngineOffStatus);
    } catch (...) {
      Log(std::string("TWorker.Inihasbeenchanged Exception: ") + name);
      PostStatus(std::string(name) + kEngineOffStatus);
    }
  };
  TWorkerEngines& e = m_engines;
  const TWorkerConfig& c = m_config;
  e.UrlZonesPresent = false;
  build("DNSBL", [&] {
    bool urlZones = false;
    e.Resolver = BuildResolver(c, *e.DnsblCatalogue, m_dataFolder, urlZones);
    e.UrlZonesPresent = urlZones;
  });
  // The neutrals are loaded only when a resolver was built.
  if (e.Resolver) build("DNSBL neutrals", [&] { e.Neutrals = LoadNeutrals(m_dataFolder); });
  build("BLAST", [&] { e.fBlastGraham = BuildBlastRater(c, m_dataFolder); });
  build("Dupechecker", [&] { e.DupeChecker = BuildDupeChecker(c, m_dataFolder); });
  build("GeoIP", [&] { e.GeoIP = BuildGeoIP(c, m_dataFolder); });
  build("Filters", [&] { e.RuleProcessor = BuildRuleProcessor(c, m_dataFolder); });
  build("Languages", [&] {
    e.Languages = BuildLanguages(c, GetProgramFolder());
    // The active languages are copied only when the collection was built.
    if (e.Languages) e.ActiveLanguages = std::make_unique<std::vector<std::string>>(c.SpamLanguages);
  });
  logBasics("TWorker.Inihasbeenchanged out");
}

void TWorker::ApplyStatistics(const std::vector<StatIncrement>& Increments) {
  TMemIniFile* kept = m_engines.Statistics.get();
  for (const StatIncrement& inc : Increments) {
    // Counts for the kept month file go to its ini; others go to one ini per file name in
    // m_otherStatistics, made at that file's first count.
    TMemIniFile* ini = kept && inc.File == kept->FileName() ? kept : nullptr;
    if (!ini) {
      auto& other = m_otherStatistics[inc.File];
      if (!other) other = std::make_unique<TMemIniFile>(inc.File);
      ini = other.get();
    }
    IncStatistic(*ini, inc.Section, inc.Name);
    m_statisticsOwed = true;
  }
}

bool TWorker::WriteStatistics(const char* FailureLine) {
  // With no kept statistics file, that part counts as written.
  bool ok = !m_engines.Statistics || writeStatisticsFile(*m_engines.Statistics, FailureLine);
  // The other files are read again at their next count; one whose write failed is kept.
  for (auto it = m_otherStatistics.begin(); it != m_otherStatistics.end();) {
    if (writeStatisticsFile(*it->second, FailureLine)) {
      it = m_otherStatistics.erase(it);
    } else {
      ok = false;
      ++it;
    }
  }
  // A failed write is tried again at the next save.
  m_statisticsOwed = !ok;
  return ok;
}

void TWorker::SaveResults(bool Force, const char* FailureLine) {
  // Owed includes learning files that have not been synced.
  const bool owed = m_statisticsOwed || m_learned.Owed() > 0;
  if (!Force && !owed) return;
  const int64_t now = monoNow();
  const std::string month = FormatDateTime("yyyy-mm", Now());
  // An unforced save comes at most once per kResultsWriteIntervalMs, but a change of month saves
  // at once.
  if (!Force && now - m_lastResultsSave < kResultsWriteIntervalMs && month == m_resultsMonth)
    return;
  // The interval runs from the last save that wrote counts.
  if (owed) m_lastResultsSave = now;
  m_resultsMonth = month;
  WriteStatistics(FailureLine ? FailureLine : kStatisticsWriteFailure);
  // Learning files are synced on every save that gets this far, forced or not.
  if (!m_learned.Sync()) Log("TWorker.CheckMessageItem Exception sync of learning files");
}

bool TWorker::writeStatisticsFile(TMemIniFile& Ini, const char* FailureLine) {
  const std::string text = Ini.GetText();
  try {
    // The journal learns the new content first: at the next start, a file that shows it
    // holds every committed check before this line.
    m_journal.BeforeWrite(Ini.FileName(), text);
    WriteFileAtomic(Ini.FileName(), text);
  } catch (const std::exception& e) {
    Log(withCause(FailureLine, e));
    return false;
  }
  // Marked as written only after the atomic write succeeded.
  m_journal.Written(Ini.FileName());
  return true;
}

std::unique_ptr<TMemIniFile> TWorker::readUserIni() {
  const std::string name = m_dataFolder + kUserIni;
  // Taken before the read: a change while it reads is seen at the next look.
  const TFileStamp before = GetFileStamp(name);
  std::unique_ptr<TMemIniFile> ini = OpenUserIni();
  m_userIniRead = {{name, before}};
  // OpenUserIni may open a different file; its stamp is recorded as well, so a change in either
  // counts.
  if (ini->FileName() != name)
    m_userIniRead.emplace_back(ini->FileName(), GetFileStamp(ini->FileName()));
  return ini;
}

bool TWorker::userIniChanged() const {
  // Nothing read yet counts as changed.
  if (m_userIniRead.empty()) return true;
  for (const auto& [name, stamp] : m_userIniRead)
    if (!(GetFileStamp(name) == stamp)) return true;
  return false;
}

void TWorker::InitWBlists() {
  logBasics("TWorker.InitWBlists in");
  // The file is read again only when a stamp changed; otherwise the settings of the last read are
  // used.
  if (userIniChanged()) {
    std::unique_ptr<TMemIniFile> ini = readUserIni();
    m_listSettings = {ReadKeyBool(*ini, userini::WhitelistEnabled),
                      ReadKeyBool(*ini, userini::BlacklistEnabled),
                      ReadKeyBool(*ini, userini::WhitelistDoAutoWhite),
                      ReadKeyInt(*ini, userini::WhitelistAutoWhite),
                      ReadKeyInt(*ini, userini::WhitelistCleanAuto)};
  }
  const ListSettings& l = m_listSettings;
  m_whiteSwitch = l.White ? 1 : 0;
  m_blackSwitch = l.Black ? 1 : 0;
  if (DebugOn(dbgWorkerBasics)) {
    Log("TWorker.InitWBlists fwhitelist=nil " + boolDigit(!m_engines.fwhitelist));
    Log("TWorker.InitWBlists fblacklist=nil " + boolDigit(!m_engines.fblacklist));
    Log("TWorker.InitWBlists whitelist enabled " + boolDigit(l.White));
    Log("TWorker.InitWBlists blacklist enabled " + boolDigit(l.Black));
  }
  const std::string& d = m_dataFolder;
  // A list is built only when absent and switched on; an existing list is kept even if its
  // settings changed.
  if (!m_engines.fwhitelist && l.White) {
    try {
      m_engines.fwhitelist = std::make_unique<TWBList>(d + kWhitelistOn, d + kNeverWhitelistOn,
                                                       d + kWhitelistFilesFolder, d + kListsBase,
                                                       l.DoAutoWhite, l.AutoWhite, l.CleanAuto);
    } catch (...) {
      Log("TWorker.InitWBlists Exception whitelist");
      PostStatus(std::string("Whitelist") + kEngineOffStatus);
    }
  }
  if (!m_engines.fblacklist && l.Black) {
    try {
      // The blacklist gets no never-list file, no base and no automatic entries.
      m_engines.fblacklist = std::make_unique<TWBList>(d + kBlacklistOn, std::string(),
                                                       d + kBlacklistFilesFolder, std::string(),
                                                       false, 0, 0);
    } catch (...) {
      Log("TWorker.InitWBlists Exception blacklist");
      PostStatus(std::string("Blacklist") + kEngineOffStatus);
    }
  }
  logBasics("TWorker.InitWBlists out");
}

// ---------------------------------------------------------------- the thread

void TWorker::wake() {
  {
    std::lock_guard g(m_wakeMutex);
    // The flag is set under the mutex, so a wake between a waiter's check and its wait is not
    // lost.
    m_wakeSignalled = true;
  }
  m_wakeCv.notify_all();
}

void TWorker::consumeWake() {
  std::lock_guard g(m_wakeMutex);
  m_wakeSignalled = false;
}

void TWorker::waitWake(int64_t Ms) {
  std::unique_lock l(m_wakeMutex);
  // Waits up to Ms and ends early on a wake or a stop; the flag is cleared afterwards either way.
  clock().waitFor(l, m_wakeCv, Ms, [this] { return m_wakeSignalled || fstop.load(); });
  m_wakeSignalled = false;
}

bool TWorker::clearRequest(uint8_t Request) {
  // Clears only if the request is still the one acted on, so a newer request posted meanwhile
  // survives.
  return RunModeRequest.compare_exchange_strong(Request, TRMNone);
}

void TWorker::setIdleDeadline() {
  // For example, discard 300 and delay 0 give a deadline 300 s from now.
  fidledeadline =
      monoNow() + (int64_t(m_config.fdiscardseconds) + int64_t(m_config.fcheckdelay)) * 1000;
}

void TWorker::InitOLConnection() {
  try {
    Log("TWorker.Execute: InitOLConnection in Ib");
    m_comInited = mailhost::Succeeded(mailhost::CoInitialize());
    m_mapiInited = mailhost::Succeeded(mailhost::MAPIInitialize());
    Log("TWorker.Execute: InitOLConnection in IIa");
    OutlookConnector(m_application);
    // Marked connected once the connector returns without raising; the folder code gets the
    // application only when there is one.
    m_connected = true;
    if (m_application) SetOutlookAPP4folders(m_application);
  } catch (...) {
    Log("TWorker.Execute: InitOLConnection Exception");
  }
}

void TWorker::ExitOLConnection() {
  try {
    if (m_connected) OutlookDisconnector(m_application);
    m_connected = false;
    m_application.reset();
    m_nameSpace.reset();
    if (m_mapiInited) mailhost::MAPIUninitialize();
    m_mapiInited = false;
    if (m_comInited) mailhost::CoUninitialize();
    m_comInited = false;
  } catch (...) {
    Log("TWorker.Execute: ExitOLConnection Exception");
  }
}

void TWorker::InitProcessing() {
  if (fprocessinited) return;
  // step records how far init got, for the exception log line.
  int step = 0;
  try {
    logBasics("TWorker.Execute: Init in Ia");
    step = 1;
    logBasics("TWorker.Execute: Init in IIb");
    if (!m_application) throw std::runtime_error("no Application");
    m_nameSpace = m_application->GetNamespace("MAPI");
    step = 2;
    logBasics("TWorker.Execute: Init in III");
    Inihasbeenchanged();
    step = 3;
    logBasics("TWorker.Execute: Init in IV");
    InitIDPrefix();
    step = 4;
    ++processinits;
    // Set only when every step succeeded; a failed init is tried again at the next TRMInit.
    fprocessinited = true;
    logBasics("TWorker.Execute: Init done processinits=" + IntToStr(processinits));
  } catch (...) {
    Log("TWorker.Execute: Init Exception at " + IntToStr(step));
  }
}

void TWorker::ExitProcessing(bool Shutdown) {
  if (!fprocessinited) return;
  try {
    logBasics("TWorker.Execute: Exit in shutdown=" + boolDigit(Shutdown));
    discardopenitems();
    if (m_check) m_check->EnginesReleased(*this);
    StopHostresolver();
    m_nameSpace.reset();
    SaveResults(true, "TWorker.Execute: Exit Exception");
    m_engines.Statistics.reset();
    m_otherStatistics.clear();
    // The owed flag is cleared together with the statistics files it referred to.
    m_statisticsOwed = false;
    m_engines.DnsblCatalogue.reset();
    --processinits;
    fprocessinited = false;
    logBasics("TWorker.Execute: Exit done processinits=" + IntToStr(processinits));
  } catch (...) {
    Log("TWorker.Execute: Exit Exception");
  }
}

CheckOutcome TWorker::checkKey(const std::string& Key) {
  if (!m_check) {
    Log("TWorker.Execute: no message check, dropped=" + Key);
    return CheckOutcome::Finished;
  }
  try {
    // The check reads the message through many calls: one state of the store for them all.
    m_storeReads = holdStoreReads();
    const CheckOutcome outcome = m_check->CheckMessageItem(*this, Key);
    EndStoreReads();
    return outcome;
  } catch (...) {
    EndStoreReads();
    Log("TWorker.Execute Exception in CheckMessageItem. Not good II.");
    // A raising check counts as finished, so the key is not retried.
    return CheckOutcome::Finished;
  }
}

void TWorker::EndStoreReads() {
  m_storeReads.reset();
}

std::unique_ptr<mailhost::StoreReadHold> TWorker::holdStoreReads() {
  try {
    if (m_application) return m_application->Services().HoldStoreReads();
  } catch (const std::exception& e) {
    Log(withCause("TWorker.Execute: store reads not held", e));
  }
  return nullptr;
}

CheckOutcome TWorker::finishKey(const std::string& Key, const Unfinished& What) {
  // With no hook, or an exception, the outcome stays NotSaved and the key gets a full check.
  CheckOutcome outcome = CheckOutcome::NotSaved;
  try {
    if (m_check) outcome = m_check->FinishMessageItem(*this, Key, What.Move, What.SavedStamp);
  } catch (...) {
    Log("TWorker.Execute Exception in CheckMessageItem. Not good II.");
  }
  if (outcome == CheckOutcome::NotSaved) return checkKey(Key);
  // A saved stamp means the check might have been saved before the end; its counts are journalled,
  // applied and saved now.
  if (!What.SavedStamp.empty()) {
    // Saved right before the end after all: counted now, once.
    try {
      m_journal.Record(Key, What.Increments);
    } catch (const std::exception& e) {
      Log(withCause("TWorker.Execute Exception WriteFile checkjournal.ent", e));
    }
    ApplyStatistics(What.Increments);
    SaveResults(false);
  }
  return outcome;
}

namespace {
// The pause after Failures earlier failures in a row.
int64_t retryPause(int Failures) {
  // The pause doubles from kSaveRetryFirstMs with each failure (the shift is capped at 16) and
  // never exceeds kSaveRetryLongestMs; 0, 1, 2 failures give 1x, 2x, 4x the first pause.
  return std::min(kSaveRetryFirstMs << std::min(Failures, 16), kSaveRetryLongestMs);
}
}  // namespace

void TWorker::requeueForRetry(const std::string& Key) {
  // The per-key delay grows with that key's failures; the queue-wide pause grows with failures in
  // a row.
  const int64_t delay = retryPause(m_saveFailures[Key]++);
  m_queuePausedUntil = monoNow() + retryPause(m_failedInARow++);
  {
    LockedQueueList pending = fpending.LockList();
    // Due after the pause, whatever the check delay.
    const int64_t stamp = int64_t(tickNow(*pending)) + delay - int64_t(m_config.fcheckdelay) * 1000;
    pending->push_back(
        TQueueEntry{Key, static_cast<int32_t>(std::clamp<int64_t>(stamp, INT32_MIN, INT32_MAX))});
    pendingIndexAdd(Key);
  }
  Log("TWorker.Execute: results not saved, tried again in " + IntToStr(delay / 1000) +
      " s: " + Key);
}

void TWorker::Step() {
  const uint8_t request = RunModeRequest.load();
  // Any pending request drops the mode to Idle, where stepIdle acts on it.
  if (request != TRMNone) {
    RunMode = TRMIdle;
    consumeWake();  // the request that woke the thread is taken up now
  }
  switch (RunMode.load()) {
    case TRMNone:
      RunMode = TRMIdle;
      break;
    case TRMIdle:
      stepIdle(request);
      break;
    case TRMInit:
      if (!fprocessinited) InitProcessing();
      SetPriority(static_cast<TThreadPriority>(m_config.fpriority));
      RunMode = TRMWorking;
      logBasics("TWorker.Execute: Execute=TRMInit");
      break;
    case TRMWorking:
      stepWorking();
      break;
    case TRMWaiting:
      stepWaiting();
      break;
    case TRMUninit:
      stepUninit();
      break;
    case TRMExit:
      // The file is forced to disk before fstop ends the loop in Execute.
      writePending(true, kPendingFlushFailure);
      fstop = true;
      break;
    default:
      waitWake(500);
      break;
  }
}

void TWorker::stepIdle(uint8_t Request) {
  switch (Request) {
    case TRMInit:
      PostStatus("Wake up ");
      logBasics("TWorker.Execute: current runmode=" + IntToStr(RunMode.load()) +
                " new runmode=TRMInit fprocessinited=" + boolDigit(fprocessinited));
      RunMode = TRMInit;
      // The mode is set before the request is cleared.
      clearRequest(Request);
      SetPriority(TThreadPriority::Higher);
      break;
    case TRMReloadIni:
      PostStatus("Reloading config...");
      logBasics("TWorker.Execute: new runmode=TRMIdle");
      clearRequest(Request);
      // Cleared before the reload, so a request posted during the reload is kept.
      Inihasbeenchanged();
      RunMode = TRMIdle;
      break;
    case TRMUninit:
      PostStatus("Suspending ");
      logBasics("TWorker.Execute: new runmode=TRMUninit");
      RunMode = TRMUninit;
      clearRequest(Request);
      break;
    case TRMExit:
      PostStatus("Exiting ");
      logBasics("TWorker.Execute: new runmode=TRMExit");
      RunMode = TRMExit;
      clearRequest(Request);
      break;
    default:
      // Unknown request values are simply discarded.
      if (Request != TRMNone) {
        clearRequest(Request);  // no meaning as a request
        break;
      }
      // The BLAST thread is resumed on every idle pass.
      if (auto blast = BlastThread.load()) blast->Resume();
      if (fpending.Count() > 0) {
        uint8_t none = TRMNone;
        // Queued keys start init without overriding another request.
        RunModeRequest.compare_exchange_strong(none, TRMInit);
      } else {
        FlushPendingFile();
        waitWake(500);
      }
      break;
  }
}

void TWorker::stepWorking() {
  try {
    SetPriority(static_cast<TThreadPriority>(m_config.fpriority));
    std::string key;
    int count = 0;
    bool due = false;
    {
      LockedQueueList pending = fpending.LockList();
      if (firstEntryDue(*pending)) {
        count = static_cast<int>(pending->size());
        key = std::move(pending->front().Text);
        pending->pop_front();
        pendingIndexRemove(key);
        // Set under the lock, so any write of the file in the meantime includes this key.
        m_current = key;  // stays in pending.ent until its check is over
        due = true;
      }
    }
    if (due) {
      logBasics("TWorker.Execute: Execute=" + key);
      PostStatus("Processing, " + IntToStr(count) + " queued", true);
      CheckOutcome outcome = CheckOutcome::Finished;
      // Taking the record out means a later run of this key gets a full check, not a finish.
      const auto unfinished = m_unfinished.extract(key);
      // With the program off, the key is dropped and counts as finished.
      if (!m_config.ProgramEnabled)
        Log("Velmorant OL is off, message not processed.");
      else if (unfinished)
        outcome = finishKey(key, unfinished.mapped());
      else
        outcome = checkKey(key);
      {
        LockedQueueList pending = fpending.LockList();
        m_current.reset();
      }
      if (outcome == CheckOutcome::RetryLater) {
        requeueForRetry(key);
      } else {
        // Any outcome except RetryLater resets both failure counters.
        m_saveFailures.erase(key);
        m_failedInARow = 0;
      }
      writePending(false, "TWorker.Execute Exception in CheckMessageItem. Not good I.");
    } else {
      // No key is due: flush the file and start the idle deadline in Waiting.
      writePending(true, kPendingFlushFailure);
      RunMode = TRMWaiting;
      setIdleDeadline();
    }
  } catch (...) {
    Log("TWorker.Execute Exception in TRMWorking ...---... Stopping Worker");
    // An exception here stops the worker.
    fstop = true;
  }
}

void TWorker::stepWaiting() {
  if (FirstEntryDue()) {
    RunMode = TRMWorking;
    return;
  }
  PostStatus("Idle, " + IntToStr(fpending.Count()) + " waiting");
  FlushPendingFile();
  SaveResults(false);
  // AddEntry wakes this wait: a new key is taken at once.
  waitWake(100);
  const uint8_t request = RunModeRequest.load();
  // Past the deadline, or with Uninit or Exit asked for, the worker uninits; the request itself
  // stays for Idle to handle.
  if (monoNow() > fidledeadline || request == TRMUninit || request == TRMExit) RunMode = TRMUninit;
}

void TWorker::stepUninit() {
  // Shutdown is true when an exit is being asked for.
  if (fprocessinited) ExitProcessing(RunModeRequest.load() == TRMExit);
  writePending(true, kPendingFlushFailure);
  try {
    if (!m_application) throw std::runtime_error("no Application");
    std::shared_ptr<mailhost::NameSpace> ns = m_application->GetNamespace("MAPI");
    // Old spam is removed after processing has ended, through a fresh namespace.
    if (m_check) m_check->RemoveOldSpam(*this, ns);
  } catch (...) {
    Log("TWorker.Execute: removing spam failed");
  }
  RunMode = TRMIdle;
}

void TWorker::Execute() {
  setIdleDeadline();
  RunMode = TRMNone;
  RunModeRequest = TRMNone;
  fprocessinited = false;
  {
    std::lock_guard g(m_wakeMutex);
    // The flag is preset, so the first wait returns at once.
    m_wakeSignalled = true;
  }
  // Start delay: about 6 seconds in waits of at most 2 seconds (the first returns at once).
  const int64_t begin = monoNow();
  while (monoNow() - begin <= 5000 && !fstop && !Terminated()) {
    // pending.ent is flushed on each pass of the start delay.
    FlushPendingFile();
    waitWake(2000);
  }
  if (!fstop && !Terminated()) InitOLConnection();

  while (!Terminated() && !fstop) {
    try {
      Step();
    } catch (...) {
      Log("TWorker.Execute: exception");
      // An exception from Step ends the loop and goes on to the teardown below.
      break;
    }
  }

  Log("TWorker.Execute: uniniting...");
  try {
    discardopenitems();
  } catch (...) {
    Log("TWorker.Execute: Exception while discarding open items");
  }
  ExitProcessing(true);
  ExitOLConnection();
  Log("TWorker.Execute: uninited");
  FlushPendingFile();
  // From here Worker gives none; its owner joins and frees this object from outside.
  RunMode = TRMDone;
}

void StopWorker(int64_t JoinTimeoutMs) {
  // The slot is emptied first, so HandOverEntry no longer reaches this worker.
  std::shared_ptr<TWorker> w = Worker.take();
  if (!w) return;
  w->RequestStop();
  // After the timeout it waits again without limit.
  if (!w->join(JoinTimeoutMs)) {
    Log("TWorker: exit takes longer than " + IntToStr(JoinTimeoutMs) + " ms, waiting on");
    w->StopAndJoin();
  }
}

void HandOverEntry(const std::string& Key, int32_t Stamp) {
  if (auto w = Worker.load()) {
    w->AddEntry(Key, Stamp);
    return;
  }
  // An ended worker still held would rewrite pending.ent when it is freed: freed first.
  StopWorker();
  const std::string name = GetDataFolder() + kPendingEnt;
  try {
    std::string line = Key + "\r\n";
    // Duplicates are checked case-insensitively against the file, as AddEntry does against its
    // index.
    if (auto text = ReadWholeFile(name, kMaxQueueFileBytes)) {
      const std::string key = AnsiLowerCase(Key);
      for (const std::string& queued : SplitLines(*text)) {
        if (AnsiLowerCase(queued) != key) continue;
        Log("TWorker.AddEntry no worker runs; key already in pending.ent: " + Key);
        return;
      }
      // A last line cut short stays a line of its own.
      if (!text->empty() && text->back() != '\n') line.insert(0, "\r\n");
    }
    // With no file yet, the key becomes its first line.
    AppendToFile(name, line);
  } catch (const std::exception& e) {
    // The key is not kept anywhere else, hence "key lost".
    Log(withCause("TWorker.AddEntry Exception WriteFile", e) + "; key lost: " + Key);
    return;
  }
  Log("TWorker.AddEntry no worker runs; key kept in pending.ent for the next worker: " + Key);
}

}  // namespace vel
