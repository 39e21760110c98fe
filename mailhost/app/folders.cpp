// Folders, folder and the live Items collection.
#include "mailhost/app/objectmodel.h"

namespace mailhost {

// ---- Folders ---------------------------------------------------------------------------

const Members<FoldersImpl>& FoldersImpl::members() {
  using S = FoldersImpl;
  // Built once, on first call. Add has no getter or setter, only a call that takes the name and an
  // optional folder type from the arguments.
  static const Members<S> m = collectionMembers<S>({
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         return Variant(s.Add(argAt(a, 0).toString(), argAt(a, 1)));
       }},
      {"Parent", [](S& s) { return Variant(s.Parent()); }},
  });
  return m;
}

// Count and Item call this under the host lock. A parent of 0 stands for the root, where the list
// is the top folder of each store, skipping stores that have none.
std::vector<FolderRecord> FoldersImpl::list() {
  if (m_parent) return m_host->store().childFolders(m_parent);
  std::vector<FolderRecord> tops;
  for (const auto& st : m_host->store().stores())
    if (auto t = m_host->store().topFolder(st.id)) tops.push_back(*t);
  return tops;
}

int FoldersImpl::Count() {
  std::lock_guard lock(m_host->lock());
  return static_cast<int>(list().size());
}

// The list is fetched afresh on each call, so the index refers to the folders as they are now.
std::shared_ptr<MAPIFolder> FoldersImpl::Item(int index) {
  std::lock_guard lock(m_host->lock());
  auto l = list();
  return m_host->folderObject(l[checkedIndex(index, l.size())].id);
}

// The first folder whose name matches by SameName wins; no match throws objectNotFound.
std::shared_ptr<MAPIFolder> FoldersImpl::Item(const std::string& name) {
  std::lock_guard lock(m_host->lock());
  for (const auto& f : list())
    if (SameName(f.name, name)) return m_host->folderObject(f.id);
  throw objectNotFound();
}

std::shared_ptr<MAPIFolder> FoldersImpl::Add(const std::string& name, const Variant& type) {
  std::lock_guard lock(m_host->lock());
  // At the root there is no folder to add under.
  if (!m_parent) throw HostError(MAPI_E_NO_SUPPORT, "stores cannot be added here");
  int itemType = olMailItem;
  // Only the contacts value gives a contacts folder, and any other given type makes a mail folder.
  // With no type, the new folder takes its parent's item type.
  if (!type.isEmpty()) {
    int t = type.toInt();  // OlDefaultFolders: 6 mail, 10 contacts
    itemType = t == olFolderContacts ? olContactItem : olMailItem;
  } else if (auto p = m_host->store().folder(m_parent)) {
    itemType = p->itemType;
  }
  auto rec = m_host->store().createFolder(m_parent, name, itemType);
  return m_host->folderObject(rec.id);
}

std::shared_ptr<Dispatch> FoldersImpl::Parent() {
  if (!m_parent) return m_host->nameSpace();
  return m_host->folderObject(m_parent);
}

// ---- Folder ----------------------------------------------------------------------------

const Members<FolderImpl>& FolderImpl::members() {
  using S = FolderImpl;
  // Each accessor below takes the host lock through the method it calls. Only Name and
  // ShowItemCount have setters.
  static const Members<S> m{
      {"Name", [](S& s) { return Variant(s.Name()); },
       [](S& s, const Variant& v) { s.SetName(v.toString()); }},
      {"EntryID", [](S& s) { return Variant(s.EntryID()); }},
      {"StoreID", [](S& s) { return Variant(s.StoreID()); }},
      {"Parent", [](S& s) { return Variant(s.Parent()); }},
      {"DefaultItemType", [](S& s) { return Variant(s.DefaultItemType()); }},
      {"Items", [](S& s) { return Variant(s.Items()); }},
      {"Folders", [](S& s) { return Variant(s.Folders()); }},
      {"Delete", nullptr, nullptr, voidCall<&S::Delete>},
      {"ShowItemCount", [](S& s) { return Variant(s.ShowItemCount()); },
       [](S& s, const Variant& v) { s.SetShowItemCount(v.toInt()); }},
      {"UnReadItemCount", [](S& s) { return Variant(s.UnReadItemCount()); }},
      {"Class", [](S&) { return Variant(int(olFolder)); }},
  };
  return m;
}

// Every method of FolderImpl calls this under the host lock, so a folder deleted after this object
// was made throws MAPI_E_OBJECT_DELETED instead of acting on a stale id.
FolderRecord FolderImpl::record() {
  auto f = m_host->store().folder(m_id);
  if (!f) throw HostError(MAPI_E_OBJECT_DELETED, "The folder has been deleted.");
  return *f;
}

std::string FolderImpl::Name() {
  std::lock_guard lock(m_host->lock());
  return record().name;
}

void FolderImpl::SetName(const std::string& name) {
  std::lock_guard lock(m_host->lock());
  // Called only for the existence check; the record itself is not needed.
  record();
  m_host->store().renameFolder(m_id, name);
}

std::string FolderImpl::EntryID() {
  std::lock_guard lock(m_host->lock());
  return record().entryId;
}

std::string FolderImpl::StoreID() {
  std::lock_guard lock(m_host->lock());
  auto st = m_host->store().storeById(record().store);
  // An unknown store yields an empty string instead of an error.
  return st ? st->storeId : std::string();
}

