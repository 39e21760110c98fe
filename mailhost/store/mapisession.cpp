/*
 * Exposes the profile's MAPI session, which opens only the global profile section. A
 * ProfileSection copies the profile name from the store into a property bag when it is created.
 * Later reads and writes touch only that bag, under the session's host lock. SaveChanges writes
 * back just PR_PROFILE_NAME_A, and only for a section opened with MAPI_MODIFY.
 */
#include "mailhost/store/mapisession.h"

#include <mutex>

#include "mailhost/api/hosterror.h"
#include "mailhost/store/storesession.h"

namespace mailhost {
namespace {

// The global profile section: read from the store; PR_PROFILE_NAME_A writes go back to it.
class ProfileSection : public ProfSect {
 public:
  // The name is taken once, here; later changes in the store are not seen by this section.
  ProfileSection(std::shared_ptr<StoreSession> session, bool writable)
      : m_session(std::move(session)), m_writable(writable) {
    m_bag.set(SPropValue::String(PR_PROFILE_NAME_A, m_session->store().profileName()));
  }

  // Returns one value per requested tag, in order. A tag that is absent yields an error value, and
  // the call then returns MAPI_W_ERRORS_RETURNED instead of S_OK.
  HRESULT GetProps(const SPropTagArray& tags, ULONG, std::vector<SPropValue>& values) override {
    std::lock_guard lock(m_session->hostLock());
    values.clear();
    HRESULT r = S_OK;
    for (ULONG t : tags) {
      if (const SPropValue* v = m_bag.find(t)) {
        values.push_back(*v);
      } else {
        values.push_back(SPropValue::Error(t, MAPI_E_NOT_FOUND));
        r = MAPI_W_ERRORS_RETURNED;
      }
    }
    return r;
  }
  HRESULT GetPropList(ULONG, SPropTagArray& tags) override {
    std::lock_guard lock(m_session->hostLock());
    tags.clear();
    for (const auto& [id, v] : m_bag.values()) tags.push_back(v.ulPropTag);
    return S_OK;
  }
  HRESULT SetProps(const std::vector<SPropValue>& values) override {
    std::lock_guard lock(m_session->hostLock());
    if (!m_writable) return MAPI_E_NO_ACCESS;
    for (const auto& v : values) m_bag.set(v);
    return S_OK;
  }
  HRESULT DeleteProps(const SPropTagArray& tags) override {
    std::lock_guard lock(m_session->hostLock());
    if (!m_writable) return MAPI_E_NO_ACCESS;
    for (ULONG t : tags) m_bag.erase(t);
    return S_OK;
  }
  HRESULT OpenProperty(ULONG, const Guid&, ULONG, ULONG, std::shared_ptr<Unknown>&) override {
    return MAPI_E_NO_SUPPORT;
  }
  // Other properties set on the bag are not stored anywhere and end with this object. A read-only
  // section, or an empty or deleted name, returns S_OK without writing.
  HRESULT SaveChanges(ULONG) override {
    try {
      std::lock_guard lock(m_session->hostLock());
      std::string name = m_bag.string(PR_PROFILE_NAME_A);
      if (m_writable && !name.empty()) m_session->store().setProfileName(name);
      return S_OK;
    } catch (const HostError& e) {
      return e.code();
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT GetIDsFromNames(const std::vector<MAPINAMEID>&, ULONG, SPropTagArray&) override {
    return MAPI_E_NO_SUPPORT;
  }

 private:
  const std::shared_ptr<StoreSession> m_session;
  const bool m_writable;
  PropBag m_bag;  // guarded by the host lock
};

}  // namespace

MapiSessionObject::MapiSessionObject(std::shared_ptr<StoreSession> session)
    : m_session(std::move(session)) {}

HRESULT MapiSessionObject::OpenProfileSection(const Guid& uid, const Guid* iid, ULONG flags,
                                              std::shared_ptr<ProfSect>& out) {
  out.reset();
  // A null iid is accepted. The interface is checked before the section uid.
  if (iid && *iid != iid::IProfSect) return E_NOINTERFACE;
  if (uid != GlobalProfileSection) return MAPI_E_NOT_FOUND;
  try {
    std::lock_guard lock(m_session->hostLock());
    // The lock is held during construction because the constructor reads the profile name from the
    // store.
    out = std::make_shared<ProfileSection>(m_session, (flags & MAPI_MODIFY) != 0);
    return S_OK;
  } catch (const HostError& e) {
    return e.code();
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace mailhost
