// The mail host's core: the profile's store session, the UI loop, the object model's root
// objects, the open windows and the routing of store changes to events.
//
// Object-model calls may come from any thread and take the host lock; events are queued on
// the EventLoop and delivered on the UI thread without the lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mailhost/api/outlook.h"
#include "mailhost/app/connectionpointimpl.h"
#include "mailhost/app/eventloop.h"
#include "mailhost/app/hostclock.h"
#include "mailhost/store/storesession.h"

namespace mailhost {

class ApplicationImpl;
class NameSpaceImpl;
class ExplorerImpl;
class InspectorImpl;
class CommandBarsImpl;
class CommandBarStore;

// Makes the real windows of the windowed host. Called on the UI thread for each explorer and
// inspector window the host opens, before the window's NewExplorer / NewInspector is raised.
class WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  virtual void explorerOpened(const std::shared_ptr<ExplorerImpl>& explorer) = 0;
  virtual void inspectorOpened(const std::shared_ptr<InspectorImpl>& inspector) = 0;
};

class Host : public StoreObserver, public std::enable_shared_from_this<Host> {
 public:
  struct Options {
    std::filesystem::path profileDir;
    std::shared_ptr<HostClock> clock;  // SystemClock when null
    std::string version = "11.0.8312.0";
    // Ends the process (default: _exit).
    std::function<void(int)> terminate;
    // Test hook: the process ends at once (_exit with kKilledExitCode) right after the N-th new
    // item is stored, before anyone hears of it; 0 never.
    int killAfterStoreInserts = 0;
  };
  static constexpr int kKilledExitCode = 137;

  // Opens the profile's store (HostError when it is damaged). The calling thread is the UI
  // thread.
  static std::shared_ptr<Host> create(Options options);
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  StoreSession& session() { return *m_session; }
  const std::shared_ptr<StoreSession>& sessionPtr() { return m_session; }
  MessageStore& store() { return m_session->store(); }
  std::recursive_mutex& lock() { return m_session->hostLock(); }
  EventLoop& loop() { return m_loop; }
  HostClock& clock() { return *m_clock; }
  HostServices& services();
  const std::string& version() const { return m_options.version; }
  const std::filesystem::path& profileDir() const { return m_options.profileDir; }

  std::shared_ptr<ApplicationImpl> application();
  std::shared_ptr<NameSpaceImpl> nameSpace();

  // Object-model objects for store records.
  std::shared_ptr<OutlookItem> itemObject(std::shared_ptr<MessageData> data);
  std::shared_ptr<OutlookItem> itemById(std::int64_t itemId);
  std::shared_ptr<MAPIFolder> folderObject(std::int64_t folderId);
  std::int64_t defaultStore();
  std::int64_t defaultFolderId(OlDefaultFolders role);

  // Events.
  void fireApplicationEvent(DispId dispId, std::vector<Variant>& args);
  // Queues an application event without arguments (NewMail, Startup, Quit).
  void postApplicationEvent(DispId dispId);
  void registerItemsPoint(std::int64_t folder, const std::shared_ptr<ConnectionPointImpl>& point);
  // New-mail events outlive the process: the store marks every new item, and ItemAdd clears
  // the mark once the sinks advised on its folder have had it (with no sink the mark stays; a
  // failed clear leaves it; a move keeps it). Called once the add-ins have connected
  // and started: queues ItemAdd for every item still marked in a folder that a sink watches,
  // oldest first, and from then on again for a folder whenever a sink is advised on it.
  void announceUnannounced();
  std::shared_ptr<ConnectionPointImpl> applicationPoint() { return m_appPoint; }

  // Windows.
  // raiseEvent false: the main window the host opens before its add-ins connect (they find it
  // in Explorers; no NewExplorer is raised for it).
  std::shared_ptr<ExplorerImpl> openExplorer(std::int64_t folder, bool raiseEvent = true);
  std::shared_ptr<InspectorImpl> openInspector(std::shared_ptr<OutlookItem> item);
  std::vector<std::shared_ptr<ExplorerImpl>> explorers();
  std::vector<std::shared_ptr<InspectorImpl>> inspectors();
  std::shared_ptr<ExplorerImpl> activeExplorer();
  void explorerActivated(const std::shared_ptr<ExplorerImpl>& e);
  void windowClosed(const void* window);
  std::shared_ptr<ConnectionPointImpl> explorersPoint() { return m_explorersPoint; }
  std::shared_ptr<ConnectionPointImpl> inspectorsPoint() { return m_inspectorsPoint; }
  std::uintptr_t newWindowHandle() { return ++m_lastHandle; }
  CommandBarStore& barStore() { return *m_barStore; }

  // Store changes (any thread) become queued Items events.
  void itemAdded(std::int64_t folder, std::int64_t item) override;
  void itemChanged(std::int64_t folder, std::int64_t item) override;
  void itemRemoved(std::int64_t folder, std::int64_t item) override;
  void itemMoved(std::int64_t fromFolder, std::int64_t fromItem, std::int64_t toFolder,
                 std::int64_t toItem) override;

