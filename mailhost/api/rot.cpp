/*
 * Keeps a process-wide table of running objects and class creators behind one mutex, and builds
 * COM-style lookup and creation on it. CreateOleObject chains CLSIDFromProgID and
 * CoCreateInstance, which prefers a running object from GetActiveObject and otherwise calls the
 * registered creator outside the mutex.
 */
#include "mailhost/api/rot.h"

#include <map>
#include <mutex>

namespace mailhost {
namespace {

thread_local int t_comInitCount = 0;

struct ClassEntry {
  std::string progId;
  ObjectCreator creator;
};

struct Table {
  std::mutex mutex;  // guards the members below
  std::uint32_t nextCookie = 1;
  std::map<std::uint32_t, std::pair<Guid, std::shared_ptr<Unknown>>> active;
  std::map<Guid, ClassEntry> classes;
};

Table& table() {
  static Table t;
  return t;
}

bool sameProgId(const std::string& a, const std::string& b) {
  return SameName(a, b);
}

}  // namespace

HRESULT CoInitialize(const void*) {
  // Only a thread's first call gets S_OK: two calls give S_OK, then S_FALSE.
  return t_comInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // Surplus calls are ignored, so the count never goes below zero.
  if (t_comInitCount > 0) --t_comInitCount;
}

HRESULT GetActiveObject(const Guid& clsid, std::shared_ptr<Unknown>& out) {
  out.reset();
  Table& t = table();
  std::lock_guard lock(t.mutex);
  // The map is ordered by cookie, so of several running objects of one class the earliest
  // registered wins.
  for (auto& [cookie, entry] : t.active) {
    if (entry.first == clsid) {
      out = entry.second;
      return S_OK;
    }
  }
  return MK_E_UNAVAILABLE;
}

std::uint32_t RegisterActiveObject(const Guid& clsid, std::shared_ptr<Unknown> object) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::uint32_t cookie = t.nextCookie++;
  t.active.emplace(cookie, std::make_pair(clsid, std::move(object)));
  return cookie;
}

void RevokeActiveObject(std::uint32_t cookie) {
  // Declared before the guard, so it is destroyed after the unlock and the object's last release
  // runs without the mutex held.
  std::shared_ptr<Unknown> released;  // released outside the lock
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.active.find(cookie);
  if (it == t.active.end()) return;
  released = std::move(it->second.second);
  t.active.erase(it);
}

void RegisterClassCreator(const Guid& clsid, const std::string& progId, ObjectCreator creator) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.classes[clsid] = ClassEntry{progId, std::move(creator)};
}

void RevokeClassCreator(const Guid& clsid) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.classes.erase(clsid);
}

HRESULT CLSIDFromProgID(const std::string& progId, Guid& clsid) {
  // Checked first and without the lock, so this ProgID always maps to this CLSID whatever the
  // table holds.
  if (sameProgId(progId, kOutlookApplicationProgId)) {
    clsid = clsid::OutlookApplication;
    return S_OK;
  }
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (auto& [id, entry] : t.classes) {
    if (sameProgId(entry.progId, progId)) {
      clsid = id;
      return S_OK;
    }
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(const Guid& clsid, std::shared_ptr<Unknown>& out) {
  if (Succeeded(GetActiveObject(clsid, out))) return S_OK;
  ObjectCreator creator;
  {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.classes.find(clsid);
    if (it == t.classes.end()) return REGDB_E_CLASSNOTREG;
    // Copied out so the creator runs unlocked and may call back into the table without deadlocking
    // on the mutex.
    creator = it->second.creator;
  }
  try {
    out = creator();
  } catch (const HostError& e) {
    return e.code();
  } catch (...) {
    return E_FAIL;
  }
  // A creator that returns null without throwing counts as E_FAIL.
  return out ? S_OK : E_FAIL;
}

std::shared_ptr<Dispatch> CreateOleObject(const std::string& progId) {
  Guid clsid;
  HRESULT r = CLSIDFromProgID(progId, clsid);
  if (Failed(r)) throw HostError(r, "Invalid class string " + progId);
  std::shared_ptr<Unknown> object;
  r = CoCreateInstance(clsid, object);
  if (Failed(r)) throw HostError(r, "cannot create " + progId);
  return QueryInterface<Dispatch>(object);
}

}  // namespace mailhost
