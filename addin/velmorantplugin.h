// TVelmorantPlugin: the add-in object the host creates through the class factory. It keeps
// the Application, wraps the window collections and windows, starts the worker and the BLAST
// thread suspended, runs the one-second timer that paints the caption status and wakes those
// threads, watches the Inbox, Sent Items and the folders of [extrawatchers], and at the end
// stops the threads, releases everything it holds and, when the host itself shuts down,
// starts the watchdog.
//
// Threads: every call runs on the host's UI thread. The worker is reached only through its
// link, the BLAST thread through its global. Calls from the host never throw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addin/addinui.h"
#include "addin/addinwindows.h"
#include "addin/killerbaby.h"
#include "addin/outlookeventsink.h"
#include "addin/outlookservers.h"
#include "addin/workerlink.h"
#include "mailhost/api/addin.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TVelmorantPlugin final : public mailhost::IDTExtensibility2 {
 public:
  // worker: the link to the worker (the real one when null); ui: the windows' part (none
  // when null). Initialize and AfterConstruction run here.
  explicit TVelmorantPlugin(std::unique_ptr<TWorkerLink> worker = nullptr,
                            std::unique_ptr<TAddinUi> ui = nullptr);
  ~TVelmorantPlugin() override;

  // IDTExtensibility2.
  mailhost::HRESULT OnConnection(std::shared_ptr<mailhost::Dispatch> application, int connectMode,
                                 std::shared_ptr<mailhost::Dispatch> addInInst,
                                 mailhost::CustomArray& custom) noexcept override;
  mailhost::HRESULT OnDisconnection(int removeMode,
                                    mailhost::CustomArray& custom) noexcept override;
  mailhost::HRESULT OnAddInsUpdate(mailhost::CustomArray& custom) noexcept override;
  mailhost::HRESULT OnStartupComplete(mailhost::CustomArray& custom) noexcept override;
  mailhost::HRESULT OnBeginShutdown(mailhost::CustomArray& custom) noexcept override;

  // Hands a new item's message key to the worker (Prefix empty for new mail). Throws.
  void ItemAdder(const std::shared_ptr<mailhost::Dispatch>& Item, const std::string& Prefix);
  // ItemAdd of the Inbox and of the extra watched folders.
  void InboxItemAdd(const std::shared_ptr<mailhost::Dispatch>& Item);
  // ItemAdd of Sent Items: the recipients become automatic whitelist entries.
  void OnSendItemAdd(const std::shared_ptr<mailhost::Dispatch>& Item);
  // True when the item's MAPI message class is a plain mail ("ipm.note").
  bool ItemIsClassIpmNote(const std::shared_ptr<mailhost::Dispatch>& Item);
  void CreateEventWatchers();
  void RemoveEventWatchers();
  // Why VelmorantShutdown runs: the user switched the add-in off, or the host is closing.
  enum class TShutdownCause { UserDisconnect, HostShutdown };
  void VelmorantShutdown(TShutdownCause Cause);
  void OnTimer();

  // Window events (the window wrappers' handlers).
  void OnNewExplorer(TOutlookExplorers& Sender, std::shared_ptr<mailhost::Explorer> Explorer);
  void OnNewInspector(TOutlookInspectors& Sender, std::shared_ptr<mailhost::Inspector> Inspector);
  void OnExplorerClose(TOutlookExplorer& Sender);
  void OnInspectorClose(TOutlookInspector& Sender);
  // An explorer window was activated: one without controls gets them now.
  void OnExplorerActivate(TAddinExplorer& Explorer);
  // Reads the windows' settings and installs the explorer's controls.
  void InstallExplorerToolbar(TAddinExplorer& Explorer);
  // Re-reads what the settings dialog may have changed: auto-white on send and the spam
  // folder name.
  void ReadCommandSettings();

  // Ends the process when the watchdog fires (default: the host's TerminateProcess).
  void SetTerminator(TKillerbaby::TTerminator Terminator) { m_terminator = std::move(Terminator); }

  // State, for the windows' part and for tests.
  const std::shared_ptr<mailhost::Application>& Application() const { return m_Application; }
  bool AutoWhiteOnSend() const { return m_AutoWhiteOnSend; }
  bool PullDownOn() const { return m_PullDownOn; }
  bool ToolBarOn() const { return m_ToolBarOn; }
  bool OldIcons() const { return m_OldIcons; }
  // Controls get faces (off with [extraoption] disclpmani).
  bool FaceSwitch() const { return m_FaceSwitch; }
  // The worker as the commands reach it.
  TWorkerLink& WorkerLink() { return *m_worker; }
  const std::string& SpamFolderName() const { return m_SpamFolderName; }
  bool KillHost() const { return m_KillHost; }
  bool ExplorerSeen() const { return m_ExplorerSeen; }
  int ExplorerCount() const { return m_ExplorerCount; }
  bool FirstRun() const { return m_FirstRun; }
  bool TimerRunning() const { return m_TimerId != 0; }
  int TimerTag() const { return m_TimerTag; }
  int TickCount() const { return m_TickCount; }
  // Folder watchers in creation order (empty when none exist).
  std::size_t WatcherCount() const { return m_Watchers ? m_Watchers->size() : 0; }
  bool WatchersExist() const { return m_Watchers != nullptr; }
  std::size_t WatchdogCount() const { return m_Watchdogs.size(); }
  // Joins the watchdogs started so far (tests).
  void JoinWatchdogs();

 private:
  void trace(const std::string& text) const;
  // Reads the settings of the windows' controls (each time a window is equipped).
  void ReadWindowSettings();
  void startTimer();
  void stopTimer();
  void addWatcher(const std::shared_ptr<mailhost::MAPIFolder>& folder, bool sentItems);
  // True when a window wrapper for the window exists already.
  bool isWrapped(std::uintptr_t handle) const;
  static std::uintptr_t windowHandle(const TOutlookServer& window);
  // Message windows the host still shows.
  int openHostWindows();

  std::shared_ptr<mailhost::Application> m_Application;
  std::unique_ptr<TOutlookInspectors> m_InspectorsWrapper;
  std::unique_ptr<TOutlookExplorers> m_ExplorersWrapper;
  std::unique_ptr<TOutlookApplication> m_ApplicationWrapper;
  std::unique_ptr<std::vector<std::unique_ptr<TOutlookItemsEvents>>> m_Watchers;
  std::uint32_t m_TimerId = 0;
  int m_TimerTag = 0;
  int m_TickCount = 0;
  bool m_TimerBusy = false;
  std::string m_SpamFolderName;
  bool m_PullDownOn = false;
  bool m_ToolBarOn = false;
  bool m_OldIcons = false;
  bool m_FaceSwitch = false;
  bool m_WindowSettingsRead = false;
  bool m_AutoWhiteOnSend = false;
  bool m_KillHost = false;
  bool m_ExplorerSeen = false;
  int m_ExplorerCount = 0;
  bool m_FirstRun = false;

  // The window wrappers, freed at shutdown so that no window event reaches this object.
  std::vector<std::unique_ptr<TAddinExplorer>> m_ExplorerWindows;
  std::vector<std::unique_ptr<TAddinInspector>> m_InspectorWindows;

  mailhost::HostServices* m_services = nullptr;  // the host's; valid while the host runs
  const std::unique_ptr<TWorkerLink> m_worker;
  const std::unique_ptr<TAddinUi> m_ui;
  TKillerbaby::TTerminator m_terminator;
  std::vector<std::unique_ptr<TKillerbaby>> m_Watchdogs;
};

}  // namespace vel
