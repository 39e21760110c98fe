// A windowed host for the GUI tests and screenshots: a fresh profile with a fake clock, its
// own registry (the test add-in may be registered in it), a runner when asked for, and the
// windows. Events run when the test pumps.
#pragma once

#include <dlfcn.h>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "controls/testsupport/guitestmain.h"
#include "mailhost/app/addinloader.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/hostfixture.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/explorerwindow.h"
#include "mailhost/gui/windowedhost.h"
#include "mailhost/gui/windowfit.h"
#include "mailhost/store/registry.h"

namespace mailhost {

class GuiFixture {
 public:
  // withAddin: the test add-in is registered and a runner loads it.
  explicit GuiFixture(bool withAddin = false) : m_logStart(wholeAddinLog().size()) {
    ::setenv("XDG_CONFIG_HOME", (f.profileDir() / "config").c_str(), 1);
    registry = std::make_unique<Registry>(Registry::defaultPath());
    if (withAddin) registerLibrary(MAILHOST_TEST_ADDIN, true);
    runner = std::make_unique<HostRunner>(f.hostPtr(), *registry, false);
    windows = std::make_unique<WindowedHost>(f.hostPtr(), runner.get());
    windows->setLinkOpener([this](const QUrl& url) { openedLinks.push_back(url); });
    runner->start();
    pump();
  }
  ~GuiFixture() {
    runner->quit();
    pump();
    windows.reset();
    runner.reset();
  }

  // Runs the host's events and Qt's until both are quiet and no window waits to refresh
  // (windows that went are deleted).
  void pump() {
    int quiet = 0;
    for (int round = 0; round < 400 && quiet < 3; ++round) {
      const int ran = f.host().loop().processEvents();
      const bool waiting = refreshWaits();
      // A due refresh is a running timer: waiting for more events wakes for it.
      QCoreApplication::processEvents(waiting ? QEventLoop::WaitForMoreEvents
                                              : QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      quiet = ran == 0 && f.host().loop().pending() == 0 && !waiting ? quiet + 1 : 0;
    }
  }
  bool refreshWaits() const {
    if (!windows) return false;
    for (auto* w : windows->explorerWindows())
      if (w->refreshPending()) return true;
    return false;
  }

  ExplorerWindow& main() { return *windows->explorerWindows().at(0); }
  std::shared_ptr<ExplorerImpl> explorer() { return main().explorer(); }

  // The test add-in's log from this fixture's start on.
  std::vector<std::string> addinLog() const {
    auto all = wholeAddinLog();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(m_logStart),
                                    all.end());
  }
  static std::vector<std::string> wholeAddinLog() {
    void* h = openLibrary(MAILHOST_TEST_ADDIN);
    auto fn = reinterpret_cast<std::vector<std::string> (*)()>(::dlsym(h, "TestAddinLog"));
    return fn ? fn() : std::vector<std::string>{};
  }

  // A top-level widget by object name (dialogs the host opened), or null.
  template <class T = QWidget>
  static T* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }

  HostFixture f;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<HostRunner> runner;
  std::unique_ptr<WindowedHost> windows;
  std::vector<QUrl> openedLinks;

 private:
  const std::size_t m_logStart;
};

// A screenshot of a window of a fixture: the picture holds the fixture (and so the host) for
// as long as it is taken and shows the window inside itself.
class FixtureShot final {
 public:
  explicit FixtureShot(bool withAddin = false)
      : m_fixture(std::make_unique<GuiFixture>(withAddin)) {}
  GuiFixture& fixture() { return *m_fixture; }
  // The shot with a window of its fixture as its content, at the window's size, sized as
  // the window sizes itself.
  static std::unique_ptr<QWidget> present(std::unique_ptr<FixtureShot> shot, QWidget& window) {
    return vel::holdWindow(std::shared_ptr<FixtureShot>(std::move(shot)), window,
                           [](QWidget& held) { fitIntoScreen(held); });
  }

 private:
  std::unique_ptr<GuiFixture> m_fixture;
};

}  // namespace mailhost
