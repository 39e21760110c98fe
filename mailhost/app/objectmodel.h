// The host's implementations of the object-model interfaces (outlook.h, commandbars.h).
// Every public call takes the host lock; objects keep the Host alive.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mailhost/api/hosterror.h"
#include "mailhost/api/outlook.h"
#include "mailhost/app/connectionpointimpl.h"
#include "mailhost/app/dispatchimpl.h"
#include "mailhost/app/host.h"

namespace mailhost {

// The 0-based position of a 1-based collection index; DISP_E_BADINDEX when it is out of range.
inline std::size_t checkedIndex(int index, std::size_t size) {
  if (index < 1 || static_cast<std::size_t>(index) > size)
    throw HostError(DISP_E_BADINDEX, "Array index out of bounds.");
  return static_cast<std::size_t>(index - 1);
}

// MAPI_E_NOT_FOUND with the client's text for an object that is not there.
inline HostError objectNotFound() {
  return HostError(MAPI_E_NOT_FOUND, "The operation failed. An object could not be found.");
}

class ApplicationImpl final : public DispatchImpl<ApplicationImpl, Application> {
 public:
  explicit ApplicationImpl(std::shared_ptr<Host> host) : m_host(std::move(host)) {}
  static const Members<ApplicationImpl>& members();

  std::shared_ptr<NameSpace> GetNamespace(const std::string& type) override;
  std::shared_ptr<NameSpace> Session() override;
  std::string Name() override { return "Outlook"; }
  std::string Version() override;
  std::shared_ptr<mailhost::Explorers> Explorers() override;
  std::shared_ptr<mailhost::Inspectors> Inspectors() override;
  std::shared_ptr<Explorer> ActiveExplorer() override;
  std::shared_ptr<mailhost::CommandBars> CommandBars() override;
  void Quit() override;
  HostServices& Services() override;
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) override;

  // Set by whoever runs the host: what Quit does (the add-in loader's quit sequence).
  void setQuitHandler(std::function<void()> handler);

 private:
  const std::shared_ptr<Host> m_host;
  std::function<void()> m_quit;
};

class NameSpaceImpl final : public DispatchImpl<NameSpaceImpl, NameSpace> {
 public:
  explicit NameSpaceImpl(std::shared_ptr<Host> host) : m_host(std::move(host)) {}
  static const Members<NameSpaceImpl>& members();

  std::string Type() override { return "MAPI"; }
  std::shared_ptr<mailhost::Application> Application() override;
  std::shared_ptr<OutlookItem> GetItemFromID(const std::string& entryId,
                                             const Variant& storeId) override;
  std::shared_ptr<MAPIFolder> GetFolderFromID(const std::string& entryId,
                                              const Variant& storeId) override;
  std::shared_ptr<MAPIFolder> GetDefaultFolder(OlDefaultFolders folderType) override;
  std::shared_ptr<mailhost::Folders> Folders() override;
  void Logoff() override {}
  std::shared_ptr<Unknown> MAPIOBJECT() override;
  std::string CurrentProfileName() override;

 private:
  const std::shared_ptr<Host> m_host;
};

// The sub-folders of a folder, or (parent 0) the top folders of all stores.
class FoldersImpl final : public DispatchImpl<FoldersImpl, Folders> {
 public:
  FoldersImpl(std::shared_ptr<Host> host, std::int64_t parent)
      : m_host(std::move(host)), m_parent(parent) {}
  static const Members<FoldersImpl>& members();

  int Count() override;
  std::shared_ptr<MAPIFolder> Item(int index) override;
  std::shared_ptr<MAPIFolder> Item(const std::string& name) override;
  std::shared_ptr<MAPIFolder> Add(const std::string& name, const Variant& type) override;
  std::shared_ptr<Dispatch> Parent() override;

 private:
  std::vector<FolderRecord> list();
  const std::shared_ptr<Host> m_host;
  const std::int64_t m_parent;
};

