// Application, NameSpace and the window collections.
#include <cctype>
#include <optional>

#include "core/base/ansitext.h"
#include "mailhost/app/commandbarsimpl.h"
#include "mailhost/app/objectmodel.h"

namespace mailhost {
namespace {

// EntryIDs and StoreIDs are hex text without blanks.
void checkId(const std::string& id, const char* what) {
  // An empty ID is a bad argument and a non-hex character a malformed one: "0A1f" passes, "0A-1"
  // throws MAPI_E_INVALID_ENTRYID.
  if (id.empty()) throw HostError(E_INVALIDARG, std::string("empty ") + what);
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw HostError(MAPI_E_INVALID_ENTRYID, std::string("malformed ") + what + " " + id);
}

// The store a StoreID argument names; nullopt when the argument is missing or empty.
std::optional<StoreRecord> storeNamed(Host& host, const Variant& storeId) {
  // A missing, Nothing or empty StoreID means no store filter; any other value must be well formed
  // and name a known store.
  std::string sid = storeId.isNothing() ? std::string() : storeId.toString();
  if (sid.empty()) return std::nullopt;
  checkId(sid, "StoreID");
  auto st = host.store().storeByStoreId(vel::UpperCase(sid));
  // A well-formed StoreID that names no store fails with objectNotFound's error, not as a bad
  // argument.
  if (!st) throw objectNotFound();
  return st;
}

}  // namespace

// ---- Application -----------------------------------------------------------------------

const Members<ApplicationImpl>& ApplicationImpl::members() {
  using S = ApplicationImpl;
  // Built once on first use and shared by every instance; entries with nullptr getter and setter
  // are methods that take the argument vector.
  static const Members<S> m{
      {"GetNamespace", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // Argument 0 is read as text; the namespace name is checked in GetNamespace.
         return Variant(s.GetNamespace(argAt(a, 0).toString()));
       }},
      {"Session", [](S& s) { return Variant(s.Session()); }},
      {"Name", [](S& s) { return Variant(s.Name()); }},
      {"Version", [](S& s) { return Variant(s.Version()); }},
      {"Explorers", [](S& s) { return Variant(s.Explorers()); }},
      {"Inspectors", [](S& s) { return Variant(s.Inspectors()); }},
      {"ActiveExplorer", nullptr, nullptr,
       [](S& s, std::vector<Variant>&) { return Variant(s.ActiveExplorer()); }},
      {"CommandBars", [](S& s) { return Variant(s.CommandBars()); }},
      {"Quit", nullptr, nullptr, voidCall<&S::Quit>},
  };
  return m;
}

std::shared_ptr<NameSpace> ApplicationImpl::GetNamespace(const std::string& type) {
  // Only the MAPI namespace exists; any other name throws E_INVALIDARG.
  if (!SameName(type, "MAPI")) throw HostError(E_INVALIDARG, "unknown namespace " + type);
  return m_host->nameSpace();
}

std::shared_ptr<NameSpace> ApplicationImpl::Session() {
  return m_host->nameSpace();
}

std::string ApplicationImpl::Version() {
  return m_host->version();
}

std::shared_ptr<Explorers> ApplicationImpl::Explorers() {
  // Each call makes a fresh collection object over the host, so its count is read from the host
  // every time.
  return std::make_shared<ExplorersImpl>(m_host);
}

std::shared_ptr<Inspectors> ApplicationImpl::Inspectors() {
  return std::make_shared<InspectorsImpl>(m_host);
}

std::shared_ptr<Explorer> ApplicationImpl::ActiveExplorer() {
  // Null when no explorer window is active; unlike CommandBars this does not throw.
  return m_host->activeExplorer();
}

std::shared_ptr<CommandBars> ApplicationImpl::CommandBars() {
  auto e = m_host->activeExplorer();
  // Without an active explorer there are no bars to return, so this throws E_FAIL.
  if (!e) throw HostError(E_FAIL, "no explorer window is open");
  return e->CommandBars();
}