std::shared_ptr<Dispatch> FolderImpl::Parent() {
  std::lock_guard lock(m_host->lock());
  auto r = record();
  // A folder without a parent is a top folder, whose parent is the namespace object.
  if (!r.parent) return m_host->nameSpace();
  return m_host->folderObject(r.parent);
}

int FolderImpl::DefaultItemType() {
  std::lock_guard lock(m_host->lock());
  return record().itemType;
}

std::shared_ptr<Items> FolderImpl::Items() {
  std::lock_guard lock(m_host->lock());
  record();
  // Makes a new collection object on each call, and its constructor registers an event point with
  // the host for this folder.
  return std::make_shared<ItemsImpl>(m_host, m_id);
}

std::shared_ptr<Folders> FolderImpl::Folders() {
  std::lock_guard lock(m_host->lock());
  record();
  return std::make_shared<FoldersImpl>(m_host, m_id);
}

void FolderImpl::Delete() {
  std::lock_guard lock(m_host->lock());
  auto r = record();
  // Folders with a role, the default folders, cannot be deleted.
  if (r.role != kNoRole) throw HostError(MAPI_E_NO_ACCESS, "This folder cannot be deleted.");
  auto deleted = m_host->store().defaultFolder(r.store, olFolderDeletedItems);
  // When the store has no deleted-items folder, or isWithin reports this folder inside it, the
  // subtree is removed for good. Otherwise the folder is moved there, so a second Delete removes
  // it.
  if (!deleted || m_host->store().isWithin(m_id, deleted->id))
    m_host->store().deleteFolderTree(m_id);
  else
    m_host->store().moveFolder(m_id, deleted->id);
}

int FolderImpl::ShowItemCount() {
  std::lock_guard lock(m_host->lock());
  return record().showCount;
}

void FolderImpl::SetShowItemCount(int v) {
  std::lock_guard lock(m_host->lock());
  record();
  // Only 0, 1 and 2 are accepted. The check comes after record, so a deleted folder reports its
  // deletion first.
  if (v < 0 || v > 2) throw HostError(E_INVALIDARG, "invalid item-count display");
  m_host->store().setShowCount(m_id, v);
}

int FolderImpl::UnReadItemCount() {
  std::lock_guard lock(m_host->lock());
  record();
  return m_host->store().unreadCount(m_id);
}

// ---- Items -----------------------------------------------------------------------------

ItemsImpl::ItemsImpl(std::shared_ptr<Host> host, std::int64_t folder)
    : m_host(std::move(host)),
      m_folder(folder),
      m_point(std::make_shared<ConnectionPointImpl>(iid::ItemsEvents)) {
  // The host keeps the point only weakly and fires this folder's Items events on it while it
  // lives. When a sink advises after announcing has begun, the host also announces the folder's
  // unannounced items.
  m_host->registerItemsPoint(folder, m_point);
}

const Members<ItemsImpl>& ItemsImpl::members() {
  using S = ItemsImpl;
  static const Members<S> m = collectionMembers<S>({
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) { return Variant(s.Add(argAt(a, 0))); }},
      {"Parent", [](S& s) { return Variant(s.Parent()); }},
  });
  return m;
}

int ItemsImpl::Count() {
  std::lock_guard lock(m_host->lock());
  return m_host->store().itemCount(m_folder);
}

std::shared_ptr<OutlookItem> ItemsImpl::Item(int index) {
  std::lock_guard lock(m_host->lock());
  // The index is 1-based, so Item(1) asks the store for position 0; out of range throws
  // DISP_E_BADINDEX.
  auto rec = m_host->store().itemAt(m_folder, index - 1);
  if (!rec) throw HostError(DISP_E_BADINDEX, "Array index out of bounds.");
  // Opens the message again through the session and wraps it in a new item object.
  return m_host->itemById(rec->id);
}

std::shared_ptr<OutlookItem> ItemsImpl::Add(const Variant& type) {
  std::lock_guard lock(m_host->lock());
  auto data = m_host->session().newMessage(m_folder);
  // A missing or negative type means the folder's item type, or mail when the folder is gone. The
  // contact type then gives IPM.Contact, the post type IPM.Post, and anything else IPM.Note.
  int t = type.isEmpty() ? -1 : type.toInt();
  if (t < 0) {
    auto f = m_host->store().folder(m_folder);
    t = f ? f->itemType : olMailItem;
  }
  std::string cls = t == olContactItem ? "IPM.Contact" : t == olPostItem ? "IPM.Post" : "IPM.Note";
  data->set(SPropValue::String(PR_MESSAGE_CLASS_A, cls));
  // New items start marked read and unsent, with normal importance and sensitivity.
  data->set(SPropValue::Long(PR_MESSAGE_FLAGS, MSGFLAG_READ | MSGFLAG_UNSENT));
  data->set(SPropValue::Long(PR_IMPORTANCE, olImportanceNormal));
  data->set(SPropValue::Long(PR_SENSITIVITY, olNormal));
  return m_host->itemObject(data);
}

std::shared_ptr<Dispatch> ItemsImpl::Parent() {
  // Takes no lock and makes no check of its own; folderObject throws MAPI_E_NOT_FOUND when the
  // folder is gone.
  return m_host->folderObject(m_folder);
}

// connectionPointFor decides by eventIid whether m_point answers.
std::shared_ptr<ConnectionPoint> ItemsImpl::FindConnectionPoint(const Guid& eventIid) {
  return connectionPointFor(eventIid, m_point);
}

}  // namespace mailhost
