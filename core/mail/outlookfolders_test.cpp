/*
 * Tests the folder functions against an in-memory tree that implements the object-model
 * interfaces. A namespace owns the stores and a flat list of every folder. Folders hold their
 * children and a weak link to their parent, and each Folders collection views its owner's live
 * child vector, so an Add through a collection grows the tree that later lookups see. The fixture
 * builds two stores, each with an Inbox and one with a Spam below it, and caches an Application
 * over them. The tests cover entry splitting, path and entry lookups, forced creation without
 * fall-back, calls without an Application and concurrent use of the cache.
 */
#include "core/mail/outlookfolders.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/base/ansitext.h"

namespace vel {
namespace {

using namespace mailhost;

// A small folder tree behind the object-model interfaces.
class FakeFolder;
class FakeNamespace;

// A collection over a vector owned by a folder or the namespace; it must not outlive that owner.
class FakeFolders : public Folders {
 public:
  FakeFolders(std::vector<std::shared_ptr<FakeFolder>>& list, std::shared_ptr<Dispatch> parent,
              FakeNamespace& ns)
      : m_list(list), m_parent(std::move(parent)), m_ns(ns) {}
  int Count() override { return static_cast<int>(m_list.size()); }
  std::shared_ptr<MAPIFolder> Item(int index) override;
  std::shared_ptr<MAPIFolder> Item(const std::string& name) override;
  std::shared_ptr<MAPIFolder> Add(const std::string& name, const Variant& type) override;
  std::shared_ptr<Dispatch> Parent() override { return m_parent; }

 private:
  // Holding a reference means additions made through any collection show up in every other
  // collection for the same owner.
  std::vector<std::shared_ptr<FakeFolder>>& m_list;
  std::shared_ptr<Dispatch> m_parent;
  FakeNamespace& m_ns;
};

class FakeFolder : public MAPIFolder {
 public:
  FakeFolder(std::string name, std::string id, std::string store, std::shared_ptr<Dispatch> parent,
             FakeNamespace& ns)
      : m_name(std::move(name)),
        m_id(std::move(id)),
        m_store(std::move(store)),
        m_parent(std::move(parent)),
        m_ns(ns) {}
  std::string Name() override { return m_name; }
  void SetName(const std::string& name) override { m_name = name; }
  std::string EntryID() override { return m_id; }
  std::string StoreID() override { return m_store; }
  // The parent is held weakly because the parent holds this folder among its children. A store's
  // parent is the namespace, which the code under test treats as no folder.
  std::shared_ptr<Dispatch> Parent() override { return m_parent.lock(); }
  int DefaultItemType() override { return olMailItem; }
  std::shared_ptr<mailhost::Items> Items() override { throw HostError("no items"); }
  std::shared_ptr<mailhost::Folders> Folders() override;
  void Delete() override {}
  int ShowItemCount() override { return m_showCount; }
  void SetShowItemCount(int v) override { m_showCount = v; }
  int UnReadItemCount() override { return 0; }

  std::shared_ptr<FakeFolder> child(const std::string& name);
  std::vector<std::shared_ptr<FakeFolder>> children;
  int m_showCount = 0;
  // A test sets this to make Add on this folder's children fail.
  bool failAdd = false;

 private:
  std::string m_name;
  std::string m_id;
  std::string m_store;
  std::weak_ptr<Dispatch> m_parent;
  FakeNamespace& m_ns;
};

class FakeNamespace : public NameSpace {
 public:
  std::string Type() override { return "MAPI"; }
  std::shared_ptr<mailhost::Application> Application() override { return nullptr; }
  std::shared_ptr<OutlookItem> GetItemFromID(const std::string&, const Variant&) override {
    throw HostError("no items");
  }
  std::shared_ptr<MAPIFolder> GetFolderFromID(const std::string& entryId,
                                              const Variant& storeId) override {
    for (const auto& f : all) {
      // An empty store id matches any store, which lets a bare EntryID be resolved.
      if (f->EntryID() == entryId &&
          (storeId.toString().empty() || storeId.toString() == f->StoreID())) {
        return f;
      }
    }
    // Unknown entries throw, which is how the functions under test see a failed lookup.
    throw HostError(MAPI_E_NOT_FOUND, "no folder");
  }
  std::shared_ptr<MAPIFolder> GetDefaultFolder(OlDefaultFolders) override { return all.at(0); }
  std::shared_ptr<mailhost::Folders> Folders() override {
    // The stores' collection has the namespace as its parent, so Add on it finds no owning folder
    // and throws; stores can't be made.
    return std::make_shared<FakeFolders>(
        stores, std::static_pointer_cast<Dispatch>(shared_from_this()), *this);
  }
  void Logoff() override {}
  std::shared_ptr<Unknown> MAPIOBJECT() override { return nullptr; }
  std::string CurrentProfileName() override { return "test"; }

  std::shared_ptr<FakeFolder> addStore(const std::string& name) {
    auto f =
        std::make_shared<FakeFolder>(name, nextId(), "S" + std::to_string(stores.size()),
                                     std::static_pointer_cast<Dispatch>(shared_from_this()), *this);
    stores.push_back(f);
    all.push_back(f);
    return f;
  }
  std::string nextId() { return "E" + std::to_string(++m_ids); }

