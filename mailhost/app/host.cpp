/*
 * Ties the message store, the UI event loop and the scripting object model together. Host observes
 * the store, and each notification becomes a task on the loop that tells the change listener, the
 * store views and the folder's Items event sinks, all within one read scope. The host lock guards
 * objects, windows and handlers, and m_listenersMutex guards Items points and views. Lists are
 * copied under a lock and called after it. create finishes construction by setting the observer
 * and building the application and namespace roots, and shutdownObjects drops the handlers,
 * windows and roots.
 */
#include "mailhost/app/host.h"

#include <unistd.h>

#include <cstdio>

#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/hostcodepage.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/printable.h"

namespace mailhost {
namespace {

// Clipboard held in the process. Text and RTF each keep a has-flag, so an empty string set on
// purpose still counts as present, and Clear resets all three formats.
class ClipboardImpl final : public Clipboard {
 public:
  bool HasText() override { return m_hasText; }
  std::string Text() override { return m_text; }
  void SetText(const std::string& text) override {
    m_text = text;
    m_hasText = true;
  }
  bool HasRtf() override { return m_hasRtf; }
  std::string Rtf() override { return m_rtf; }
  void SetRtf(const std::string& rtf) override {
    m_rtf = rtf;
    m_hasRtf = true;
  }
  std::shared_ptr<PictureDisp> Bitmap() override { return m_bitmap; }
  void SetBitmap(std::shared_ptr<PictureDisp> bitmap) override { m_bitmap = std::move(bitmap); }
  void Clear() override {
    m_text.clear();
    m_rtf.clear();
    m_hasText = m_hasRtf = false;
    m_bitmap.reset();
  }

 private:
  std::string m_text, m_rtf;
  bool m_hasText = false, m_hasRtf = false;
  std::shared_ptr<PictureDisp> m_bitmap;
};

// The store's reads held as one transaction; the store lives as long as the hold.
class StoreReadHoldImpl final : public StoreReadHold {
 public:
  // m_session is declared first, so it is built before m_reads opens on its store and destroyed
  // after m_reads ends.
  explicit StoreReadHoldImpl(std::shared_ptr<StoreSession> session)
      : m_session(std::move(session)), m_reads(m_session->store()) {}

 private:
  std::shared_ptr<StoreSession> m_session;
  MessageStore::ReadScope m_reads;
};

// Services for the hosted code. It keeps caption and clipboard state itself and passes timers,
// posting and termination on to the host's loop and Host.
class HostServicesImpl final : public HostServices {
 public:
  explicit HostServicesImpl(Host& host)
      : m_host(host), m_clipboard(std::make_unique<ClipboardImpl>()) {}
  void SetCaptionStatus(const std::string& text) override {
    std::function<void()> listener;
    {
      std::lock_guard lock(m_mutex);
      // An unchanged caption is neither stored nor announced, so repeated sets cause no extra
      // listener runs.
      if (m_caption == text) return;
      m_caption = text;
      listener = m_captionListener;
    }
    // The listener runs later on the UI loop, not on the thread that set the caption.
    if (listener) m_host.loop().post(listener);
  }
  std::string CaptionStatus() override {
    std::lock_guard lock(m_mutex);
    return m_caption;
  }
  Clipboard& GetClipboard() override { return *m_clipboard; }
  void setClipboard(std::unique_ptr<Clipboard> clipboard) {
    // Passing null restores the built-in clipboard, so GetClipboard always has one to return.
    m_clipboard = clipboard ? std::move(clipboard) : std::make_unique<ClipboardImpl>();
  }
  void setCaptionListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_captionListener = std::move(listener);
  }
  std::uint32_t StartTimer(int intervalMs, std::function<void()> callback) override {
    return m_host.loop().startTimer(intervalMs, std::move(callback));
  }
  void StopTimer(std::uint32_t id) override { m_host.loop().stopTimer(id); }
  void PostToUiThread(std::function<void()> fn) override { m_host.loop().post(std::move(fn)); }
  bool IsUiThread() override { return m_host.loop().isUiThread(); }
  void TerminateProcess(int exitCode) override { m_host.terminateProcess(exitCode); }
  std::unique_ptr<StoreReadHold> HoldStoreReads() override {
    // The hold keeps the session alive through its shared pointer for as long as the caller keeps
    // the hold.
    return std::make_unique<StoreReadHoldImpl>(m_host.sessionPtr());
  }

