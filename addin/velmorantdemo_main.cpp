// velmorant-demo: the mail host on a demo profile with the add-ins registered for it (the
// Velmorant OL add-in among them). Starts the host, runs a DemoRun over the MAIL paths, then
// quits the host as the user would, also after an error or SIGINT/SIGTERM.
//
//   velmorant-demo --profile DIR [--timeout SECONDS] [--spamtag PREFIX] [--spamfolder PATH]
//                  MAIL...
//
// Exit code: 0 every message judged or skipped by design, 1 some could not be delivered or were
// not judged (nothing happened for the timeout), nothing to deliver or an error, 2 usage,
// 130 SIGINT, 143 SIGTERM.

#include <signal.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "addin/demorun.h"
#include "core/base/folders.h"
#include "mailhost/app/host.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/store/printable.h"

using namespace mailhost;

namespace {

constexpr const char* kUsage =
    "usage: velmorant-demo --profile DIR [--timeout SECONDS] [--spamtag PREFIX]\n"
    "                      [--spamfolder PATH] MAIL...\n";
constexpr const char* kHelp =
    "\n"
    "Starts the mail host on the profile DIR with its registered add-ins, delivers every\n"
    "message of MAIL into the Inbox (a message file, a folder of .eml files, a Maildir or an\n"
    "mbox file) and prints one line per message once the add-in has judged it:\n"
    "  sender | subject | verdict | detector | reason | folder\n"
    "verdict: spam, white or ham as the add-in recorded it in the message's reason (its\n"
    "property velmorant-spamreason; tag and folder do not count), skipped (not handed to the\n"
    "worker, with its message class) or unchecked. detector: the one that decided.\n"
    "reason: the add-in's reason lines joined with \"; \", rules named after their ids, and\n"
    "BLAST's level on ham rows.\n"
    "--spamtag: the start of the add-in's subject tag, such as \"[SPAM:\" (default: none), taken\n"
    "off the subject of a mail without a Subject field. --spamfolder: the spam folder, such as\n"
    "\"/Personal Folders/Spam\" (default: none; spam is then followed until the add-in has\n"
    "moved it when its settings name a spam folder). --timeout ends the run when no message was\n"
    "judged for that many seconds (default 60).\n"
    "\n"
    "Exit code: 0 every message judged, 1 some could not be delivered or were not judged,\n"
    "nothing to deliver or an error, 2 usage, 130 interrupted (SIGINT), 143 terminated\n"
    "(SIGTERM).\n";

volatile std::sig_atomic_t g_signal = 0;

void onSignal(int s) {
  g_signal = s;
  std::signal(s, SIG_DFL);  // a second one ends the program at once
}

using Options = vel::DemoRun::Options;

// Quits the host with its add-ins on every way out of the run.
class QuitGuard {
 public:
  QuitGuard(HostRunner& runner, Host& host) : m_runner(runner), m_host(host) {}
  ~QuitGuard() {
    if (quit()) attempt([this] { m_host.shutdownObjects(); });
  }
  // Quits the host (once; the add-ins stop their threads) and runs the events that were
  // left; false when that failed (reported).
  bool quit() {
    m_ok = m_ok && attempt([this] {
             m_runner.quit();
             m_host.loop().processEvents();
           });
    return m_ok;
  }
  QuitGuard(const QuitGuard&) = delete;
  QuitGuard& operator=(const QuitGuard&) = delete;

 private:
  template <class F>
  static bool attempt(F f) {
    try {
      f();
      return true;
    } catch (const std::exception& e) {
      std::cerr << "velmorant-demo: quitting the host: " << printableText(e.what()) << "\n";
      return false;
    }
  }

  HostRunner& m_runner;
  Host& m_host;
  bool m_ok = true;
};

// Parses the arguments; the exit code when the program ends here.
std::optional<int> parse(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool value = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << kHelp;
      return 0;
    } else if (value && a == "--profile") {
      o.profile = args[++i];
    } else if (value && a == "--timeout") {
      try {
        o.timeoutS = std::stoi(args[++i]);
      } catch (const std::exception&) {
        o.timeoutS = 0;
      }
      if (o.timeoutS <= 0) {
        std::cerr << "velmorant-demo: --timeout needs a number of seconds\n" << kUsage;
        return 2;
      }
    } else if (value && a == "--spamtag") {
      o.spamTag = args[++i];
    } else if (value && a == "--spamfolder") {
      o.spamFolder = args[++i];
    } else if (a.starts_with("-")) {
      std::cerr << "velmorant-demo: unknown option " << printableText(a) << "\n" << kUsage;
      return 2;
    } else {
      o.mail.emplace_back(a);
    }
  }
  if (o.profile.empty() || o.mail.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (auto code = parse(std::vector<std::string>(argv + 1, argv + argc), o)) return *code;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);  // a closed output is noticed and ends the run cleanly
  try {
    Host::Options ho;
    ho.profileDir = o.profile;
    auto host = Host::create(ho);
    HostRunner runner(host, false);
    QuitGuard guard(runner, *host);
    runner.start();
    for (const auto& p : runner.problems()) std::cerr << "add-in: " << printableText(p) << "\n";
    bool loaded = false;
    for (const auto& a : runner.addins()) {
      // The add-in logs into logs/ beside its library.
      if (a.connected && !loaded)
        o.addinLog = (std::filesystem::path(a.path).parent_path() / vel::kLogsFolder).string();
      loaded |= a.connected;
    }
    if (!loaded) {
      std::cerr << "velmorant-demo: no add-in is registered for this host\n";
      return 1;
    }
    host->loop().processEvents();
    vel::DemoRun demo(
        o, host, [&guard] { guard.quit(); }, [] { return static_cast<int>(g_signal); }, std::cout,
        std::cerr);
    return demo.run();
  } catch (const std::exception& e) {
    std::cerr << "velmorant-demo: " << printableText(e.what()) << "\n";
    return 1;
  }
}