void ApplicationImpl::setQuitHandler(std::function<void()> handler) {
  // Set under the same host lock that Quit takes to read the handler.
  std::lock_guard lock(m_host->lock());
  m_quit = std::move(handler);
}

void ApplicationImpl::Quit() {
  std::function<void()> quit;
  {
    std::lock_guard lock(m_host->lock());
    // Copied under the lock so setQuitHandler can run concurrently, then posted after unlocking;
    // with no handler set, Quit does nothing.
    quit = m_quit;
  }
  // The quit sequence runs on the UI thread, after the caller has returned.
  if (quit) m_host->loop().post(quit);
}

HostServices& ApplicationImpl::Services() {
  return m_host->services();
}

std::shared_ptr<ConnectionPoint> ApplicationImpl::FindConnectionPoint(const Guid& eventIid) {
  return connectionPointFor(eventIid, m_host->applicationPoint());
}

// ---- NameSpace -------------------------------------------------------------------------

const Members<NameSpaceImpl>& NameSpaceImpl::members() {
  using S = NameSpaceImpl;
  static const Members<S> m{
      {"Type", [](S& s) { return Variant(s.Type()); }},
      {"Application", [](S& s) { return Variant(s.Application()); }},
      {"Parent", [](S& s) { return Variant(s.Application()); }},
      {"GetItemFromID", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // Argument 0 is the EntryID as text; argument 1, the StoreID, stays a Variant so that a
         // missing or Nothing value can mean no filter.
         return Variant(s.GetItemFromID(argAt(a, 0).toString(), argAt(a, 1)));
       }},
      {"GetFolderFromID", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         return Variant(s.GetFolderFromID(argAt(a, 0).toString(), argAt(a, 1)));
       }},
      {"GetDefaultFolder", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // Any number is looked up as a role, as the store holds it.
         return Variant(s.GetDefaultFolder(static_cast<OlDefaultFolders>(argAt(a, 0).toInt())));
       }},
      {"Folders", [](S& s) { return Variant(s.Folders()); }},
      {"Logoff", nullptr, nullptr, voidCall<&S::Logoff>},
      {"MAPIOBJECT", [](S& s) { return Variant(s.MAPIOBJECT()); }},
      {"CurrentProfileName", [](S& s) { return Variant(s.CurrentProfileName()); }},
  };
  return m;
}

std::shared_ptr<Application> NameSpaceImpl::Application() {
  return m_host->application();
}

std::shared_ptr<OutlookItem> NameSpaceImpl::GetItemFromID(const std::string& entryId,
                                                          const Variant& storeId) {
  // Held across all lookups, so the item, its folder and the store are read under one lock.
  std::lock_guard lock(m_host->lock());
  checkId(entryId, "EntryID");
  auto rec = m_host->store().itemByEntryId(vel::UpperCase(entryId));
  if (!rec) throw objectNotFound();
  // With a StoreID, the item's folder must belong to that store; a missing folder counts as not
  // found as well.
  if (auto st = storeNamed(*m_host, storeId)) {
    auto f = m_host->store().folder(rec->folder);
    if (!f || f->store != st->id) throw objectNotFound();
  }
  return m_host->itemById(rec->id);
}

std::shared_ptr<MAPIFolder> NameSpaceImpl::GetFolderFromID(const std::string& entryId,
                                                           const Variant& storeId) {
  std::lock_guard lock(m_host->lock());
  checkId(entryId, "EntryID");
  auto f = m_host->store().folderByEntryId(vel::UpperCase(entryId));
  if (!f) throw objectNotFound();
  // Same store filter as GetItemFromID, applied to the folder's own store.
  if (auto st = storeNamed(*m_host, storeId); st && f->store != st->id) throw objectNotFound();
  return m_host->folderObject(f->id);
}

std::shared_ptr<MAPIFolder> NameSpaceImpl::GetDefaultFolder(OlDefaultFolders folderType) {
  std::lock_guard lock(m_host->lock());
  return m_host->folderObject(m_host->defaultFolderId(folderType));
}

