/*
 * Runs the `gui` verb. It refuses to start without a display, then builds the Qt application, a
 * host on the given profile, a runner that loads the add-ins, and the windows. It starts the
 * runner, reports add-in problems, delivers any MAIL paths into the Inbox and runs Qt's loop.
 * SIGINT and SIGTERM only write a byte to a socket pair, so the quitting itself runs on the UI
 * thread.
 */
#include "mailhost/gui/guiprogram.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "mailhost/api/outlook.h"
#include "mailhost/app/host.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/gui/windowedhost.h"

namespace mailhost {
namespace {

// The handler writes to [1] and a socket notifier reads [0]. Both stay -1 if socketpair fails, and
// then no handler is installed.
int g_signalPipe[2] = {-1, -1};

// Writing one byte is async-signal-safe, so the handler does no more than that. runner.quit runs
// later, in the notifier's slot.
void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// Any one of the three variables, set and non-empty, counts as a display.
bool haveDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

int runGui(const std::filesystem::path& profile, const std::vector<std::string>& rest,
           std::ostream&, std::ostream& err) {
  if (!haveDisplay()) {
    err << "mailhost: no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n";
    return 1;
  }
  // QApplication keeps references to argc and argv, so they are static and outlive it.
  static int argc = 1;
  static char name[] = "mailhost";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName("mailhost");
  // Quitting on the last window is left to the runner, through quitWhenLastWindowCloses below.
  QApplication::setQuitOnLastWindowClosed(false);

  Host::Options o;
  o.profileDir = profile;
  auto host = Host::create(o);
  HostRunner runner(host, true);
  WindowedHost windows(host, &runner);
  runner.quitWhenLastWindowCloses();

  // Ctrl+C and a kill end the host as File > Quit does (the add-ins disconnect first).
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&runner] {
      char c;
      [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
      runner.quit();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
  }

  runner.start();
  for (const auto& p : runner.problems()) err << "add-in: " << p << "\n";
  if (!rest.empty()) {
    std::vector<std::filesystem::path> paths(rest.begin(), rest.end());
    auto windowsNow = windows.explorerWindows();
    windows.importMail(host->defaultFolderId(olFolderInbox), paths,
                       windowsNow.empty() ? nullptr : windowsNow.front());
  }
  app.exec();
  runner.quit();  // ends the process
  return 0;
}

}  // namespace

// The usage line, the help text and the handler for the verb.
HostVerb guiVerb() {
  return HostVerb{
      "gui [MAIL...]",
      "  gui [MAIL...]             open the main window (a display is needed) with the\n"
      "                            add-ins loaded; MAIL is delivered into the Inbox\n",
      runGui};
}

}  // namespace mailhost