  // A store change as the program that runs the host sees it (velmorant-demo follows its
  // messages by them, through moves, without walking the store).
  struct StoreChange {
    enum class Kind { Added, Changed, Removed, Moved };
    Kind kind = Kind::Added;
    std::int64_t folder = 0;    // Moved: the folder the item left
    std::int64_t item = 0;      // Moved: its old id
    std::int64_t toFolder = 0;  // Moved only
    std::int64_t toItem = 0;    // Moved only
  };
  // Called on the UI thread for every store change, in the order the store made them, just
  // before the change's Items events. Set it before the changes it should hear of.
  void setChangeListener(std::function<void(const StoreChange&)> listener);
  void foldersChanged() override;

  // Hooks of the windowed host; each replaces the one set before, an empty one removes it.
  // The window factory is not owned and must outlive its registration.
  void setWindowFactory(WindowFactory* factory);
  // A window's view of the store: told on the UI thread of every store change (just after
  // the change listener) and of every change of the folders.
  class StoreView {
   public:
    virtual ~StoreView() = default;
    virtual void storeChanged(const StoreChange& change) = 0;
    virtual void foldersChanged() = 0;
  };
  void addStoreView(std::weak_ptr<StoreView> view);
  // Told on the UI thread after the caption status text changed.
  void setCaptionListener(std::function<void()> listener);
  // The clipboard behind HostServices (the host's own in-memory one by default).
  void setClipboard(std::unique_ptr<Clipboard> clipboard);
  // Runs on the UI loop once the last explorer and inspector window has closed.
  void setLastWindowClosedHandler(std::function<void()> handler);

  // The host's own commands behind its built-in controls (kCommand... in commandbarsimpl.h),
  // run when such a control is clicked and no sink cancelled the click. The handler answers
  // whether it took the command; "quit" not taken quits through the Application, "close" not
  // taken closes the message window it came from.
  using CommandHandler =
      std::function<bool(const std::string& command, const std::shared_ptr<Dispatch>& window)>;
  void setCommandHandler(CommandHandler handler);
  void runCommand(const std::string& command, const std::shared_ptr<Dispatch>& window);

  // Delivery into `folder` has happened: NewMail when it is an Inbox.
  void deliveredTo(std::int64_t folder);

  void terminateProcess(int code);
  // Drops windows and event points (the end of a run); objects still held fail afterwards.
  void shutdownObjects();

 private:
  explicit Host(Options options);
  // onlyUnannounced: ItemAdd of a new item, raised only while it is marked unannounced.
  void fireItemsEvent(std::int64_t folder, DispId dispId, std::int64_t item,
                      bool onlyUnannounced = false);
  // Queues ItemAdd for the marked items of the folder (of every watched folder when 0).
  void postAnnounce(std::int64_t folder);
  void markAnnounced(std::int64_t item);
  void postChange(const StoreChange& change);
  // On the UI thread: runs f for every live store view.
  void notifyViews(const std::function<void(StoreView&)>& f);
  template <class W>
  void makeWindow(const std::shared_ptr<W>& window,
                  void (WindowFactory::*opened)(const std::shared_ptr<W>&));

  Options m_options;
  std::shared_ptr<HostClock> m_clock;
  EventLoop m_loop;
  std::shared_ptr<StoreSession> m_session;
  std::unique_ptr<HostServices> m_services;
  std::unique_ptr<CommandBarStore> m_barStore;
  const std::shared_ptr<ConnectionPointImpl> m_appPoint;
  const std::shared_ptr<ConnectionPointImpl> m_explorersPoint;
  const std::shared_ptr<ConnectionPointImpl> m_inspectorsPoint;
  std::uintptr_t m_lastHandle = 0x10000;
  std::function<void(const StoreChange&)> m_changeListener;  // UI thread only
  std::atomic<int> m_storeInserts{0};

  // Who hears of store changes, guarded by a lock of their own: the UI thread looks them up
  // for every change and must not wait for a writer holding the host lock.
  std::mutex m_listenersMutex;
  std::multimap<std::int64_t, std::weak_ptr<ConnectionPointImpl>> m_itemsPoints;
  std::vector<std::weak_ptr<StoreView>> m_views;

  // Guarded by the host lock:
  std::shared_ptr<ApplicationImpl> m_application;
  std::shared_ptr<NameSpaceImpl> m_nameSpace;
  std::vector<std::shared_ptr<ExplorerImpl>> m_explorers;
  std::vector<std::shared_ptr<InspectorImpl>> m_inspectors;
  std::weak_ptr<ExplorerImpl> m_active;
  WindowFactory* m_windowFactory = nullptr;
  std::function<void()> m_lastWindowClosed;
  CommandHandler m_commandHandler;
  bool m_announcing = false;
};

}  // namespace mailhost
