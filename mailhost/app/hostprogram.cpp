/*
 * Runs the mailhost command line. hostMain handles --help, reads an optional leading --profile,
 * then sends the command to a built-in handler or to a verb the caller supplies; any exception
 * becomes exit code 1. deliver and dump open the store through CommandHost, while run keeps a host
 * for the whole script session. RegisterHostApplicationClass lets the Application class be created
 * in-process, with one shared host opened on first creation. Exit codes are 0 done, 1 failed and 2
 * usage.
 */
#include "mailhost/app/hostprogram.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "mailhost/api/rot.h"
#include "mailhost/app/addinloader.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/dumper.h"
#include "mailhost/app/folderpaths.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/app/scriptrunner.h"
#include "mailhost/store/mailsource.h"
#include "mailhost/store/printable.h"

namespace mailhost {
namespace {

constexpr const char* kUsage =
    "usage: mailhost [--profile DIR] regsvr LIB | unregsvr LIB\n"
    "       mailhost [--profile DIR] deliver MAIL... [--folder PATH]\n"
    "       mailhost [--profile DIR] dump [PATH] [--ids]\n"
    "       mailhost [--profile DIR] run --script FILE\n";
constexpr const char* kUsageHelp = "       mailhost --help\n";

constexpr const char* kHelp =
    "\n"
    "The mail host. Its profile (the store mailhost.db) is DIR, by default\n"
    "$XDG_DATA_HOME/mailhost/profile; add-ins are found in "
    "$XDG_CONFIG_HOME/mailhost/registry.reg.\n"
    "\n"
    "  regsvr LIB, unregsvr LIB  register or unregister an add-in library\n"
    "  deliver MAIL...           deliver into the Inbox (or the folder PATH); MAIL is a message\n"
    "                            file (.eml, LF or CR LF), a folder of .eml files, a Maildir\n"
    "                            (cur/ and new/) or an mbox file; what cannot be delivered is\n"
    "                            reported by name and skipped\n"
    "  dump [PATH] [--ids]       print every folder and item (or those of PATH)\n"
    "  run --script FILE         start the host with its add-ins and run a session script\n";
constexpr const char* kHelpEnd =
    "\n"
    "Exit code: 0 done, 1 failed (for deliver: something could not be delivered), 2 usage.\n";

// Extra verbs follow the built-in ones in name order, since the map is sorted.
void printUsage(std::ostream& o, const std::map<std::string, HostVerb>& verbs) {
  o << kUsage;
  for (const auto& [name, verb] : verbs)
    o << "       mailhost [--profile DIR] " << verb.usage << "\n";
  o << kUsageHelp;
}

// Test hook of the end-to-end tests: a kill between a new item's insert and its event.
constexpr const char* kKillAfterStoreVariable = "MAILHOST_TEST_KILL_AFTER_STORE";

std::shared_ptr<Host> openHost(const std::filesystem::path& profile) {
  Host::Options o;
  o.profileDir = profile;
  // The number is clamped to 0..1000000 before narrowing; text that is not a number parses to 0,
  // which never kills.
  if (const char* kill = std::getenv(kKillAfterStoreVariable))
    o.killAfterStoreInserts =
        static_cast<int>(std::clamp(std::strtol(kill, nullptr, 10), 0L, 1000000L));
  return Host::create(o);
}

// A host opened for one command; its object model is shut down however the command ends, so
// Host and its Application no longer keep each other alive and the store is closed.
class CommandHost {
 public:
  explicit CommandHost(const std::filesystem::path& profile) : m_host(openHost(profile)) {}
  // shutdownObjects also runs when the command throws, since the destructor runs during unwinding.
  ~CommandHost() { m_host->shutdownObjects(); }
  CommandHost(const CommandHost&) = delete;
  CommandHost& operator=(const CommandHost&) = delete;
  Host* operator->() const { return m_host.get(); }
  Host& operator*() const { return *m_host; }