 private:
  Host& m_host;
  std::mutex m_mutex;  // guards the caption and its listener
  std::string m_caption;
  std::function<void()> m_captionListener;
  std::unique_ptr<Clipboard> m_clipboard;  // UI thread only
};

}  // namespace

// Member order matters: m_options is set before m_clock is chosen from it (a SystemClock when none
// is given), and m_loop is then built on that clock.
Host::Host(Options options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : std::make_shared<SystemClock>()),
      m_loop(*m_clock),
      m_session(std::make_shared<StoreSession>(m_options.profileDir)),
      m_services(std::make_unique<HostServicesImpl>(*this)),
      m_barStore(std::make_unique<CommandBarStore>(m_options.profileDir)),
      m_appPoint(std::make_shared<ConnectionPointImpl>(iid::ApplicationEvents)),
      m_explorersPoint(std::make_shared<ConnectionPointImpl>(iid::ExplorersEvents)),
      m_inspectorsPoint(std::make_shared<ConnectionPointImpl>(iid::InspectorsEvents)) {
  // The store's time source captures the shared clock, not this Host.
  auto clock = m_clock;
  m_session->store().setClock([clock] { return clock->nowFileTime(); });
}

std::shared_ptr<Host> Host::create(Options options) {
  // The code page is chosen from the profile directory before the host and its store are built.
  useCodePage(chooseCodePage(options.profileDir));
  std::shared_ptr<Host> host(new Host(std::move(options)));
  // The observer is a raw pointer, and the destructor clears it again.
  host->store().setObserver(host.get());
  host->m_application = std::make_shared<ApplicationImpl>(host);
  host->m_nameSpace = std::make_shared<NameSpaceImpl>(host);
  return host;
}

Host::~Host() {
  store().setObserver(nullptr);
}

HostServices& Host::services() {
  return *m_services;
}

std::shared_ptr<ApplicationImpl> Host::application() {
  std::lock_guard lock(this->lock());
  // After shutdownObjects these roots are null, and callers get E_UNEXPECTED.
  if (!m_application) throw HostError(E_UNEXPECTED, "the host has shut down");
  return m_application;
}

std::shared_ptr<NameSpaceImpl> Host::nameSpace() {
  std::lock_guard lock(this->lock());
  if (!m_nameSpace) throw HostError(E_UNEXPECTED, "the host has shut down");
  return m_nameSpace;
}

std::shared_ptr<OutlookItem> Host::itemObject(std::shared_ptr<MessageData> data) {
  return makeItemObject(shared_from_this(), std::move(data));
}

std::shared_ptr<OutlookItem> Host::itemById(std::int64_t itemId) {
  std::lock_guard lock(this->lock());
  return itemObject(session().openMessage(itemId));
}

std::shared_ptr<MAPIFolder> Host::folderObject(std::int64_t folderId) {
  std::lock_guard lock(this->lock());
  // Existence is checked once here; FolderImpl checks again on each use.
  if (!store().folder(folderId)) throw HostError(MAPI_E_NOT_FOUND, "the folder does not exist");
  return std::make_shared<FolderImpl>(shared_from_this(), folderId);
}

// The first store marked default wins; with none, MAPI_E_NOT_FOUND is thrown.
std::int64_t Host::defaultStore() {
  for (const auto& s : store().stores())
    if (s.isDefault) return s.id;
  throw HostError(MAPI_E_NOT_FOUND, "no default store");
}

