// Explorer and inspector windows.
#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/objectmodel.h"

namespace mailhost {

// ---- Explorer --------------------------------------------------------------------------

ExplorerImpl::ExplorerImpl(std::shared_ptr<Host> host, std::int64_t folder)
    : m_host(std::move(host)),
      m_point(std::make_shared<ConnectionPointImpl>(iid::ExplorerEvents)),
      m_handle(m_host->newWindowHandle()),
      m_folder(folder) {}

const Members<ExplorerImpl>& ExplorerImpl::members() {
  using S = ExplorerImpl;
  static const Members<S> m{
      {"Caption", [](S& s) { return Variant(s.Caption()); }},
      {"CurrentFolder", [](S& s) { return Variant(s.CurrentFolder()); },
       [](S& s, const Variant& v) { s.SetCurrentFolder(QueryInterface<MAPIFolder>(v)); }},
      {"Selection", [](S& s) { return Variant(s.Selection()); }},
      {"CommandBars", [](S& s) { return Variant(s.CommandBars()); }},
      {"Activate", nullptr, nullptr,
       [](S& s, std::vector<Variant>&) {
         s.Activate();
         return Variant();
       }},
      {"Close", nullptr, nullptr,
       [](S& s, std::vector<Variant>&) {
         s.Close();
         return Variant();
       }},
      {"Class", [](S&) { return Variant(int(olExplorer)); }},
  };
  return m;
}

std::string ExplorerImpl::Caption() {
  std::lock_guard lock(m_host->lock());
  auto f = m_host->store().folder(m_folder);
  return (f ? f->name : std::string()) + " - Microsoft Outlook";
}

std::shared_ptr<MAPIFolder> ExplorerImpl::CurrentFolder() {
  std::lock_guard lock(m_host->lock());
  if (!m_folder || !m_host->store().folder(m_folder)) return nullptr;
  return m_host->folderObject(m_folder);
}

void ExplorerImpl::SetCurrentFolder(std::shared_ptr<MAPIFolder> folder) {
  auto f = std::dynamic_pointer_cast<FolderImpl>(folder);
  if (!f) throw HostError(E_INVALIDARG, "not a folder of this host");
  auto self = std::static_pointer_cast<ExplorerImpl>(shared_from_this());
  auto doSwitch = [self, f] {
    std::vector<Variant> args{Variant(std::static_pointer_cast<MAPIFolder>(f)), Variant(false)};
    self->m_point->fire(dispid::BeforeFolderSwitch, args);
    if (args.size() > 1 && args[1].toBool()) return;  // cancelled
    {
      std::lock_guard lock(self->m_host->lock());
      self->m_folder = f->id();
      self->m_selection.clear();
    }
    std::vector<Variant> none;
    self->m_point->fire(dispid::FolderSwitch, none);
    std::vector<Variant> none2;
    self->m_point->fire(dispid::SelectionChange, none2);
  };
  if (m_host->loop().isUiThread())
    doSwitch();
  else
    m_host->loop().post(doSwitch);
}

std::shared_ptr<Selection> ExplorerImpl::Selection() {
  std::lock_guard lock(m_host->lock());
  std::vector<std::int64_t> live;
  for (auto id : m_selection)
    if (auto rec = m_host->store().item(id); rec && rec->folder == m_folder) live.push_back(id);
  return std::make_shared<SelectionImpl>(m_host, live);
}

std::shared_ptr<CommandBarsImpl> ExplorerImpl::bars() {
  std::lock_guard lock(m_host->lock());
  if (!m_bars) {
    m_bars = std::make_shared<CommandBarsImpl>(
        m_host, "explorer", std::static_pointer_cast<ExplorerImpl>(shared_from_this()));
    m_bars->init();
  }
  return m_bars;
}

std::shared_ptr<CommandBars> ExplorerImpl::CommandBars() {
  return bars();
}

void ExplorerImpl::Activate() {
  auto self = std::static_pointer_cast<ExplorerImpl>(shared_from_this());
  m_host->explorerActivated(self);
  m_host->loop().post([self] {
    if (self->m_closed) return;
    std::vector<Variant> none;
    self->m_point->fire(dispid::Activate, none);
  });
}

void ExplorerImpl::Close() {
  auto self = std::static_pointer_cast<ExplorerImpl>(shared_from_this());
  {
    std::lock_guard lock(m_host->lock());
    if (m_closed) return;
    m_closed = true;
  }
  auto doClose = [self] {
    std::vector<Variant> none;
    self->m_point->fire(dispid::Close, none);
    self->m_host->windowClosed(self.get());
  };
  if (m_host->loop().isUiThread())
    doClose();
  else
    m_host->loop().post(doClose);
}

void ExplorerImpl::select(std::vector<std::int64_t> items) {
  {
    std::lock_guard lock(m_host->lock());
    m_selection = std::move(items);
  }
  auto self = std::static_pointer_cast<ExplorerImpl>(shared_from_this());
  m_host->loop().post([self] {
    if (self->m_closed) return;
    std::vector<Variant> none;
    self->m_point->fire(dispid::SelectionChange, none);
  });
}

std::shared_ptr<ConnectionPoint> ExplorerImpl::FindConnectionPoint(const Guid& eventIid) {
  if (eventIid != iid::ExplorerEvents) throw HostError(E_NOINTERFACE, "no such event interface");
  return m_point;
}

// ---- Inspector -------------------------------------------------------------------------

InspectorImpl::InspectorImpl(std::shared_ptr<Host> host, std::shared_ptr<OutlookItem> item)
    : m_host(std::move(host)),
      m_point(std::make_shared<ConnectionPointImpl>(iid::InspectorEvents)),
      m_handle(m_host->newWindowHandle()),
      m_item(std::move(item)) {}

const Members<InspectorImpl>& InspectorImpl::members() {
  using S = InspectorImpl;
  static const Members<S> m{
      {"Caption", [](S& s) { return Variant(s.Caption()); }},
      {"CurrentItem", [](S& s) { return Variant(s.CurrentItem()); }},
      {"CommandBars", [](S& s) { return Variant(s.CommandBars()); }},
      {"Activate", nullptr, nullptr,
       [](S& s, std::vector<Variant>&) {
         s.Activate();
         return Variant();
       }},
      {"Close", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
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
    subject = m_item->Subject();
  } catch (const HostError&) {
  }
  return (subject.empty() ? "Untitled" : subject) + " - Message";
}

std::shared_ptr<OutlookItem> InspectorImpl::CurrentItem() {
  std::lock_guard lock(m_host->lock());
  return m_item;
}

std::shared_ptr<CommandBarsImpl> InspectorImpl::bars() {
  std::lock_guard lock(m_host->lock());
  if (!m_bars) {
    m_bars = std::make_shared<CommandBarsImpl>(
        m_host, "inspector", std::static_pointer_cast<InspectorImpl>(shared_from_this()));
    m_bars->init();
  }
  return m_bars;
}

std::shared_ptr<CommandBars> InspectorImpl::CommandBars() {
  return bars();
}

void InspectorImpl::Activate() {
  auto self = std::static_pointer_cast<InspectorImpl>(shared_from_this());
  m_host->loop().post([self] {
    if (self->m_closed) return;
    std::vector<Variant> none;
    self->m_point->fire(dispid::Activate, none);
  });
}

void InspectorImpl::Close(int saveMode) {
  auto self = std::static_pointer_cast<InspectorImpl>(shared_from_this());
  {
    std::lock_guard lock(m_host->lock());
    if (m_closed) return;
    m_closed = true;
  }
  if (saveMode == olSave) m_item->Save();
  auto doClose = [self] {
    std::vector<Variant> none;
    self->m_point->fire(dispid::Close, none);
    self->m_host->windowClosed(self.get());
  };
  if (m_host->loop().isUiThread())
    doClose();
  else
    m_host->loop().post(doClose);
}

std::shared_ptr<ConnectionPoint> InspectorImpl::FindConnectionPoint(const Guid& eventIid) {
  if (eventIid != iid::InspectorEvents) throw HostError(E_NOINTERFACE, "no such event interface");
  return m_point;
}

}  // namespace mailhost