  std::vector<std::shared_ptr<FakeFolder>> stores;
  std::vector<std::shared_ptr<FakeFolder>> all;

 private:
  int m_ids = 0;
};

std::shared_ptr<mailhost::Folders> FakeFolder::Folders() {
  return std::make_shared<FakeFolders>(
      children, std::static_pointer_cast<Dispatch>(shared_from_this()), m_ns);
}

// A new child inherits its parent's store id and is registered in the namespace's flat list so
// that GetFolderFromID finds it.
std::shared_ptr<FakeFolder> FakeFolder::child(const std::string& name) {
  auto f = std::make_shared<FakeFolder>(
      name, m_ns.nextId(), m_store, std::static_pointer_cast<Dispatch>(shared_from_this()), m_ns);
  children.push_back(f);
  m_ns.all.push_back(f);
  return f;
}

std::shared_ptr<MAPIFolder> FakeFolders::Item(int index) {
  // Indices are 1-based, matching how the code under test iterates.
  if (index < 1 || index > Count()) throw HostError(DISP_E_BADINDEX, "index");
  return m_list[index - 1];
}

std::shared_ptr<MAPIFolder> FakeFolders::Item(const std::string& name) {
  for (const auto& f : m_list) {
    // Names compare regardless of case, so "/personal folders/..." reaches "Personal Folders".
    if (AnsiSameText(f->Name(), name)) return f;
  }
  throw HostError(MAPI_E_NOT_FOUND, "no folder " + name);
}

std::shared_ptr<MAPIFolder> FakeFolders::Add(const std::string& name, const Variant&) {
  auto owner = std::dynamic_pointer_cast<FakeFolder>(m_parent);
  if (!owner || owner->failAdd) throw HostError(E_FAIL, "can't add");
  for (const auto& f : m_list) {
    // A duplicate name is refused, so a repeated forced creation must find the existing folder
    // rather than add another.
    if (AnsiSameText(f->Name(), name)) throw HostError(MAPI_E_COLLISION, "exists");
  }
  return owner->child(name);
}

class FakeApplication : public Application {
 public:
  explicit FakeApplication(std::shared_ptr<FakeNamespace> ns) : m_ns(std::move(ns)) {}
  std::shared_ptr<NameSpace> GetNamespace(const std::string& type) override {
    // Only the MAPI namespace is offered.
    if (type != "MAPI") throw HostError("type");
    return m_ns;
  }
  std::shared_ptr<NameSpace> Session() override { return m_ns; }
  std::string Name() override { return "Outlook"; }
  std::string Version() override { return "9.0.0.0"; }
  std::shared_ptr<mailhost::Explorers> Explorers() override { return nullptr; }
  std::shared_ptr<mailhost::Inspectors> Inspectors() override { return nullptr; }
  std::shared_ptr<Explorer> ActiveExplorer() override { return nullptr; }
  std::shared_ptr<mailhost::CommandBars> CommandBars() override { throw HostError("none"); }
  void Quit() override {}
  HostServices& Services() override { throw HostError("none"); }
  std::shared_ptr<ConnectionPoint> FindConnectionPoint(const Guid&) override {
    throw HostError(E_NOINTERFACE, "none");
  }

 private:
  std::shared_ptr<FakeNamespace> m_ns;
};

class FolderUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    ns = std::make_shared<FakeNamespace>();
    // The tree has Personal Folders (S0) with Inbox and Spam below it, and Archive (S1) with its
    // own Inbox, so two Inbox paths differ only in the store name.
    personal = ns->addStore("Personal Folders");
    inbox = personal->child("Inbox");
    spam = inbox->child("Spam");
    other = ns->addStore("Archive");
    otherInbox = other->child("Inbox");
    // Every test of the fixture runs with this Application cached, and TearDown clears it.
    SetOutlookAPP4folders(std::make_shared<FakeApplication>(ns));
  }
  void TearDown() override { SetOutlookAPP4folders(nullptr); }

  static std::string entry(const std::shared_ptr<FakeFolder>& f) {
    return JoinFolderEntry(f->EntryID(), f->StoreID());
  }

  std::shared_ptr<FakeNamespace> ns;
  std::shared_ptr<FakeFolder> personal, inbox, spam, other, otherInbox;
};

TEST(FolderEntry, SplitAndJoin) {
  EXPECT_EQ(JoinFolderEntry("AB", "CD"), "AB\tCD");
  // The cases cover TAB and blank separators, a blank taking precedence over a later TAB, and
  // input with no separator or no text.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"AB\tCD", "AB", "CD"}, {"AB CD", "AB", "CD"}, {"AB CD\tEF", "AB", "CD\tEF"},
      {"ABCD", "ABCD", ""},   {"", "", ""},
  };
  for (const auto& [e, id, store] : cases) {
    EXPECT_EQ(EntryIDOf(e), id) << e;
    EXPECT_EQ(StoreIDOf(e), store) << e;
  }
}