std::int64_t Host::defaultFolderId(OlDefaultFolders role) {
  auto f = store().defaultFolder(defaultStore(), role);
  if (!f) throw HostError(MAPI_E_NOT_FOUND, "no such default folder");
  return f->id;
}

// ---- events ----------------------------------------------------------------------------

void Host::fireApplicationEvent(DispId dispId, std::vector<Variant>& args) {
  m_appPoint->fire(dispId, args);
}

// Fires later on the UI loop with no arguments, and the captured point stays alive until the task
// runs.
void Host::postApplicationEvent(DispId dispId) {
  auto point = m_appPoint;
  m_loop.post([point, dispId] {
    std::vector<Variant> none;
    point->fire(dispId, none);
  });
}

void Host::registerItemsPoint(std::int64_t folder,
                              const std::shared_ptr<ConnectionPointImpl>& point) {
  auto self = weak_from_this();
  // Announces this folder's unannounced items when a sink subscribes, but only once
  // announceUnannounced has turned announcing on. The host is held weakly, so a point that
  // outlives the host does nothing.
  point->setAdviseListener([self, folder] {
    auto h = self.lock();
    if (!h) return;
    {
      std::lock_guard lock(h->lock());
      if (!h->m_announcing) return;
    }
    h->postAnnounce(folder);
  });
  std::lock_guard lock(m_listenersMutex);
  // Expired points are pruned at each registration, so the map does not keep entries of
  // collections that are gone.
  for (auto it = m_itemsPoints.begin(); it != m_itemsPoints.end();)
    it = it->second.expired() ? m_itemsPoints.erase(it) : std::next(it);
  m_itemsPoints.emplace(folder, point);
}

void Host::announceUnannounced() {
  {
    std::lock_guard lock(this->lock());
    // From now on, new advises also announce. Folder 0 makes the first pass cover every folder
    // with sinks.
    m_announcing = true;
  }
  postAnnounce(0);
}

void Host::postAnnounce(std::int64_t folder) {
  auto self = weak_from_this();
  m_loop.post([self, folder] {
    auto h = self.lock();
    if (!h) return;
    try {
      std::vector<std::int64_t> folders;
      {
        std::lock_guard lock(h->m_listenersMutex);
        for (const auto& [f, point] : h->m_itemsPoints) {
          auto p = point.lock();
          // Only folders whose point has sinks are asked for, and folder 0 matches all of them.
          if (p && p->hasSinks() && (folder == 0 || f == folder)) folders.push_back(f);
        }
      }
      // Each one is looked at again when its turn comes: it may have been announced meanwhile.
      for (const auto& rec : h->store().unannouncedItems(folders))
        h->fireItemsEvent(rec.folder, dispid::ItemAdd, rec.id, true);
    } catch (const std::exception& e) {
      // A failure is reported on stderr, and items not yet reached stay unannounced.
      std::fprintf(stderr, "mailhost: new mail not announced: %s\n",
                   printableText(e.what()).c_str());
    }
  });
}

void Host::markAnnounced(std::int64_t item) {
  try {
    // Marks the item so later announce passes skip it.
    store().setAnnounced(item);
  } catch (const std::exception& e) {
    // The mark stays: the item is announced again at the next start.
    std::fprintf(stderr, "mailhost: new mail stays marked unannounced: %s\n",
                 printableText(e.what()).c_str());
  }
}

