// The host's start and quit sequences with its add-ins, in the mail client's order:
// start: main explorer, add-ins loaded, OnConnection, OnStartupComplete, Startup, ItemAdd for
// the mail that came in while no sink watched;
// quit: inspectors and explorers closed, Quit, OnBeginShutdown, OnDisconnection, then the
// process ends (so detached add-in threads cannot run into static destructors).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mailhost/app/addinloader.h"
#include "mailhost/app/host.h"

namespace mailhost {

class HostRunner {
 public:
  // endProcess: whether quit ends the process (the program) or only stops (tests).
  HostRunner(std::shared_ptr<Host> host, Registry& registry, bool endProcess);
  // The same on the registry at its default place (Registry::defaultPath()); throws
  // RegistryError when it cannot be read.
  HostRunner(std::shared_ptr<Host> host, bool endProcess);
  ~HostRunner();
  HostRunner(const HostRunner&) = delete;
  HostRunner& operator=(const HostRunner&) = delete;

  // On the UI thread.
  void start();
  void quit();
  // The user switches an add-in off at run time.
  bool disconnect(const std::string& progId);
  // The user switches a registered add-in on at run time: a fresh object of its class gets
  // OnConnection (ext_cm_AfterStartup) and OnStartupComplete, so it starts as it would at
  // the host's start. False (with a problem noted) when it cannot be loaded or connected.
  bool connect(const std::string& progId);
  bool isConnected(const std::string& progId) const;
  // The add-ins of the registry, and whether each loads at the next start (LoadBehavior).
  std::vector<RegisteredAddin> registered();
  void setLoadAtStartup(const std::string& progId, bool load);
  // The windowed host: closing the last explorer and inspector window quits the host.
  void quitWhenLastWindowCloses();

  bool finished() const { return m_finished; }
  // The exit code the quit ends the process with (0 by default).
  void setExitCode(int code) { m_exitCode = code; }
  const std::vector<LoadedAddin>& addins() const { return m_addins; }
  const std::vector<std::string>& problems() const { return m_problems; }

 private:
  std::unique_ptr<Registry> m_ownRegistry;  // when opened by the runner
  std::shared_ptr<Host> m_host;
  Registry& m_registry;
  const bool m_endProcess;
  std::vector<LoadedAddin> m_addins;
  std::vector<std::string> m_problems;
  std::uint32_t m_rotCookie = 0;
  bool m_started = false;
  bool m_finished = false;
  int m_exitCode = 0;
};

}  // namespace mailhost