std::shared_ptr<Folders> NameSpaceImpl::Folders() {
  return std::make_shared<FoldersImpl>(m_host, 0);
}

std::shared_ptr<Unknown> NameSpaceImpl::MAPIOBJECT() {
  return m_host->session().mapiSession();
}

std::string NameSpaceImpl::CurrentProfileName() {
  return m_host->store().profileName();
}

// ---- Selection -------------------------------------------------------------------------

const Members<SelectionImpl>& SelectionImpl::members() {
  using S = SelectionImpl;
  // Selection adds nothing to the common collection members.
  static const Members<S> m = collectionMembers<S>({});
  return m;
}

int SelectionImpl::Count() {
  return static_cast<int>(m_items.size());
}

std::shared_ptr<OutlookItem> SelectionImpl::Item(int index) {
  // One-based: with 3 items, 1 to 3 are valid and 3 reads m_items[2]; 0 or 4 throws
  // DISP_E_BADINDEX.
  if (index < 1 || index > Count()) throw HostError(DISP_E_BADINDEX, "Array index out of bounds.");
  // The stored item IDs become objects only when asked for, through the host.
  return m_host->itemById(m_items[static_cast<std::size_t>(index - 1)]);
}

// ---- Explorers / Inspectors ------------------------------------------------------------

const Members<ExplorersImpl>& ExplorersImpl::members() {
  using S = ExplorersImpl;
  static const Members<S> m = collectionMembers<S>({
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         // The folder argument is queried to MAPIFolder; the second argument is passed on, and Add
         // ignores it.
         return Variant(s.Add(QueryInterface<MAPIFolder>(argAt(a, 0)), argAt(a, 1)));
       }},
  });
  return m;
}

int ExplorersImpl::Count() {
  // Read from the host on every call.
  return static_cast<int>(m_host->explorers().size());
}

std::shared_ptr<Explorer> ExplorersImpl::Item(int index) {
  // Indexes a copy of the host's explorer list, so a window closing meanwhile does not change the
  // vector being read.
  auto l = m_host->explorers();
  return l[checkedIndex(index, l.size())];
}

std::shared_ptr<Explorer> ExplorersImpl::Add(std::shared_ptr<MAPIFolder> folder, const Variant&) {
  auto f = std::dynamic_pointer_cast<FolderImpl>(folder);
  // Only folders made by this host carry the folder ID that openExplorer needs.
  if (!f) throw HostError(E_INVALIDARG, "not a folder of this host");
  return m_host->openExplorer(f->id());
}

std::shared_ptr<ConnectionPoint> ExplorersImpl::FindConnectionPoint(const Guid& eventIid) {
  return connectionPointFor(eventIid, m_host->explorersPoint());
}

const Members<InspectorsImpl>& InspectorsImpl::members() {
  using S = InspectorsImpl;
  static const Members<S> m = collectionMembers<S>({
      {"Add", nullptr, nullptr,
       [](S& s, std::vector<Variant>& a) {
         return Variant(s.Add(QueryInterface<OutlookItem>(argAt(a, 0))));
       }},
  });
  return m;
}

int InspectorsImpl::Count() {
  return static_cast<int>(m_host->inspectors().size());
}

std::shared_ptr<Inspector> InspectorsImpl::Item(int index) {
  // Same copy-then-index as Explorers.Item, over the host's inspectors.
  auto l = m_host->inspectors();
  return l[checkedIndex(index, l.size())];
}

std::shared_ptr<Inspector> InspectorsImpl::Add(std::shared_ptr<OutlookItem> item) {
  return m_host->openInspector(std::move(item));
}

std::shared_ptr<ConnectionPoint> InspectorsImpl::FindConnectionPoint(const Guid& eventIid) {
  return connectionPointFor(eventIid, m_host->inspectorsPoint());
}

}  // namespace mailhost
