#include "mailhost/app/hostrunner.h"

#include "mailhost/api/rot.h"
#include "mailhost/app/objectmodel.h"

namespace mailhost {

HostRunner::HostRunner(std::shared_ptr<Host> host, Registry& registry, bool endProcess)
    : m_host(std::move(host)), m_registry(registry), m_endProcess(endProcess) {}

HostRunner::~HostRunner() {
  if (m_rotCookie) RevokeActiveObject(m_rotCookie);
}

void HostRunner::start() {
  if (m_started) return;
  m_started = true;
  MAPIInitialize();  // the UI thread's own, for the add-ins that rely on it
  auto app = m_host->application();
  m_rotCookie = RegisterActiveObject(clsid::OutlookApplication, app);
  app->setQuitHandler([this] { quit(); });
  m_host->openExplorer(m_host->defaultFolderId(olFolderInbox), false);

  AddinLoader loader(m_registry);
  m_addins = loader.loadAll();
  m_problems = loader.problems();
  for (auto& a : m_addins) {
    CustomArray custom;
    HRESULT r = a.object->OnConnection(app, ext_cm_Startup, nullptr, custom);
    a.connected = Succeeded(r);
    if (!a.connected) m_problems.push_back(a.progId + ": OnConnection failed " + std::to_string(r));
  }
  for (auto& a : m_addins) {
    if (!a.connected) continue;
    CustomArray custom;
    a.object->OnStartupComplete(custom);
  }
  m_host->postApplicationEvent(dispid::Startup);
  if (auto e = m_host->activeExplorer()) e->Activate();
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
  if (m_rotCookie) {
    RevokeActiveObject(m_rotCookie);
    m_rotCookie = 0;
  }
  MAPIUninitialize();
  if (m_endProcess) m_host->terminateProcess(m_exitCode);
}

}  // namespace mailhost