class FolderImpl final : public DispatchImpl<FolderImpl, MAPIFolder> {
 public:
  FolderImpl(std::shared_ptr<Host> host, std::int64_t id) : m_host(std::move(host)), m_id(id) {}
  static const Members<FolderImpl>& members();

  std::int64_t id() const { return m_id; }
  std::string Name() override;
  void SetName(const std::string& name) override;
  std::string EntryID() override;
  std::string StoreID() override;
  std::shared_ptr<Dispatch> Parent() override;
  int DefaultItemType() override;
  std::shared_ptr<mailhost::Items> Items() override;
  std::shared_ptr<mailhost::Folders> Folders() override;
  void Delete() override;
  int ShowItemCount() override;
  void SetShowItemCount(int v) override;
  int UnReadItemCount() override;

 private:
  FolderRecord record();
  const std::shared_ptr<Host> m_host;
  const std::int64_t m_id;
};

class ItemsImpl final : public DispatchImpl<ItemsImpl, Items> {
 public:
  ItemsImpl(std::shared_ptr<Host> host, std::int64_t folder);
  static const Members<ItemsImpl>& members();

  int Count() override;
  std::shared_ptr<OutlookItem> Item(int index) override;
  std::shared_ptr<OutlookItem> Add(const Variant& type) override;
  std::shared_ptr<Dispatch> Parent() override;
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) override;

 private:
  const std::shared_ptr<Host> m_host;
  const std::int64_t m_folder;
  const std::shared_ptr<ConnectionPointImpl> m_point;
};

class UserPropertiesImpl final : public DispatchImpl<UserPropertiesImpl, UserProperties> {
 public:
  UserPropertiesImpl(std::shared_ptr<Host> host, std::shared_ptr<MessageData> data)
      : m_host(std::move(host)), m_data(std::move(data)) {}
  static const Members<UserPropertiesImpl>& members();

  int Count() override;
  std::shared_ptr<UserProperty> Item(int index) override;
  std::shared_ptr<UserProperty> Item(const std::string& name) override;
  std::shared_ptr<UserProperty> Find(const std::string& name) override;
  std::shared_ptr<UserProperty> Add(const std::string& name, int type, bool addToFolderFields,
                                    const Variant& displayFormat) override;
  void Remove(int index) override;

 private:
  const std::shared_ptr<Host> m_host;
  const std::shared_ptr<MessageData> m_data;
};

class UserPropertyImpl final : public DispatchImpl<UserPropertyImpl, UserProperty> {
 public:
  UserPropertyImpl(std::shared_ptr<Host> host, std::shared_ptr<MessageData> data, std::string name)
      : m_host(std::move(host)), m_data(std::move(data)), m_name(std::move(name)) {}
  static const Members<UserPropertyImpl>& members();

  std::string Name() override { return m_name; }
  int Type() override;
  Variant Value() override;
  void SetValue(const Variant& v) override;
  void Delete() override;

 private:
  UserPropRecord& record();
  const std::shared_ptr<Host> m_host;
  const std::shared_ptr<MessageData> m_data;
  const std::string m_name;
};

// Read and written by name: every item's common members and the mail item's.
std::shared_ptr<OutlookItem> makeItemObject(std::shared_ptr<Host> host,
                                            std::shared_ptr<MessageData> data);
// The item's open data (for the host's own code: delivery, dump, tests).
std::shared_ptr<MessageData> itemData(const std::shared_ptr<OutlookItem>& item);

class SelectionImpl final : public DispatchImpl<SelectionImpl, Selection> {
 public:
  SelectionImpl(std::shared_ptr<Host> host, std::vector<std::int64_t> items)
      : m_host(std::move(host)), m_items(std::move(items)) {}
  static const Members<SelectionImpl>& members();
  int Count() override;
  std::shared_ptr<OutlookItem> Item(int index) override;

 private:
  const std::shared_ptr<Host> m_host;
  const std::vector<std::int64_t> m_items;
};