 private:
  std::shared_ptr<Host> m_host;
};

int registerCommand(const std::vector<std::string>& rest, bool reg, std::ostream& out,
                    std::ostream& err) {
  if (rest.size() != 1) {
    err << kUsage;
    return 2;
  }
  HRESULT r = registerLibrary(rest[0], reg);
  // A failing registration entry point in the library is reported with its HRESULT and gives exit
  // code 1.
  if (Failed(r)) {
    err << (reg ? "DllRegisterServer" : "DllUnregisterServer") << " failed: " << r << "\n";
    return 1;
  }
  out << (reg ? "registered " : "unregistered ") << printableText(rest[0]) << "\n";
  return 0;
}

int deliverCommand(const std::filesystem::path& profile, const std::vector<std::string>& rest,
                   std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::string folderPath;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // --folder takes the next argument only when one exists; a trailing --folder is treated as a
    // file name.
    if (rest[i] == "--folder" && i + 1 < rest.size())
      folderPath = rest[++i];
    else
      files.push_back(rest[i]);
  }
  if (files.empty()) {
    err << kUsage;
    return 2;
  }
  CommandHost host(profile);
  // Zero from either lookup means no folder; with no --folder given, the message names an empty
  // path.
  std::int64_t folder = folderPath.empty() ? host->defaultFolderId(olFolderInbox)
                                           : folderByPath(host->store(), folderPath);
  if (!folder) {
    err << "no folder " << printableText(folderPath) << "\n";
    return 1;
  }
  int failures = 0, delivered = 0;
  MailSource source(std::vector<std::filesystem::path>(files.begin(), files.end()));
  // Every entry of the source is tried: one with a problem is reported and counted, and delivery
  // goes on with the next.
  while (auto m = source.next()) {
    if (!m->problem.empty()) {
      err << "cannot deliver " << printableText(m->name) << ": " << printableText(m->problem)
          << "\n";
      ++failures;
      continue;
    }
    ItemRecord rec = deliverMessage(*host, m->text, folder);
    out << "delivered " << printableText(m->name) << " " << rec.entryId << "\n";
    ++delivered;
  }
  // Sources that held no message at all also fail, so an empty argument does not pass silently.
  if (delivered == 0 && failures == 0) {
    err << "no message found to deliver\n";
    return 1;
  }
  // Any message that could not be delivered makes the exit code 1, even when others were
  // delivered.
  return failures ? 1 : 0;
}

int dumpCommand(const std::filesystem::path& profile, const std::vector<std::string>& rest,
                std::ostream& out, std::ostream& err) {
  std::string path;
  bool ids = false;
  // Any argument other than --ids is taken as the path; when there are several, the last one wins.
  for (const auto& a : rest) {
    if (a == "--ids")
      ids = true;
    else
      path = a;
  }
  CommandHost host(profile);
  if (!dumpStore(*host, path, out, ids)) {
    err << "no folder " << printableText(path) << "\n";
    return 1;
  }
  return 0;
}

int runCommand(const std::filesystem::path& profile, const std::vector<std::string>& rest,
               std::ostream& out, std::ostream& err, bool endProcess) {
  if (rest.size() != 2 || rest[0] != "--script") {
    err << kUsage;
    return 2;
  }
  std::ifstream script(rest[1], std::ios::binary);
  if (!script) {
    err << "cannot read " << printableText(rest[1]) << "\n";
    return 1;
  }
  auto host = openHost(profile);
  HostRunner runner(host, endProcess);
  // start connects the add-ins; their load problems are reported but do not stop the script.
  runner.start();
  for (const auto& p : runner.problems()) err << "add-in: " << p << "\n";
  ScriptRunner scripts(*host, runner, out, err);
  bool ok = scripts.run(script);
  host->shutdownObjects();
  // The exit code depends only on the script's result.
  return ok ? 0 : 1;
}

}  // namespace

std::filesystem::path defaultProfileDir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // An unset or empty XDG_DATA_HOME falls back to HOME/.local/share, or to .local/share in the
  // current folder when HOME is unset; for example, HOME=/home/u gives
  // /home/u/.local/share/mailhost/profile.
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : ".") / ".local" / "share";
  }
  return base / "mailhost" / "profile";
}

int hostMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             bool endProcess, const std::map<std::string, HostVerb>& verbs) {
  // --help or -h anywhere wins over everything else, even when it comes after a command, and exits
  // with 0.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      printUsage(out, verbs);
      out << kHelp;
      for (const auto& [name, verb] : verbs) out << verb.help;
      out << kHelpEnd;
      return 0;
    }
  }
  auto usage = [&] {
    printUsage(err, verbs);
    return 2;
  };
  // Names what was wrong, then the usage.
  auto refuse = [&](const std::string& what) {
    err << "mailhost: " << printableText(what) << "\n";
    return usage();
  };
  std::filesystem::path profile = defaultProfileDir();
  std::size_t i = 0;
  // --profile is recognised only as the first argument; anywhere later it reaches the command as
  // an ordinary argument.
  if (i < args.size() && args[i] == "--profile") {
    if (i + 1 >= args.size()) return refuse("--profile needs a folder");
    profile = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) return usage();
  std::string command = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
  try {
    if (command == "regsvr") return registerCommand(rest, true, out, err);
    if (command == "unregsvr") return registerCommand(rest, false, out, err);
    if (command == "deliver") return deliverCommand(profile, rest, out, err);
    if (command == "dump") return dumpCommand(profile, rest, out, err);
    if (command == "run") return runCommand(profile, rest, out, err, endProcess);
    // Built-in names are checked first, so a supplied verb with the same name is never reached.
    if (auto v = verbs.find(command); v != verbs.end())
      return v->second.run(profile, rest, out, err);
  } catch (const std::exception& e) {
    err << "mailhost: " << printableText(e.what()) << "\n";
    return 1;
  }
  // A name starting with - is reported as an unknown option and any other as an unknown command;
  // both then print the usage and give 2.
  return refuse((command.starts_with("-") ? "unknown option " : "unknown command ") + command);
}

void RegisterHostApplicationClass(const std::filesystem::path& profileDir) {
  RegisterClassCreator(clsid::OutlookApplication, kOutlookApplicationProgId, [profileDir] {
    // One host per process, opened on first use by the creating thread.
    static std::mutex mutex;
    static std::shared_ptr<Host> host;
    std::lock_guard lock(mutex);
    if (!host) host = openHost(profileDir);
    return std::static_pointer_cast<Unknown>(host->application());
  });
}

}  // namespace mailhost
