// Explorer and inspector windows.
#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/objectmodel.h"

namespace mailhost {

// ---- shared by both kinds of window ----------------------------------------------------

template <class Self, class Interface>
WindowImpl<Self, Interface>::WindowImpl(std::shared_ptr<Host> host, const Guid& eventIid,
                                        const char* barsKind)
    : m_host(std::move(host)),
      m_point(std::make_shared<ConnectionPointImpl>(eventIid)),
      m_barsKind(barsKind),
      m_handle(m_host->newWindowHandle()) {}

template <class Self, class Interface>
std::shared_ptr<Self> WindowImpl<Self, Interface>::self() {
  // Works only for windows owned by a shared_ptr, because shared_from_this needs an owner.
  return std::static_pointer_cast<Self>(this->shared_from_this());
}

template <class Self, class Interface>
std::shared_ptr<CommandBarsImpl> WindowImpl<Self, Interface>::bars() {
  // The bars are built lazily under the host lock, so concurrent callers share one
  // CommandBarsImpl; init runs once the shared object exists.
  std::lock_guard lock(m_host->lock());
  if (!m_bars) {
    m_bars = std::make_shared<CommandBarsImpl>(m_host, m_barsKind, self());
    m_bars->init();
  }
  return m_bars;
}

template <class Self, class Interface>
void WindowImpl<Self, Interface>::postEvent(DispId dispId) {
  // The event is queued on the host loop instead of being fired now. The lambda holds a shared
  // reference that keeps the window alive until it runs, and it drops the event if the window has
  // closed in the meantime.
  m_host->loop().post([self = self(), dispId] {
    if (self->m_closed) return;
    std::vector<Variant> none;
    self->m_point->fire(dispId, none);
  });
}

template <class Self, class Interface>
bool WindowImpl<Self, Interface>::markClosed() {
  std::lock_guard lock(m_host->lock());
  // Only the first caller gets true, so the Close event and the host bookkeeping happen once even
  // if Close is called twice.
  if (m_closed) return false;
  m_closed = true;
  return true;
}

template <class Self, class Interface>
void WindowImpl<Self, Interface>::raiseClose() {
  // Close is fired through runOnUiThread before the host is told that the window closed.
  m_host->loop().runOnUiThread([self = self()] {
    std::vector<Variant> none;
    self->m_point->fire(dispid::Close, none);
    self->m_host->windowClosed(self.get());
  });
}

template <class Self, class Interface>
std::shared_ptr<ConnectionPoint> WindowImpl<Self, Interface>::FindConnectionPoint(
    const Guid& eventIid) {
  return connectionPointFor(eventIid, m_point);
}

// Explicit instantiation: the member templates are defined only in this file, so both window kinds
// are instantiated here.
template class WindowImpl<ExplorerImpl, Explorer>;
template class WindowImpl<InspectorImpl, Inspector>;

// ---- Explorer --------------------------------------------------------------------------

ExplorerImpl::ExplorerImpl(std::shared_ptr<Host> host, std::int64_t folder)
    : WindowImpl(std::move(host), iid::ExplorerEvents, "explorer"), m_folder(folder) {}

const Members<ExplorerImpl>& ExplorerImpl::members() {
  using S = ExplorerImpl;
  // Name-to-accessor table for late-bound calls, built once on first use; CurrentFolder is the
  // only property with a setter.
  static const Members<S> m{
      {"Caption", [](S& s) { return Variant(s.Caption()); }},
      {"CurrentFolder", [](S& s) { return Variant(s.CurrentFolder()); },
       [](S& s, const Variant& v) { s.SetCurrentFolder(QueryInterface<MAPIFolder>(v)); }},
      {"Selection", [](S& s) { return Variant(s.Selection()); }},
      {"CommandBars", [](S& s) { return Variant(s.CommandBars()); }},
      {"Activate", nullptr, nullptr, voidCall<&S::Activate>},
      {"Close", nullptr, nullptr, voidCall<&S::Close>},
      {"Class", [](S&) { return Variant(int(olExplorer)); }},
  };
  return m;
}

std::string ExplorerImpl::Caption() {
  std::lock_guard lock(m_host->lock());
  auto f = m_host->store().folder(m_folder);
  // A deleted folder gives " - mailhost" with no name in front.
  return (f ? f->name : std::string()) + " - mailhost";
}

std::shared_ptr<MAPIFolder> ExplorerImpl::CurrentFolder() {
  std::lock_guard lock(m_host->lock());
  // Null when no folder is set (id 0) or when the folder no longer exists in the store.
  if (!m_folder || !m_host->store().folder(m_folder)) return nullptr;
  return m_host->folderObject(m_folder);
}

void ExplorerImpl::SetCurrentFolder(std::shared_ptr<MAPIFolder> folder) {
  auto f = std::dynamic_pointer_cast<FolderImpl>(folder);
  // Only this host's own folder objects are accepted; anything else is E_INVALIDARG.
  if (!f) throw HostError(E_INVALIDARG, "not a folder of this host");
  auto doSwitch = [self = self(), f] {
    // The arguments are the target folder and a cancel flag that starts false; a sink that sets
    // the flag true stops the switch with nothing changed.
    std::vector<Variant> args{Variant(std::static_pointer_cast<MAPIFolder>(f)), Variant(false)};
    self->m_point->fire(dispid::BeforeFolderSwitch, args);
    if (args.size() > 1 && args[1].toBool()) return;  // cancelled
    {
      // The folder and the cleared selection change together under the lock; the events fire after
      // the lock is released.
      std::lock_guard lock(self->m_host->lock());
      self->m_folder = f->id();
      self->m_selection.clear();
    }
    std::vector<Variant> none;
    self->m_point->fire(dispid::FolderSwitch, none);
    std::vector<Variant> none2;
    self->m_point->fire(dispid::SelectionChange, none2);
  };
  m_host->loop().runOnUiThread(doSwitch);
}

std::shared_ptr<Selection> ExplorerImpl::Selection() {
  std::lock_guard lock(m_host->lock());
  std::vector<std::int64_t> live;
  // Drops ids whose item was deleted or moved out of the shown folder, so a stale selection never
  // reports them.
  for (auto id : m_selection)
    if (auto rec = m_host->store().item(id); rec && rec->folder == m_folder) live.push_back(id);
  return std::make_shared<SelectionImpl>(m_host, live);
}

std::shared_ptr<CommandBars> ExplorerImpl::CommandBars() {
  return bars();
}

void ExplorerImpl::Activate() {
  // The host learns of the activation before the Activate event is queued.
  m_host->explorerActivated(self());
  postEvent(dispid::Activate);
}

void ExplorerImpl::Close() {
  if (markClosed()) raiseClose();
}

void ExplorerImpl::select(std::vector<std::int64_t> items) {
  {
    std::lock_guard lock(m_host->lock());
    // Ids are stored unchecked; Selection filters them when it is read.
    m_selection = std::move(items);
  }
  postEvent(dispid::SelectionChange);
}

// ---- Inspector -------------------------------------------------------------------------

InspectorImpl::InspectorImpl(std::shared_ptr<Host> host, std::shared_ptr<OutlookItem> item)
    : WindowImpl(std::move(host), iid::InspectorEvents, "inspector"), m_item(std::move(item)) {}

const Members<InspectorImpl>& InspectorImpl::members() {
  using S = InspectorImpl;
  static const Members<S> m{
      {"Caption", [](S& s) { return Variant(s.Caption()); }},
      {"CurrentItem", [](S& s) { return Variant(s.CurrentItem()); }},
      {"CommandBars", [](S& s) { return Variant(s.CommandBars()); }},
      {"Activate", nullptr, nullptr, voidCall<&S::Activate>},
      {"Close", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // A missing save mode means discard, as in the close-inspector script verb.
         s.Close(argAt(a, 0).isEmpty() ? olDiscard : argAt(a, 0).toInt());
         return Variant();
       }},
      {"Class", [](S&) { return Variant(int(olInspector)); }},
  };
  return m;
}

std::string InspectorImpl::Caption() {
  std::string subject;
  try {
    // An item that cannot report its subject gives the caption Untitled - Message.
    subject = m_item->Subject();
  } catch (const HostError&) {
  }
  return captionOf(subject);
}

std::string InspectorImpl::captionOf(const std::string& subject) {
  return (subject.empty() ? "Untitled" : subject) + " - Message";
}

std::shared_ptr<OutlookItem> InspectorImpl::CurrentItem() {
  std::lock_guard lock(m_host->lock());
  return m_item;
}

std::shared_ptr<CommandBars> InspectorImpl::CommandBars() {
  return bars();
}

void InspectorImpl::Activate() {
  postEvent(dispid::Activate);
}

void InspectorImpl::Close(int saveMode) {
  if (!markClosed()) return;
  // The item is saved only for olSave, and before the Close event fires; a second Close returns at
  // markClosed without saving.
  if (saveMode == olSave) m_item->Save();
  raiseClose();
}

}  // namespace mailhost
