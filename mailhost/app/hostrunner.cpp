/*
 * Carries a Host through its life together with the add-ins listed in a Registry. start opens the
 * main explorer, registers the application in the running object table and connects the add-ins in
 * the client's order; quit closes windows and disconnects them in reverse phases. m_started and
 * m_finished let start and quit each run only once, and connect and disconnect switch single
 * add-ins on or off between the two. Add-ins are matched by SameName on their ProgIDs, and an
 * add-in whose OnConnection failed stays in m_addins, marked unconnected, so it gets none of the
 * later calls.
 */
#include "mailhost/app/hostrunner.h"

#include "mailhost/api/rot.h"
#include "mailhost/app/objectmodel.h"

namespace mailhost {

HostRunner::HostRunner(std::shared_ptr<Host> host, Registry& registry, bool endProcess)
    : m_host(std::move(host)), m_registry(registry), m_endProcess(endProcess) {}

HostRunner::HostRunner(std::shared_ptr<Host> host, bool endProcess)
    : m_ownRegistry(std::make_unique<Registry>(Registry::defaultPath())),
      m_host(std::move(host)),
      m_registry(*m_ownRegistry),
      m_endProcess(endProcess) {}

// The handler captures this, so it must be cleared before the runner goes away. The ROT entry is
// revoked here only if quit has not already done so.
HostRunner::~HostRunner() {
  m_host->setLastWindowClosedHandler(nullptr);
  if (m_rotCookie) RevokeActiveObject(m_rotCookie);
}

void HostRunner::start() {
  if (m_started) return;
  m_started = true;
  MAPIInitialize();  // the UI thread's own, for the add-ins that rely on it
  auto app = m_host->application();
  m_rotCookie = RegisterActiveObject(clsid::OutlookApplication, app);
  // A Quit through the object model runs quit() on this runner. The handler captures this, so the
  // runner must outlive the application's calls.
  app->setQuitHandler([this] { quit(); });
  m_host->openExplorer(m_host->defaultFolderId(olFolderInbox), false);

  AddinLoader loader(m_registry);
  m_addins = loader.loadAll();
  m_problems = loader.problems();
  for (auto& a : m_addins) {
    CustomArray custom;
    // Every add-in gets OnConnection before any add-in gets OnStartupComplete.
    HRESULT r = a.object->OnConnection(app, ext_cm_Startup, nullptr, custom);
    a.connected = Succeeded(r);
    if (!a.connected) m_problems.push_back(a.progId + ": OnConnection failed " + std::to_string(r));
  }
  for (auto& a : m_addins) {
    if (!a.connected) continue;
    CustomArray custom;
    a.object->OnStartupComplete(custom);
  }
  // Startup is posted to the loop, not fired at once. announceUnannounced then hands out, after
  // Startup, the mail that arrived while no sink watched.
  m_host->postApplicationEvent(dispid::Startup);
  m_host->announceUnannounced();
  if (auto e = m_host->activeExplorer()) e->Activate();
}

bool HostRunner::connect(const std::string& progId) {
  // connect is refused before start, after quit, or while an add-in of that name is already
  // connected.
  if (!m_started || m_finished || isConnected(progId)) return false;
  AddinLoader loader(m_registry);
  auto loaded = loader.load(progId);
  for (const auto& p : loader.problems()) m_problems.push_back(p);
  if (!loaded) return false;
  CustomArray custom;
  HRESULT r =
      loaded->object->OnConnection(m_host->application(), ext_cm_AfterStartup, nullptr, custom);
  if (Failed(r)) {
    m_problems.push_back(progId + ": OnConnection failed " + std::to_string(r));
    return false;
  }
  loaded->connected = true;
  CustomArray started;
  loaded->object->OnStartupComplete(started);
  // The fresh object takes the place of the one disconnected before.
  std::erase_if(m_addins, [&](const LoadedAddin& a) { return SameName(a.progId, progId); });
  m_addins.push_back(std::move(*loaded));
  return true;
}

bool HostRunner::isConnected(const std::string& progId) const {
  for (const auto& a : m_addins)
    if (a.connected && SameName(a.progId, progId)) return true;
  return false;
}

std::vector<RegisteredAddin> HostRunner::registered() {
  return AddinLoader(m_registry).registered();
}

void HostRunner::setLoadAtStartup(const std::string& progId, bool load) {
  AddinLoader(m_registry).setLoadAtStartup(progId, load);
}

void HostRunner::quitWhenLastWindowCloses() {
  m_host->setLastWindowClosedHandler([this] { quit(); });
}

bool HostRunner::disconnect(const std::string& progId) {
  for (auto& a : m_addins) {
    if (!a.connected || !SameName(a.progId, progId)) continue;
    CustomArray custom;
    a.object->OnDisconnection(ext_dm_UserClosed, custom);
    a.connected = false;
    return true;
  }
  return false;
}

void HostRunner::quit() {
  if (m_finished) return;
  m_finished = true;
  auto& loop = m_host->loop();
  // Pending events are handled first. Processing again after the windows close lets their close
  // events reach the add-ins before Quit fires.
  loop.processEvents();
  for (auto& i : m_host->inspectors()) i->Close(olDiscard);
  for (auto& e : m_host->explorers()) e->Close();
  loop.processEvents();
  std::vector<Variant> none;
  m_host->fireApplicationEvent(dispid::Quit, none);
  for (auto& a : m_addins) {
    if (!a.connected) continue;
    CustomArray custom;
    a.object->OnBeginShutdown(custom);
  }
  for (auto& a : m_addins) {
    if (!a.connected) continue;
    CustomArray custom;
    a.object->OnDisconnection(ext_dm_HostShutdown, custom);
    a.connected = false;
  }
  loop.processEvents();
  // Zeroing the cookie stops the destructor from revoking it a second time.
  if (m_rotCookie) {
    RevokeActiveObject(m_rotCookie);
    m_rotCookie = 0;
  }
  MAPIUninitialize();
  // With m_endProcess false, as in tests, quit only stops, and the runner stays readable through
  // finished() and addins().
  if (m_endProcess) m_host->terminateProcess(m_exitCode);
}

}  // namespace mailhost