// Fires one Items event on each live point of the folder that has sinks. For add and change, the
// item must still be in that folder (and still unannounced when onlyUnannounced is set), or
// nothing fires. Remove passes no argument, since the item is gone.
void Host::fireItemsEvent(std::int64_t folder, DispId dispId, std::int64_t item,
                          bool onlyUnannounced) {
  std::vector<std::shared_ptr<ConnectionPointImpl>> points;
  {
    std::lock_guard lock(m_listenersMutex);
    auto [b, e] = m_itemsPoints.equal_range(folder);
    for (auto it = b; it != e; ++it)
      if (auto p = it->second.lock(); p && p->hasSinks()) points.push_back(p);
  }
  if (points.empty()) return;
  std::vector<Variant> args;
  {
    std::lock_guard lock(this->lock());
    if (dispId != dispid::ItemRemove) {
      auto rec = store().item(item);
      if (!rec || rec->folder != folder) return;  // gone or moved on meanwhile
      if (onlyUnannounced && !store().isUnannounced(item)) return;  // announced already
      args.push_back(Variant(itemById(item)));
    }
  }
  for (auto& p : points) {
    // Each point gets its own copy, because fire takes the arguments by reference.
    std::vector<Variant> copy = args;
    p->fire(dispId, copy);
  }
  // Only an ItemAdd that reached a point marks the item. When no point has sinks the method
  // returns early and the item stays unannounced for a later pass.
  if (dispId == dispid::ItemAdd) markAnnounced(item);
}

// Dead views are pruned and live ones copied under m_listenersMutex; f runs after the lock is
// released, so a view may register or notify again.
void Host::notifyViews(const std::function<void(StoreView&)>& f) {
  std::vector<std::shared_ptr<StoreView>> views;
  {
    std::lock_guard lock(m_listenersMutex);
    std::erase_if(m_views, [](auto& v) { return v.expired(); });
    for (auto& v : m_views)
      if (auto p = v.lock()) views.push_back(std::move(p));
  }
  for (auto& v : views) f(*v);
}

void Host::setChangeListener(std::function<void(const StoreChange&)> listener) {
  m_changeListener = std::move(listener);
}

// The change's Items events, after the listener has heard of it.
void Host::postChange(const StoreChange& change) {
  auto self = weak_from_this();
  // The change is copied into the task. The host is held weakly, so a change still queued after
  // the host is gone is dropped.
  m_loop.post([self, change] {
    auto h = self.lock();
    if (!h) return;
    // What the listener, the views and the sinks read of the change is one state of the store.
    MessageStore::ReadScope reads(h->store());
    if (h->m_changeListener) h->m_changeListener(change);
    h->notifyViews([&](StoreView& v) { v.storeChanged(change); });
    switch (change.kind) {
      case StoreChange::Kind::Added:
        h->fireItemsEvent(change.folder, dispid::ItemAdd, change.item, true);
        break;
      case StoreChange::Kind::Changed:
        h->fireItemsEvent(change.folder, dispid::ItemChange, change.item);
        break;
      case StoreChange::Kind::Removed:
        h->fireItemsEvent(change.folder, dispid::ItemRemove, change.item);
        break;
      case StoreChange::Kind::Moved:
        h->fireItemsEvent(change.folder, dispid::ItemRemove, change.item);
        // A move is reported as a remove from the old folder and an add of the new item id in the
        // target folder.
        h->fireItemsEvent(change.toFolder, dispid::ItemAdd, change.toItem);
        break;
    }
  });
}

void Host::itemAdded(std::int64_t folder, std::int64_t item) {
  // When killAfterStoreInserts is positive, the process exits with kKilledExitCode at exactly that
  // insert, before the change is posted. With a value of 3, for example, it exits during the third
  // add, and _exit runs no destructors.
  if (m_options.killAfterStoreInserts > 0 &&
      ++m_storeInserts == m_options.killAfterStoreInserts)
    ::_exit(kKilledExitCode);
  postChange({StoreChange::Kind::Added, folder, item});
}

void Host::itemChanged(std::int64_t folder, std::int64_t item) {
  postChange({StoreChange::Kind::Changed, folder, item});
}

void Host::itemRemoved(std::int64_t folder, std::int64_t item) {
  // The session hears of the removal at once, on the notifying thread, while the events follow
  // later on the loop.
  session().itemDeleted(item);
  postChange({StoreChange::Kind::Removed, folder, item});
}