class ExplorersImpl final : public DispatchImpl<ExplorersImpl, Explorers> {
 public:
  explicit ExplorersImpl(std::shared_ptr<Host> host) : m_host(std::move(host)) {}
  static const Members<ExplorersImpl>& members();
  int Count() override;
  std::shared_ptr<Explorer> Item(int index) override;
  std::shared_ptr<Explorer> Add(std::shared_ptr<MAPIFolder> folder,
                                const Variant& displayMode) override;
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) override;

 private:
  const std::shared_ptr<Host> m_host;
};

class InspectorsImpl final : public DispatchImpl<InspectorsImpl, Inspectors> {
 public:
  explicit InspectorsImpl(std::shared_ptr<Host> host) : m_host(std::move(host)) {}
  static const Members<InspectorsImpl>& members();
  int Count() override;
  std::shared_ptr<Inspector> Item(int index) override;
  std::shared_ptr<Inspector> Add(std::shared_ptr<OutlookItem> item) override;
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) override;

 private:
  const std::shared_ptr<Host> m_host;
};

// What explorer and inspector windows share: the window handle, the event point, the
// command bars (made on first use) and the closing.
template <class Self, class Interface>
class WindowImpl : public DispatchImpl<Self, Interface> {
 public:
  std::uintptr_t WindowHandle() override { return m_handle; }
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid& eventIid) override;

  // Host side: the windowed host gives the window its real handle when it makes it.
  void setWindowHandle(std::uintptr_t handle) { m_handle = handle; }
  bool closed() const { return m_closed; }
  std::shared_ptr<CommandBarsImpl> bars();

 protected:
  // barsKind: the kind of window whose kept command bars this one shows.
  WindowImpl(std::shared_ptr<Host> host, const Guid& eventIid, const char* barsKind);
  std::shared_ptr<Self> self();
  // Raises the event later on the UI loop, unless the window has closed by then.
  void postEvent(DispId dispId);
  // Marks the window closed; false when it already was.
  bool markClosed();
  // Raises Close and tells the host, on the UI thread (at once when called there).
  void raiseClose();

  const std::shared_ptr<Host> m_host;
  const std::shared_ptr<ConnectionPointImpl> m_point;

 private:
  const char* const m_barsKind;
  std::atomic<std::uintptr_t> m_handle;
  std::shared_ptr<CommandBarsImpl> m_bars;  // guarded by the host lock
  bool m_closed = false;
};

class ExplorerImpl final : public WindowImpl<ExplorerImpl, Explorer> {
 public:
  ExplorerImpl(std::shared_ptr<Host> host, std::int64_t folder);
  static const Members<ExplorerImpl>& members();

  std::string Caption() override;
  std::shared_ptr<MAPIFolder> CurrentFolder() override;
  void SetCurrentFolder(std::shared_ptr<MAPIFolder> folder) override;
  std::shared_ptr<mailhost::Selection> Selection() override;
  std::shared_ptr<mailhost::CommandBars> CommandBars() override;
  void Activate() override;
  void Close() override;

  // Host side (the script driver and the windowed host): select items (raises
  // SelectionChange); the explorer's events.
  void select(std::vector<std::int64_t> items);
  void fire(DispId dispId, std::vector<Variant>& args) { m_point->fire(dispId, args); }
  std::int64_t folderId() const { return m_folder; }

 private:
  std::int64_t m_folder;                  // guarded by the host lock
  std::vector<std::int64_t> m_selection;  // guarded by the host lock
};

class InspectorImpl final : public WindowImpl<InspectorImpl, Inspector> {
 public:
  InspectorImpl(std::shared_ptr<Host> host, std::shared_ptr<OutlookItem> item);
  static const Members<InspectorImpl>& members();

  std::string Caption() override;
  // The caption of a window showing a message with this subject (in any encoding of ASCII).
  static std::string captionOf(const std::string& subject);
  std::shared_ptr<OutlookItem> CurrentItem() override;
  std::shared_ptr<mailhost::CommandBars> CommandBars() override;
  void Activate() override;
  void Close(int saveMode) override;

 private:
  std::shared_ptr<OutlookItem> m_item;
};

}  // namespace mailhost
