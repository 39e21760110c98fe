/*
 * Translates between Outlook folder paths and folder entries through the object model of one
 * cached Application. A path lookup normalises and lowercases the path, then descends child by
 * child along it, starting either from the stores of the MAPI namespace or from a given start
 * folder whose own path is first rebuilt by climbing to its store top. The path of a folder is
 * built by walking its parents up to the store's top folder. Forced creation starts at a named
 * store and adds each missing folder on the path as a mail folder. Every public function returns
 * empty text when no Application is cached or the object model throws.
 */
#include "core/mail/outlookfolders.h"

#include <mutex>
#include <optional>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"

namespace vel {

using namespace mailhost;

namespace {

// Folder nesting followed at most when climbing to a store's top (guards against cycles).
constexpr int kMaxFolderDepth = 1000;
// This is the display setting applied with SetShowItemCount to each newly made folder; the tests
// read it back as 2.
constexpr int kShowTotalItemCount = 2;

struct AppCache {
  std::mutex mutex;
  // Handing out copies of the shared pointer under the lock lets a caller keep using an
  // Application even after another thread replaces it.
  std::shared_ptr<Application> app;  // guarded by mutex
};

AppCache& appCache() {
  // As a function-local static, the cache is constructed thread-safely on first use.
  static AppCache cache;
  return cache;
}

void debugLog(const std::string& line) {
  if (DebugOn(dbgOutlookFolderMngmnt)) Log(line);
}

std::shared_ptr<MAPIFolder> parentFolder(MAPIFolder& folder) {
  // The parent of a store's top folder is not a folder, so the cast yields null, which ends any
  // upward walk.
  return std::dynamic_pointer_cast<MAPIFolder>(folder.Parent());
}

std::shared_ptr<NameSpace> mapiNamespace(Application& app) {
  return app.GetNamespace("MAPI");
}

std::shared_ptr<MAPIFolder> folderFromEntry(NameSpace& ns, const std::string& entry) {
  // An entry without a separator gives an empty store id.
  return ns.GetFolderFromID(EntryIDOf(entry), Variant(StoreIDOf(entry)));
}

// Walks down from folder's sub-folders along target; never returns to an upper level.
std::optional<std::string> searchSubFolders(MAPIFolder& folder, std::string prefix,
                                            const std::string& target) {
  std::shared_ptr<Folders> list = folder.Folders();
  int index = 1;
  // Indices are 1-based. On a partial match the loop restarts in that child's list and never
  // returns, so only the first sibling whose lowercase path prefixes the target is followed.
  // Example: with target "/personal folders/inbox/spam/" and prefix "/personal folders/", "inbox"
  // gives "/personal folders/inbox/", a prefix of the target. The walk then moves into Inbox's
  // children, where "spam" matches fully.
  while (list && index <= list->Count()) {
    const std::shared_ptr<MAPIFolder> sub = list->Item(index);
    const std::string candidate = prefix + AnsiLowerCase(sub->Name()) + "/";
    if (candidate == target) {
      const std::string match = JoinFolderEntry(sub->EntryID(), sub->StoreID());
      debugLog("GetFolderEntryID lookup-hit gfe=" + match);
      return match;
    }
    if (target.starts_with(candidate)) {
      prefix = candidate;
      try {
        list = sub->Folders();
      } catch (const std::exception&) {
        Log("GetFolderEntryID exeption accessing .folders");
        // The exception is rethrown so the caller logs its own message and reports a miss.
        throw;
      }
      index = 1;
      continue;
    }
    ++index;
  }
  return std::nullopt;
}

std::optional<std::string> searchFromStores(NameSpace& ns, const std::string& target) {
  try {
    const std::shared_ptr<Folders> stores = ns.Folders();
    debugLog("GetFolderEntryID connected to Outlook");
    const int count = stores->Count();
    for (int i = 1; i <= count; ++i) {
      std::shared_ptr<MAPIFolder> store;
      try {
        store = stores->Item(i);
      } catch (const std::exception&) {
        Log("GetFolderEntryID exeption accessing .item(i)");
        throw;
      }
      // A store's top folder is only ever a prefix, never a match, because candidates start at its
      // children; "/personal folders/" finds nothing.
      const std::string prefix = "/" + AnsiLowerCase(store->Name()) + "/";
      // Stores are tried in namespace order, and the first store that yields a match wins.
      if (auto match = searchSubFolders(*store, prefix, target)) return match;
    }
    debugLog("GetFolderEntryID miss");
  } catch (const std::exception&) {
    Log("GetFolderEntryID Exeption OhneStartfolderentry");
  }
  return std::nullopt;
}

std::optional<std::string> searchFromStart(NameSpace& ns, const std::string& startEntry,
                                           const std::string& target) {
  std::shared_ptr<MAPIFolder> start;
  try {
    start = folderFromEntry(ns, startEntry);
  } catch (const std::exception&) {
    Log("GetFolderEntryID exeption accessing startfolderentry");
    // A start entry that can't be resolved ends the search; the stores are not searched instead.
    return std::nullopt;
  }
  try {
    // The start folder's full path is rebuilt from its ancestors so the search can continue with
    // the same lowercase prefix form the target uses.
    std::string path = start->Name() + "/";
    std::shared_ptr<MAPIFolder> current = start;
    for (int depth = 0; depth < kMaxFolderDepth; ++depth) {
      const std::shared_ptr<MAPIFolder> parent = parentFolder(*current);
      if (!parent) break;
      // Parent names are put in front, so after climbing from Inbox the path reads "Personal
      // Folders/Inbox/", and the leading '/' is added below.
      path = parent->Name() + "/" + path;
      current = parent;
    }
    path = AnsiLowerCase("/" + path);
    if (path == target) {
      const std::string match = JoinFolderEntry(start->EntryID(), start->StoreID());
      debugLog("GetFolderEntryID direct lookup-hit gfe=" + match);
      return match;
    }
    // When the start folder lies below the target, this finds nothing.
    return searchSubFolders(*start, path, target);
  } catch (const std::exception&) {
    Log("GetFolderEntryID Exeption MitStartfolderentry");
    return std::nullopt;
  }
}

}  // namespace

void SetOutlookAPP4folders(std::shared_ptr<Application> app) {
  debugLog("SetOutlookAPP4folders in");
  {
    AppCache& cache = appCache();
    std::lock_guard lock(cache.mutex);
    // The last call wins, and passing null clears the cache.
    cache.app = std::move(app);
  }
  debugLog("SetOutlookAPP4folders out");
}

std::shared_ptr<Application> cachedolapplication() {
  AppCache& cache = appCache();
  std::lock_guard lock(cache.mutex);
  return cache.app;
}

std::string JoinFolderEntry(const std::string& entryId, const std::string& storeId) {
  return entryId + "\t" + storeId;
}

std::string EntryIDOf(const std::string& entry) {
  size_t p = entry.find(' ');
  if (p == std::string::npos) p = entry.find('\t');
  return p == std::string::npos ? entry : entry.substr(0, p);
}

std::string StoreIDOf(const std::string& entry) {
  size_t p = entry.find(' ');
  if (p == std::string::npos) p = entry.find('\t');
  return p == std::string::npos ? std::string() : entry.substr(p + 1);
}

std::string getfolderpathname(const std::string& entry) {
  const std::shared_ptr<Application> app = cachedolapplication();
  if (!app) {
    Log("getfolderpathname(string) BIG PANIC: cachedolapplication not set");
    return {};
  }
  debugLog("getfolderpathname(string) in aentryid=" + entry);
  try {
    const std::shared_ptr<MAPIFolder> folder = folderFromEntry(*mapiNamespace(*app), entry);
    std::shared_ptr<MAPIFolder> top = folder;
    // The climb to the store's top folder is bounded so that a parent cycle can't loop forever.
    for (int depth = 0; depth < kMaxFolderDepth; ++depth) {
      const std::shared_ptr<MAPIFolder> parent = parentFolder(*top);
      if (!parent) break;
      top = parent;
    }
    return getfolderpathname(folder, top);
  } catch (const std::exception& e) {
    Log(std::string("getfolderpathname(string) Exception E:") + e.what());
    Log("getfolderpathname(string) Exception");
    return {};
  }
}

std::string getfolderpathname(const std::shared_ptr<MAPIFolder>& folder,
                              const std::shared_ptr<MAPIFolder>& top) {
  try {
    if (!folder || !top) throw HostError(E_POINTER, "no folder");
    const std::string topId = top->EntryID();
    std::string result;
    std::shared_ptr<MAPIFolder> current = folder;
    int depth = 0;
    do {
      // Names are prepended as parents are visited. For Spam: "/Spam", then "/Inbox/Spam"; the
      // next parent is the top, so the loop stops and the top's name goes in front. A folder that
      // is itself the top has no parent folder, which throws and gives an empty path.
      result = "/" + current->Name() + result;
      current = parentFolder(*current);
      if (!current || ++depth > kMaxFolderDepth) throw HostError("not below the top folder");
    } while (current->EntryID() != topId);
    return "/" + top->Name() + result;
  } catch (const std::exception&) {
    Log("getfolderpathname(MAPIFolder) BIG PANIC: cachedolapplication not set");
    return {};
  }
}

std::string GetFolderEntryID(const std::string& path, const std::string& startEntry,
                             bool withStore) {
  const std::shared_ptr<Application> app = cachedolapplication();
  if (!app) {
    Log("GetFolderEntryID BIG PANIC: cachedolapplication not set");
    return {};
  }
  debugLog("GetFolderEntryID in afolder=" + path);
  try {
    // Doubled slashes are collapsed, a trailing '/' is added and the text is lowercased so it
    // compares with the search's candidates: "/Personal Folders/Inbox//Spam" becomes "/personal
    // folders/inbox/spam/".
    std::string target = StringReplace(path, "//", "/");
    if (!target.ends_with('/')) target += '/';
    target = AnsiLowerCase(target);
    debugLog("GetFolderEntryID connecting to Outlook...");
    const std::shared_ptr<NameSpace> ns = mapiNamespace(*app);
    const std::optional<std::string> match = startEntry.empty()
                                                 ? searchFromStores(*ns, target)
                                                 : searchFromStart(*ns, startEntry, target);
    if (!match) return {};
    // A match always carries its store id; with withStore false it is cut back to the EntryID.
    return withStore ? *match : EntryIDOf(*match);
  } catch (const std::exception&) {
    Log("GetFolderEntryID Exception");
    return {};
  }
}

std::string forcecreatefolder(const std::string& path, bool withStore, bool) {
  const std::shared_ptr<Application> app = cachedolapplication();
  if (!app) {
    Log("forcecreatefolder BIG PANIC: cachedolapplication not set");
    return {};
  }
  debugLog("forcecreatefolder in afolderpath=" + path);
  try {
    std::vector<std::string> names;
    // Empty names from leading, trailing or doubled slashes are dropped, so "/a/b/" gives "a" and
    // "b".
    for (std::string& name : SplitString(StringReplace(path, "//", "/"), '/')) {
      if (!name.empty()) names.push_back(std::move(name));
    }
    std::shared_ptr<MAPIFolder> current;
    if (!names.empty()) {
      try {
        // The first name must be an existing store; stores are never created.
        current = mapiNamespace(*app)->Folders()->Item(names[0]);
      } catch (const std::exception&) {
        // Never another store: the message stays where it is.
        Log("forcecreatefolder Exception accessing folders pathlist[i]=" + names[0]);
        current.reset();
      }
    }
    // This stays false when the path names only a store, so a store's top folder is never
    // returned.
    bool reached = false;
    for (size_t i = 1; current && i < names.size(); ++i) {
      const std::shared_ptr<Folders> list = current->Folders();
      std::shared_ptr<MAPIFolder> next;
      try {
        // A failed lookup is treated as a missing folder and leads to creating it.
        next = list->Item(names[i]);
      } catch (const std::exception&) {
        next.reset();
      }
      if (!next) {
        try {
          // The Inbox kind makes a mail folder.
          next = list->Add(names[i], Variant(olFolderInbox));
        } catch (const std::exception&) {
          Log("forcecreatefolder Exception accessing folders pathlist[i]=" + names[i]);
          // Clearing current makes the check below return empty, so a path that can't be completed
          // never yields a folder partway along it.
          current.reset();
          break;
        }
        try {
          // A failure here is only logged, and the new folder is still used.
          next->SetShowItemCount(kShowTotalItemCount);
        } catch (const std::exception&) {
          Log("forcecreatefolder Exception setting folder count");
        }
      }
      current = next;
      reached = true;
    }
    if (!reached || !current) {
      Log("forcecreatefolder Exception got NIL FM, keeping the message where it is");
      return {};
    }
    std::string result = current->EntryID();
    if (withStore) result = JoinFolderEntry(result, current->StoreID());
    debugLog("forcecreatefolder out afolderpath=" + path);
    return result;
  } catch (const std::exception&) {
    Log("forcecreatefolder Exception");
    return {};
  }
}

}  // namespace vel