void Host::itemMoved(std::int64_t fromFolder, std::int64_t fromItem, std::int64_t toFolder,
                     std::int64_t toItem) {
  session().itemDeleted(fromItem);
  postChange({StoreChange::Kind::Moved, fromFolder, fromItem, toFolder, toItem});
}

void Host::foldersChanged() {
  auto self = weak_from_this();
  m_loop.post([self] {
    // Views hear of folder changes later on the UI loop, and only while the host lives.
    if (auto h = self.lock()) h->notifyViews([](StoreView& v) { v.foldersChanged(); });
  });
}

// ---- hooks of the windowed host --------------------------------------------------------

void Host::setWindowFactory(WindowFactory* factory) {
  std::lock_guard lock(this->lock());
  m_windowFactory = factory;
}

void Host::addStoreView(std::weak_ptr<StoreView> view) {
  std::lock_guard lock(m_listenersMutex);
  m_views.push_back(std::move(view));
}

void Host::setCaptionListener(std::function<void()> listener) {
  // m_services is always the HostServicesImpl made in the constructor, so the downcast holds.
  static_cast<HostServicesImpl&>(*m_services).setCaptionListener(std::move(listener));
}

void Host::setClipboard(std::unique_ptr<Clipboard> clipboard) {
  static_cast<HostServicesImpl&>(*m_services).setClipboard(std::move(clipboard));
}

void Host::setLastWindowClosedHandler(std::function<void()> handler) {
  std::lock_guard lock(this->lock());
  m_lastWindowClosed = std::move(handler);
}

void Host::setCommandHandler(CommandHandler handler) {
  std::lock_guard lock(this->lock());
  m_commandHandler = std::move(handler);
}

void Host::runCommand(const std::string& command, const std::shared_ptr<Dispatch>& window) {
  CommandHandler handler;
  {
    std::lock_guard lock(this->lock());
    handler = m_commandHandler;
  }
  // A handler returning true consumes the command. Otherwise quit and close get built-in handling,
  // and other commands are ignored.
  if (handler && handler(command, window)) return;
  if (command == kCommandQuit) {
    application()->Quit();
  } else if (command == kCommandClose) {
    if (auto inspector = std::dynamic_pointer_cast<InspectorImpl>(window))
      inspector->Close(olDiscard);
  }
}

void Host::deliveredTo(std::int64_t folder) {
  auto f = store().folder(folder);
  // NewMail is raised, later on the loop, only for delivery into the folder whose role is the
  // inbox.
  if (f && f->role == olFolderInbox) postApplicationEvent(dispid::NewMail);
}

void Host::terminateProcess(int code) {
  // A terminate hook in the options replaces exiting. Without one, all C streams are flushed
  // first, since _exit does not flush them.
  if (m_options.terminate) {
    m_options.terminate(code);
    return;
  }
  std::fflush(nullptr);
  ::_exit(code);
}

// ---- windows ---------------------------------------------------------------------------

// The real window (and its handle) exists before anyone hears of the new explorer or
// inspector: made at once on the UI thread, else first thing on the UI loop.
template <class W>
void Host::makeWindow(const std::shared_ptr<W>& window,
                      void (WindowFactory::*opened)(const std::shared_ptr<W>&)) {
  {
    std::lock_guard lock(this->lock());
    // Without a window factory nothing is made. The factory is read again inside the task, since
    // it may be cleared before the task runs.
    if (!m_windowFactory) return;
  }
  auto self = weak_from_this();
  auto make = [self, window, opened] {
    auto h = self.lock();
    // A window closed before its turn gets no real window.
    if (!h || window->closed()) return;
    WindowFactory* f = nullptr;
    {
      std::lock_guard lock(h->lock());
      f = h->m_windowFactory;
    }
    if (f) (f->*opened)(window);
  };
  m_loop.runOnUiThread(make);
}

