/*
 * Runs the add-in's life in the host. OnConnection keeps the Application and its services, wraps
 * the explorer and inspector collections and the windows already open; OnStartupComplete brings
 * the user ini's data version up to date, reads options, creates the worker and BLAST thread,
 * starts the one-second timer and connects the folder watchers. Item-add events then hand message
 * keys to the worker, or auto-white the recipients of sent mail. OnBeginShutdown drops the
 * watchers, and OnDisconnection or the close of the last explorer runs VelmorantShutdown, which
 * stops both threads, releases every host object and may start a watchdog. The host entry points
 * catch every exception and answer E_FAIL.
 */
#include "addin/velmorantplugin.h"

#include <algorithm>
#include <optional>
#include <set>

#include "addin/dataversion.h"
#include "addin/hostcodepage.h"
#include "core/base/ansitext.h"
#include "core/base/datetime.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/translate.h"
#include "core/base/userinilock.h"
#include "core/base/version.h"
#include "core/engines/blastprocessor.h"
#include "core/engines/wblistsupport.h"
#include "core/mail/headerobject.h"
#include "core/mail/outlookfolders.h"
#include "dialogs/base/commandbuttons.h"
#include "mailhost/api/mapi.h"
#include "pipeline/messagekey.h"
#include "pipeline/userinikeys.h"
#include "pipeline/workerthread.h"