TEST_F(FolderUtilities, PathOfAnEntry) {
  EXPECT_EQ(getfolderpathname(entry(inbox)), "/Personal Folders/Inbox");
  EXPECT_EQ(getfolderpathname(entry(spam)), "/Personal Folders/Inbox/Spam");
  EXPECT_EQ(getfolderpathname(spam->EntryID()), "/Personal Folders/Inbox/Spam");
  // A top folder has no parent folder, so no path is produced for it.
  EXPECT_EQ(getfolderpathname(entry(personal)), "");  // a store's top folder itself
  // The unknown id makes the lookup throw, which yields an empty path.
  EXPECT_EQ(getfolderpathname("NOPE\tS0"), "");
}

TEST_F(FolderUtilities, EntryOfAPath) {
  struct Case {
    const char* path;
    std::shared_ptr<FakeFolder> folder;
  };
  // A trailing slash, a doubled slash and letter case don't matter. A store alone, a missing
  // folder and the empty path give no entry.
  const Case cases[] = {
      {"/personal folders/inbox/spam/", spam},
      {"/Personal Folders/Inbox//Spam", spam},
      {"/PERSONAL FOLDERS/INBOX", inbox},
      {"/Archive/Inbox", otherInbox},
      {"/Personal Folders/", nullptr},
      {"/Personal Folders/Outbox", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Each path is checked both with and without the store id.
    EXPECT_EQ(GetFolderEntryID(c.path, "", true), c.folder ? entry(c.folder) : "") << c.path;
    EXPECT_EQ(GetFolderEntryID(c.path, "", false), c.folder ? c.folder->EntryID() : "") << c.path;
  }
}

TEST_F(FolderUtilities, EntryOfAPathFromAStartFolder) {
  EXPECT_EQ(GetFolderEntryID("/Personal Folders/Inbox/Spam", entry(inbox), true), entry(spam));
  // Starting from the target itself takes the direct match after the climb to the top.
  EXPECT_EQ(GetFolderEntryID("/Personal Folders/Inbox/Spam", entry(spam), true), entry(spam));
  // A stale start entry is not replaced by a search of the stores.
  EXPECT_EQ(GetFolderEntryID("/Personal Folders/Inbox/Spam", "GONE\tS0", true), "");
}

TEST_F(FolderUtilities, ForceCreateMakesMissingFoldersOnce) {
  // Spam already exists, so only the two names below it are created, each with its item-count
  // display set.
  const std::string first = forcecreatefolder("/Personal Folders/Inbox/Spam/2024/05", true);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(spam->children.size(), 1u);
  const auto& year = spam->children[0];
  EXPECT_EQ(year->Name(), "2024");
  EXPECT_EQ(year->m_showCount, 2);
  ASSERT_EQ(year->children.size(), 1u);
  EXPECT_EQ(first, entry(year->children[0]));
  // Case and a trailing slash don't matter; the existing folders are found rather than added
  // again.
  EXPECT_EQ(forcecreatefolder("/personal folders/inbox/spam/2024/05/", true), first);
  EXPECT_EQ(spam->children.size(), 1u);
  EXPECT_EQ(forcecreatefolder("/Personal Folders/Inbox/Spam/2024/05", false), EntryIDOf(first));
  EXPECT_EQ(getfolderpathname(first), "/Personal Folders/Inbox/Spam/2024/05");
}

// Mended: no silent fall-back to another store or to Deleted Items.
TEST_F(FolderUtilities, ForceCreateNeverFallsBack) {
  // The unknown store makes the first lookup throw, so nothing is created in either store.
  EXPECT_EQ(forcecreatefolder("/No Such Store/Spam", true), "");
  EXPECT_EQ(personal->children.size(), 1u);
  EXPECT_EQ(other->children.size(), 1u);
  // A path that names only a store never reaches a folder below it.
  EXPECT_EQ(forcecreatefolder("/Personal Folders", true), "");
  spam->failAdd = true;
  // With Add failing under Spam, the call gives up instead of returning Spam.
  EXPECT_EQ(forcecreatefolder("/Personal Folders/Inbox/Spam/2025", true), "");
  EXPECT_TRUE(spam->children.empty());
}

TEST(FolderUtilitiesWithoutApp, EverythingIsEmpty) {
  // Clears any cached Application so every call meets the missing one.
  SetOutlookAPP4folders(nullptr);
  EXPECT_EQ(getfolderpathname("A\tB"), "");
  EXPECT_EQ(GetFolderEntryID("/a/b", "", true), "");
  EXPECT_EQ(forcecreatefolder("/a/b", true), "");
}

TEST_F(FolderUtilities, CacheMayBeSetFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Four threads each set and read the cache 200 times. Every value set is non-null, so reads
  // never see null.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 200; ++i) {
        SetOutlookAPP4folders(std::make_shared<FakeApplication>(ns));
        EXPECT_NE(cachedolapplication(), nullptr);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The tree still resolves after the races, since every cached Application shares the same
  // namespace.
  EXPECT_EQ(getfolderpathname(entry(spam)), "/Personal Folders/Inbox/Spam");
}

}  // namespace
}  // namespace vel