std::shared_ptr<ExplorerImpl> Host::openExplorer(std::int64_t folder, bool raiseEvent) {
  std::shared_ptr<ExplorerImpl> e;
  {
    std::lock_guard lock(this->lock());
    e = std::make_shared<ExplorerImpl>(shared_from_this(), folder);
    m_explorers.push_back(e);
    // The first explorer, or any explorer opened while the active one is gone, becomes active.
    if (m_active.expired()) m_active = e;
  }
  // The real window is made before NewExplorer is posted, right here when this is the UI thread.
  makeWindow(e, &WindowFactory::explorerOpened);
  // Without raiseEvent, no NewExplorer event fires.
  if (!raiseEvent) return e;
  auto point = m_explorersPoint;
  m_loop.post([point, e] {
    if (e->closed()) return;
    std::vector<Variant> args{Variant(std::static_pointer_cast<Explorer>(e))};
    point->fire(dispid::NewExplorer, args);
  });
  return e;
}

std::shared_ptr<InspectorImpl> Host::openInspector(std::shared_ptr<OutlookItem> item) {
  std::shared_ptr<InspectorImpl> i;
  {
    std::lock_guard lock(this->lock());
    i = std::make_shared<InspectorImpl>(shared_from_this(), std::move(item));
    m_inspectors.push_back(i);
  }
  makeWindow(i, &WindowFactory::inspectorOpened);
  auto point = m_inspectorsPoint;
  // NewInspector always fires, later on the loop, unless the inspector closed first.
  m_loop.post([point, i] {
    if (i->closed()) return;
    std::vector<Variant> args{Variant(std::static_pointer_cast<Inspector>(i))};
    point->fire(dispid::NewInspector, args);
  });
  return i;
}

std::vector<std::shared_ptr<ExplorerImpl>> Host::explorers() {
  std::lock_guard lock(this->lock());
  return m_explorers;
}

std::vector<std::shared_ptr<InspectorImpl>> Host::inspectors() {
  std::lock_guard lock(this->lock());
  return m_inspectors;
}

std::shared_ptr<ExplorerImpl> Host::activeExplorer() {
  std::lock_guard lock(this->lock());
  if (auto a = m_active.lock()) return a;
  // With the active explorer gone, the first open explorer is returned, or null when there is
  // none.
  return m_explorers.empty() ? nullptr : m_explorers.front();
}

void Host::explorerActivated(const std::shared_ptr<ExplorerImpl>& e) {
  std::lock_guard lock(this->lock());
  m_active = e;
}

// Windows are matched by address, and the active explorer falls back to the first remaining one.
// When the last explorer and inspector are gone, the last-window handler is posted to run later,
// outside the lock.
void Host::windowClosed(const void* window) {
  std::function<void()> lastClosed;
  {
    std::lock_guard lock(this->lock());
    std::erase_if(m_explorers, [&](auto& e) { return e.get() == window; });
    std::erase_if(m_inspectors, [&](auto& i) { return i.get() == window; });
    if (m_active.expired() && !m_explorers.empty()) m_active = m_explorers.front();
    if (m_explorers.empty() && m_inspectors.empty()) lastClosed = m_lastWindowClosed;
  }
  if (lastClosed) m_loop.post(lastClosed);
}

// Takes m_listenersMutex inside the host lock. After this, application() and nameSpace() throw,
// and the window, close and command hooks are gone.
void Host::shutdownObjects() {
  std::lock_guard lock(this->lock());
  m_windowFactory = nullptr;
  m_lastWindowClosed = nullptr;
  m_commandHandler = nullptr;
  m_explorers.clear();
  m_inspectors.clear();
  {
    std::lock_guard listeners(m_listenersMutex);
    m_itemsPoints.clear();
  }
  m_application.reset();
  m_nameSpace.reset();
}

}  // namespace mailhost