namespace vel {

using mailhost::HRESULT;

namespace {

// Prefix of the trace lines that mark each startup step.
constexpr const char* kStartupTrace = "TVelmorantPlugin.OnStartupComplete";
// How long shutdown waits for the BLAST thread before it falls back to an unbounded join.
constexpr int64_t kBlastJoinMs = 3000;

}  // namespace

// A null worker gets MakeWorkerLink and a null ui a default TAddinUi, so m_worker and m_ui are
// never null and the other methods dereference them unchecked. The logger is started before the
// first trace.
TVelmorantPlugin::TVelmorantPlugin(std::unique_ptr<TWorkerLink> worker,
                                   std::unique_ptr<TAddinUi> ui)
    : m_worker(worker ? std::move(worker) : MakeWorkerLink()),
      m_ui(ui ? std::move(ui) : std::make_unique<TAddinUi>()) {
  // Initialize: the log folder beside the add-in library.
  StartLogger();
  trace("TVelmorantPlugin.AfterConstruction in");
  trace("TVelmorantPlugin.AfterConstruction out");
}

// The timer is stopped because its callback captures this; stopTimer calls the host only when a
// timer was started. The watchdogs started by VelmorantShutdown are joined before the object goes.
TVelmorantPlugin::~TVelmorantPlugin() {
  trace("TVelmorantPlugin.Destroy in");
  stopTimer();
  JoinWatchdogs();
  trace("TVelmorantPlugin.Destroy out");
}

// Logs the exception being handled, naming the event it ended.
static void logException(const std::string& where) {
  try {
    throw;
  } catch (const std::exception& e) {
    Log(where + " Exception: " + e.what());
  } catch (...) {
    Log(where + " Exception");
  }
}

// Logs only with the GUI-interaction debug flag, whose DebugFlags OnStartupComplete reads from the
// user ini.
void TVelmorantPlugin::trace(const std::string& text) const {
  if (DebugOn(dbgGUIInteraction)) Log(text);
}

HRESULT TVelmorantPlugin::OnConnection(std::shared_ptr<mailhost::Dispatch> application, int,
                                       std::shared_ptr<mailhost::Dispatch>,
                                       mailhost::CustomArray&) noexcept {
  trace("TVelmorantPlugin.OnConnection in");
  try {
    TakeHostCodePage();
    m_Application = mailhost::QueryInterface<mailhost::Application>(application);
    // Kept as a raw pointer for the timer and the watchdog's terminator; it is used only while the
    // host runs.
    m_services = &m_Application->Services();
    m_ApplicationWrapper = std::make_unique<TOutlookApplication>(m_Application);

    auto inspectors = m_Application->Inspectors();
    m_InspectorsWrapper = std::make_unique<TOutlookInspectors>(inspectors);
    // Windows opened later arrive through this handler; those open now are passed by hand below,
    // with the host's one-based indexes 1 to Count.
    m_InspectorsWrapper->OnNewInspector = [this](TOutlookInspectors& s, auto i) {
      OnNewInspector(s, std::move(i));
    };
    for (int i = 1; i <= inspectors->Count(); ++i)
      OnNewInspector(*m_InspectorsWrapper, inspectors->Item(i));

    auto explorers = m_Application->Explorers();
    m_ExplorersWrapper = std::make_unique<TOutlookExplorers>(explorers);
    m_ExplorersWrapper->OnNewExplorer = [this](TOutlookExplorers& s, auto e) {
      OnNewExplorer(s, std::move(e));
    };
    for (int i = 1; i <= explorers->Count(); ++i)
      OnNewExplorer(*m_ExplorersWrapper, explorers->Item(i));
  } catch (...) {
    logException("TVelmorantPlugin.OnConnection");
    return mailhost::E_FAIL;
  }
  trace("TVelmorantPlugin.OnConnection out");
  return mailhost::S_OK;
}

HRESULT TVelmorantPlugin::OnStartupComplete(mailhost::CustomArray&) noexcept {
  try {
    m_ui->LoadFormIcon("mainicon");
    // The lock covers only the version check and write-back; it is released before the other
    // settings are read.
    std::optional<TUserIniLock> iniLock;  // until the version key is written back
    iniLock.emplace();
    auto ini = OpenUserIni();
    // A missing key is no old data version: only a stored 1 runs the 1 to 2 update.
    const TUserIniKey& versionKey = userini::DrvVersion;
    // Any stored value other than kDataVersion is passed to DataVersionUpdate and the key is then
    // rewritten, so the update runs once per version change.
    if (!ini->ValueExists(versionKey.Section, versionKey.Ident)) {
      ini->WriteInteger(versionKey.Section, versionKey.Ident, kDataVersion);
      ini->UpdateFile();
    } else {
      const int version = ReadKeyInt(*ini, versionKey);
      if (version != kDataVersion) {
        DataVersionUpdate(version, kDataVersion);
        ini->WriteInteger(versionKey.Section, versionKey.Ident, kDataVersion);
        ini->UpdateFile();
      }
    }
    iniLock.reset();
    // A first run is one whose user ini has no UsermainEnabled section yet.
    m_FirstRun = !ini->SectionExists(userini::UsermainEnabled.Section);
    // The watchdog may end the host unless the rude-kill option is set.
    m_KillHost = !ReadKeyBool(*ini, userini::ExtraoptionRudeKill);
    if (ReadKeyBool(*ini, userini::TranssupportOn)) ShowTranslationIds();
    DebugFlags = ReadDebugFlags(*ini);
    m_ui->SetHelpCallback();
    InitLanguage(ReadKeyString(*ini, userini::ExtraoptionLanguage));
    SetVersionFileName(GetProgramFileName());
    Log("Velmorant " + GetFileVersionString() + " Startup complete. Initing Velmorant...");
    Log("Host is Outlook " + m_Application->Version());

    trace(std::string(kStartupTrace) + " in");
    // A failure in these steps is only logged: the first-start UI still runs and S_OK is returned.
    try {
      trace(std::string(kStartupTrace) + " Workerthread");
      // Worker and BLAST thread are created only when absent, so a repeated startup never makes a
      // second one.
      if (!m_worker->WorkerExists()) m_worker->CreateWorker();
      trace(std::string(kStartupTrace) + " Blasterthread");
      if (!BlastThread.load())
        BlastThread.store(std::make_shared<TBlastThread>(&StatusLineBlastSink()));
      trace(std::string(kStartupTrace) + " Lang-Support");
      trace(std::string(kStartupTrace) + " Ticker");
      // startTimer resets m_TimerTag to 0 and CreateEventWatchers then sets it from the caption
      // option; starting the timer after the watchers would clear that setting.
      startTimer();
      trace(std::string(kStartupTrace) + " Folder enumeration");
      SetOutlookAPP4folders(m_Application);
      CreateEventWatchers();
    } catch (...) {
      Log(std::string(kStartupTrace) + " Exception");
    }
    if (m_FirstRun) m_ui->RunFirstStart(m_Application);
    ini.reset();
    Log("Velmorant init done. Waiting for work.");
  } catch (...) {
    logException("TVelmorantPlugin.OnStartupComplete");
    return mailhost::E_FAIL;
  }
  trace(std::string(kStartupTrace) + " out");
  return mailhost::S_OK;
}

// Nothing to do; only traced.
HRESULT TVelmorantPlugin::OnAddInsUpdate(mailhost::CustomArray&) noexcept {
  trace("TVelmorantPlugin.OnAddInsUpdate in");
  trace("TVelmorantPlugin.OnAddInsUpdate out");
  return mailhost::S_OK;
}

// Drops the folder watchers ahead of the disconnection; VelmorantShutdown calls
// RemoveEventWatchers again, which does nothing once m_Watchers is null.
HRESULT TVelmorantPlugin::OnBeginShutdown(mailhost::CustomArray&) noexcept {
  trace("TVelmorantPlugin.OnBeginShutdown in");
  RemoveEventWatchers();
  trace("TVelmorantPlugin.OnBeginShutdown out");
  return mailhost::S_OK;
}

// Only ext_dm_UserClosed counts as the user switching the add-in off; every other remove mode is a
// host shutdown and may arm the watchdog.
HRESULT TVelmorantPlugin::OnDisconnection(int removeMode, mailhost::CustomArray&) noexcept {
  trace("TVelmorantPlugin.OnDisconnection in");
  try {
    VelmorantShutdown(removeMode == mailhost::ext_dm_UserClosed ? TShutdownCause::UserDisconnect
                                                                : TShutdownCause::HostShutdown);
  } catch (...) {
    logException("TVelmorantPlugin.OnDisconnection");
    return mailhost::E_FAIL;
  }
  trace("TVelmorantPlugin.OnDisconnection out");
  return mailhost::S_OK;
}

// Stopping first keeps a restart from leaving two timers; OnTimer then runs every 1000 ms.
void TVelmorantPlugin::startTimer() {
  stopTimer();
  m_TimerTag = 0;
  m_TickCount = 0;
  m_TimerId = m_services->StartTimer(1000, [this] { OnTimer(); });
}

void TVelmorantPlugin::stopTimer() {
  if (m_TimerId && m_services) m_services->StopTimer(m_TimerId);
  m_TimerId = 0;
}

// m_TimerBusy keeps a tick from entering while the previous one still runs; the catch-all makes
// sure it is always cleared.
void TVelmorantPlugin::OnTimer() {
  if (m_TimerBusy) return;
  m_TimerBusy = true;
  try {
    // The caption is painted on every tick, but only when m_TimerTag is 1.
    if (m_TimerTag == 1) m_worker->PaintCaptionStatus(m_services);
    // Wakes the threads every seventh tick: from 0 the count climbs to 6 over six ticks, and the
    // seventh sees 6 > 5, resumes both threads and starts again at 0.
    if (m_TickCount > 5) {
      m_worker->ResumeWorker();
      if (auto blast = BlastThread.load()) blast->Resume();
      m_TickCount = 0;
    } else {
      ++m_TickCount;
    }
  } catch (...) {
    Log("TVelmorantPlugin.OnTimer Exception");
  }
  m_TimerBusy = false;
}

// Needs m_Watchers to exist; Sent Items feeds OnSendItemAdd, every other folder InboxItemAdd.
void TVelmorantPlugin::addWatcher(const std::shared_ptr<mailhost::MAPIFolder>& folder,
                                  bool sentItems) {
  auto watcher = std::make_unique<TOutlookItemsEvents>();
  watcher->Connect(folder->Items());
  if (sentItems) {
    watcher->OnItemAdd = [this](TOutlookItemsEvents&, auto item) { OnSendItemAdd(item); };
  } else {
    watcher->OnItemAdd = [this](TOutlookItemsEvents&, auto item) { InboxItemAdd(item); };
  }
  m_Watchers->push_back(std::move(watcher));
}

// Existing watchers are kept, so repeated calls never watch a folder twice; after
// RemoveEventWatchers nulls the list they can be built again.
void TVelmorantPlugin::CreateEventWatchers() {
  if (m_Watchers) return;
  trace("TVelmorantPlugin.CreateEventWatchers in");
  try {
    m_Watchers = std::make_unique<std::vector<std::unique_ptr<TOutlookItemsEvents>>>();
    auto ns = m_Application->GetNamespace("MAPI");
    // Each default folder has its own try, so a failing Sent Items still lets the Inbox be
    // watched.
    try {
      if (auto sent = ns->GetDefaultFolder(mailhost::olFolderSentMail)) addWatcher(sent, true);
    } catch (...) {
      Log("TVelmorantPlugin.CreateEventWatchers Exception olFolderSentMail");
    }
    try {
      if (auto inbox = ns->GetDefaultFolder(mailhost::olFolderInbox)) addWatcher(inbox, false);
    } catch (...) {
      Log("TVelmorantPlugin.CreateEventWatchers Exception");
    }
    auto ini = OpenUserIni();
    // Extra folders are the keys "0" to count-1 of kExtraWatchersSection; with count 2 the keys
    // "0" and "1" are read. Empty paths are skipped, and an unresolvable path or folder is logged
    // and skipped.
    const int count = ini->ReadInteger(kExtraWatchersSection, kListCountKey, 0);
    for (int n = 0; n < count; ++n) {
      try {
        const std::string path = ini->ReadString(kExtraWatchersSection, std::to_string(n), "");
        if (path.empty()) continue;
        const std::string entry = GetFolderEntryID(path, "", true);
        if (entry.empty()) {
          Log("TVelmorantPlugin.CreateEventWatchers: folder \"" + path +
              "\" not found(1). Not monitored!");
          continue;
        }
        trace("TVelmorantPlugin.CreateEventWatchers connecting folder s=" + path);
        auto folder = ns->GetFolderFromID(EntryIDOf(entry), mailhost::Variant(StoreIDOf(entry)));
        if (!folder) {
          Log("TVelmorantPlugin.CreateEventWatchers: folder \"" + path +
              "\" not found(2). Not monitored!");
          continue;
        }
        addWatcher(folder, false);
      } catch (...) {
        Log("TVelmorantPlugin.CreateEventWatchers Exception Add Watcher");
      }
    }
    // DisCaption 0 gives tag 1 and a painted caption; 1 gives tag 0; any other stored value gives
    // a tag that never paints.
    m_TimerTag = 1 - ReadKeyInt(*ini, userini::ExtraoptionDisCaption);
    ini.reset();
    ns->Logoff();
  } catch (...) {
    Log("TVelmorantPlugin.CreateEventWatchers Exception");
  }
  trace("TVelmorantPlugin.CreateEventWatchers out");
}

// Watchers are destroyed in creation order, each after it has left the vector; m_Watchers then
// becomes null.
void TVelmorantPlugin::RemoveEventWatchers() {
  trace("TVelmorantPlugin.RemoveEventWatchers in");
  try {
    if (m_Watchers) {
      while (!m_Watchers->empty()) {
        auto watcher = std::move(m_Watchers->front());
        m_Watchers->erase(m_Watchers->begin());
        watcher.reset();
      }
      m_Watchers.reset();
    }
  } catch (...) {
    Log("TVelmorantPlugin.RemoveEventWatchers Exception");
  }
  trace("TVelmorantPlugin.RemoveEventWatchers out");
}

// The class is compared lowercased and whole, so "IPM.Note" passes while a class such as
// "IPM.Note.SMIME" is logged and rejected. A missing MAPI object, a failed property read or an
// error value also gives false.
bool TVelmorantPlugin::ItemIsClassIpmNote(const std::shared_ptr<mailhost::Dispatch>& Item) {
  try {
    std::shared_ptr<mailhost::Message> message;
    try {
      message = std::dynamic_pointer_cast<mailhost::Message>(
          mailhost::QueryInterface<mailhost::OutlookItem>(Item)->MAPIOBJECT());
    } catch (...) {
      Log("TVelmorantPlugin.ItemIsClassIpmNote");
    }
    std::unique_ptr<mailhost::SPropValue> value;
    if (message &&
        mailhost::Succeeded(
            mailhost::HrGetOneProp(*message, mailhost::PR_MESSAGE_CLASS_A, value)) &&
        value && !value->isError()) {
      if (AnsiLowerCase(value->bin) == "ipm.note") return true;
      Log("TVelmorantPlugin.ItemIsClassIpmNote unhandled message class=" + value->bin + " OK");
    }
    return false;
  } catch (...) {
    Log("TVelmorantPlugin.ItemIsClassIpmNote Exception");
    return false;
  }
}

// Nothing here catches, so an exception from the item reaches the event's caller; items that are
// not plain mail are dropped first.
void TVelmorantPlugin::ItemAdder(const std::shared_ptr<mailhost::Dispatch>& Item,
                                 const std::string& Prefix) {
  trace("TVelmorantPlugin.ItemAdder in");
  if (!ItemIsClassIpmNote(Item)) return;
  auto item = mailhost::QueryInterface<mailhost::OutlookItem>(Item);
  if (DebugOn(dbgGUIInteraction)) {
    Log("TVelmorantPlugin.ItemAdder size=" + std::to_string(item->Size()));
    Log("TVelmorantPlugin.ItemAdder ReceivedTime=" +
        FormatDateTime("yyyy-mm-dd hh:nn:ss", item->GetProperty("ReceivedTime").toDate().value));
  }
  // Also without a running worker: the key is then kept for the next one.
  const std::string key =
      Prefix + item->EntryID() + std::string(kKeyStoreSeparator) + item->Parent()->StoreID();
  // New mail is stamped kStampNow; any prefixed key gets 1.
  m_worker->AddEntry(key, Prefix.empty() ? kStampNow : 1);
  m_worker->ResumeWorker();
  if (DebugOn(dbgGUIInteraction))
    Log("TVelmorantPlugin.ItemAdder EntryID=" + item->EntryID() + " and out");
}

void TVelmorantPlugin::InboxItemAdd(const std::shared_ptr<mailhost::Dispatch>& Item) {
  ItemAdder(Item, "");
}

void TVelmorantPlugin::OnSendItemAdd(const std::shared_ptr<mailhost::Dispatch>& Item) {
  trace("TVelmorantPlugin.OnSendItemAdd in");
  // m_AutoWhiteOnSend is only set by ReadWindowSettings or ReadCommandSettings, so sent mail is
  // ignored until a window was equipped or the commands re-read the settings.
  if (!m_AutoWhiteOnSend || !ItemIsClassIpmNote(Item)) return;
  try {
    // Lowercasing lets "A@x" and "a@x" become one entry.
    std::set<std::string> addresses;  // sorted, no duplicates
    {
      // The mail object is scoped so it is released before the whitelist work.
      TMapiMailObject mail(mailhost::QueryInterface<mailhost::MailItem>(Item), true);
      for (int i = 0; i < mail.getTOCCCounter(0); ++i)
        addresses.insert(AnsiLowerCase(mail.getTOCC(i, 2)));
      for (int i = 0; i < mail.getTOCCCounter(1); ++i)
        addresses.insert(AnsiLowerCase(mail.getTOCC(i, 3)));
    }
    if (DebugOn(dbgGUIInteraction)) {
      Log("TVelmorantPlugin.OnSendItemAdd items=" + std::to_string(addresses.size()));
      for (const auto& a : addresses) Log("TVelmorantPlugin.OnSendItemAdd item=" + a);
    }
    const std::vector<std::string> list(addresses.begin(), addresses.end());
    // The whole sorted list goes to MakeAutoWhite, then each address is also queued to the worker.
    MakeAutoWhite(list);
    for (const auto& a : list) m_worker->AddWhiteBlackEntry(a, TaddWBEJaddautowhite);
  } catch (...) {
    Log("TVelmorantPlugin.OnSendItemAdd Exception AddAddrs");
  }
}

// Without an Application, or when counting fails, 0 is returned, which counts as no open window.
int TVelmorantPlugin::openHostWindows() {
  if (!m_Application) return 0;
  try {
    // Explorers are not counted: the last one is still listed while its Close runs.
    return m_Application->Inspectors()->Count();
  } catch (...) {
    Log("TVelmorantPlugin.openHostWindows Exception");
    return 0;
  }
}

// The threads stop first (BLAST with a 3000 ms bound), then the watchers go.
void TVelmorantPlugin::VelmorantShutdown(TShutdownCause Cause) {
  trace("TVelmorantPlugin.VelmorantShutdown in");
  if (m_worker->WorkerExists()) m_worker->StopWorker();
  if (BlastThread.load()) StopBlastThread(kBlastJoinMs);
  RemoveEventWatchers();
  // The watchdog only ends a host that is closing: never after the user switched the add-in
  // off, and never while a window of the host is still open.
  const bool hostClosing = Cause == TShutdownCause::HostShutdown && openHostWindows() == 0;
  // Freeing the wrappers before the Application ends the window events aimed at this object.
  m_ExplorerWindows.clear();
  m_InspectorWindows.clear();
  m_InspectorsWrapper.reset();
  m_ExplorersWrapper.reset();
  m_ApplicationWrapper.reset();
  m_Application.reset();
  FreeLanguage();
  stopTimer();
  // A watchdog starts only when an explorer was ever seen, killing is allowed and the host is
  // closing. A terminator set through SetTerminator wins; otherwise the host's TerminateProcess is
  // used, with the services pointer captured by value.
  if (m_ExplorerSeen && m_KillHost && hostClosing) {
    TKillerbaby::TTerminator terminator = m_terminator;
    if (!terminator && m_services) {
      mailhost::HostServices* services = m_services;
      terminator = [services](int code) { services->TerminateProcess(code); };
    }
    m_Watchdogs.push_back(std::make_unique<TKillerbaby>(std::move(terminator)));
  }
  trace("TVelmorantPlugin.VelmorantShutdown out");
}

// Each join waits at most the watchdog's deadline plus 5000 ms.
void TVelmorantPlugin::JoinWatchdogs() {
  for (auto& w : m_Watchdogs) w->join(TKillerbaby::kDeadlineMs + 5000);
  m_Watchdogs.clear();
}

// Wrappers that no longer hold an interface are skipped, so a stale wrapper never blocks a new
// one.
bool TVelmorantPlugin::isWrapped(std::uintptr_t handle) const {
  for (const auto& e : m_ExplorerWindows)
    if (e->DefaultInterface() && windowHandle(*e) == handle) return true;
  for (const auto& i : m_InspectorWindows)
    if (i->DefaultInterface() && windowHandle(*i) == handle) return true;
  return false;
}

// A wrapper holding neither an explorer nor an inspector gives 0.
std::uintptr_t TVelmorantPlugin::windowHandle(const TOutlookServer& window) {
  if (auto e = std::dynamic_pointer_cast<mailhost::Explorer>(window.DefaultInterface()))
    return e->WindowHandle();
  if (auto i = std::dynamic_pointer_cast<mailhost::Inspector>(window.DefaultInterface()))
    return i->WindowHandle();
  return 0;
}

void TVelmorantPlugin::OnNewExplorer(TOutlookExplorers&,
                                     std::shared_ptr<mailhost::Explorer> Explorer) {
  // A window open at connection time is wrapped there; its NewExplorer may still follow.
  if (Explorer && isWrapped(Explorer->WindowHandle())) return;
  // The count is logged before it grows (the first explorer logs 0) and grows even when the
  // wrapper below fails to build.
  Log("TVelmorantPlugin.OnNewExplorer creating new Explorer " + std::to_string(m_ExplorerCount));
  ++m_ExplorerCount;
  try {
    m_ExplorerSeen = true;
    auto window = std::make_unique<TAddinExplorer>(std::move(Explorer));
    window->OnClose = [this](TOutlookExplorer& s) { OnExplorerClose(s); };
    window->OnSelectionChange = [this](TOutlookExplorer& s) {
      m_ui->SelectionChanged(*this, static_cast<TAddinExplorer&>(s));
    };
    // A folder switch runs the same handler as a selection change.
    window->OnFolderSwitch = window->OnSelectionChange;
    window->OnActivate = [this](TOutlookExplorer& s) {
      OnExplorerActivate(static_cast<TAddinExplorer&>(s));
    };
    // The reference is taken before the move so the controls go onto the stored wrapper.
    TAddinExplorer& ref = *window;
    m_ExplorerWindows.push_back(std::move(window));
    InstallExplorerToolbar(ref);
  } catch (...) {
    Log("TVelmorantPlugin.OnNewExplorer Exception");
  }
}

void TVelmorantPlugin::OnExplorerActivate(TAddinExplorer& Explorer) {
  try {
    // Controls are added only to an explorer that has no buttons yet, so activation equips each
    // explorer at most once.
    if (!Explorer.Buttons.empty()) return;
    InstallExplorerToolbar(Explorer);
    Log("TVelmorantPlugin.OnExplorerActivate adding Toolbar");
  } catch (...) {
    Log("TVelmorantPlugin.OnExplorerActivate Exception");
  }
}

// The Dis* keys are inverted: a true value switches the feature off. Exceptions are left to the
// callers.
void TVelmorantPlugin::ReadWindowSettings() {
  using namespace userini;
  auto ini = OpenUserIni();
  InitLanguage(ReadKeyString(*ini, ExtraoptionLanguage));
  CommandButtons().LoadButtonSettings(ini.get());
  m_FaceSwitch = !ReadKeyBool(*ini, ExtraoptionDisClipboard);
  m_PullDownOn = !ReadKeyBool(*ini, ExtraoptionDisPullDown);
  m_ToolBarOn = !ReadKeyBool(*ini, ExtraoptionDisToolBar);
  m_OldIcons = ReadKeyBool(*ini, ExtraoptionOldIcons);
  m_AutoWhiteOnSend = ReadKeyBool(*ini, WhitelistAutoWhiteSend);
  m_SpamFolderName = ReadKeyString(*ini, UsermainTargetFolder);
  m_WindowSettingsRead = true;
}

// Unlike ReadWindowSettings, a failure here is only logged and the old values stay.
void TVelmorantPlugin::ReadCommandSettings() {
  try {
    auto ini = OpenUserIni();
    m_AutoWhiteOnSend = ReadKeyBool(*ini, userini::WhitelistAutoWhiteSend);
    m_SpamFolderName = ReadKeyString(*ini, userini::UsermainTargetFolder);
  } catch (...) {
    Log("TVelmorantPlugin.OnVelmorantCMD Exception2");
  }
}

// All window settings are re-read for every explorer; controls follow only with the pull-down on.
void TVelmorantPlugin::InstallExplorerToolbar(TAddinExplorer& Explorer) {
  Log("Installing Velmorant Button in Outlook Toolbar");
  ReadWindowSettings();
  if (m_PullDownOn) m_ui->InstallExplorerControls(*this, Explorer);
}

void TVelmorantPlugin::OnNewInspector(TOutlookInspectors&,
                                      std::shared_ptr<mailhost::Inspector> Inspector) {
  // A message window open before any explorer was equipped reads the settings itself.
  if (!m_WindowSettingsRead) {
    try {
      ReadWindowSettings();
    } catch (...) {
      Log("TVelmorantPlugin.OnNewInspector Exception");
    }
  }
  // Message windows get controls only with the pull-down on, only once per window handle, only for
  // a class containing "IPM.NOTE" (so also "IPM.NOTE.SMIME"), and only for sent items, not compose
  // windows. When reading the class or Sent throws, the window is still wrapped.
  if (!m_PullDownOn) return;
  if (Inspector && isWrapped(Inspector->WindowHandle())) return;
  std::shared_ptr<mailhost::OutlookItem> item;
  try {
    item = Inspector->CurrentItem();
    if (AnsiUpperCase(item->MessageClass()).find("IPM.NOTE") == std::string::npos) return;
  } catch (...) {
    Log("TVelmorantPlugin.OnNewInspector: Exception: getting .MessageClass.");
  }
  try {
    if (item && !item->GetProperty("Sent").toBool()) return;
  } catch (...) {
    Log("TVelmorantPlugin.OnNewInspector: Exception: getting .Sent");
  }
  try {
    auto window = std::make_unique<TAddinInspector>(std::move(Inspector));
    window->OnClose = [this](TOutlookInspector& s) { OnInspectorClose(s); };
    TAddinInspector& ref = *window;
    m_InspectorWindows.push_back(std::move(window));
    m_ui->InstallInspectorControls(*this, ref);
  } catch (...) {
    Log("TVelmorantPlugin.OnNewInspector Exception");
  }
}

// Only the last explorer's close, while the worker still exists, shuts the add-in down as a host
// shutdown.
void TVelmorantPlugin::OnExplorerClose(TOutlookExplorer&) {
  trace("TVelmorantPlugin.OnExplorerClose in");
  --m_ExplorerCount;
  if (m_worker->WorkerExists() && m_ExplorerCount == 0)
    VelmorantShutdown(TShutdownCause::HostShutdown);
  trace("TVelmorantPlugin.OnExplorerClose out");
}

// Nothing to do; only traced.
void TVelmorantPlugin::OnInspectorClose(TOutlookInspector&) {
  trace("TVelmorantPlugin.OnInspectorClose in");
  trace("TVelmorantPlugin.OnInspectorClose out");
}

}  // namespace vel
