// The MAPI session of the profile (the namespace's MAPIOBJECT) and its profile sections.
#pragma once

#include <memory>

#include "mailhost/api/mapi.h"
#include "mailhost/store/propbag.h"

namespace mailhost {

class StoreSession;

class MapiSessionObject : public MAPISession {
 public:
  explicit MapiSessionObject(std::shared_ptr<StoreSession> session);
  // GlobalProfileSection only (it carries PR_PROFILE_NAME_A); other sections MAPI_E_NOT_FOUND.
  HRESULT OpenProfileSection(const Guid& uid, const Guid* iid, ULONG flags,
                             std::shared_ptr<ProfSect>& out) override;

 private:
  const std::shared_ptr<StoreSession> m_session;
};

}  // namespace mailhost
