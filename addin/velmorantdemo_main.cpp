// velmorant-demo: the mail host on a demo profile with the add-ins registered for it (the
// Velmorant OL add-in among them). Delivers .eml files into the Inbox, runs the host's loop
// until the worker has checked every delivered message (or the time is up), prints one line
// per message and quits the host as the user would.
//
//   velmorant-demo --profile DIR [--timeout SECONDS] [--spamtag PREFIX] FILE...
//
// Exit code: 0 when every message was checked, 1 when some were not, 2 for a usage error.
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "mailhost/api/outlook.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/app/hostrunner.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/store/registry.h"

using namespace mailhost;

namespace {

constexpr const char* kProcessed = "velmorant-processed";
constexpr const char* kReason = "velmorant-spamreason";

struct Row {
  std::string sender, subject, verdict, detector, reason, folder;
  bool checked = false;
};

std::string userProp(OutlookItem& item, const char* name) {
  auto p = item.UserProperties()->Find(name);
  return p ? p->Value().toString() : std::string();
}

// The first line of a text, trimmed, without control characters.
std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n') break;
    out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Splits "PREFIX<detector>] rest" of a tagged subject.
bool splitTag(const std::string& subject, const std::string& prefix, std::string& detector,
              std::string& rest) {
  if (prefix.empty() || subject.compare(0, prefix.size(), prefix) != 0) return false;
  auto close = subject.find(']', prefix.size());
  if (close == std::string::npos) return false;
  detector = subject.substr(prefix.size(), close - prefix.size());
  rest = subject.substr(close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  return true;
}

void walk(const std::shared_ptr<MAPIFolder>& folder, const std::string& path,
          const std::function<void(OutlookItem&, const std::string&)>& visit) {
  auto items = folder->Items();
  for (int i = 1; i <= items->Count(); ++i) visit(*items->Item(i), path);
  auto subs = folder->Folders();
  for (int i = 1; i <= subs->Count(); ++i) {
    auto sub = subs->Item(i);
    walk(sub, path + "/" + sub->Name(), visit);
  }
}

std::vector<Row> collect(Application& app, const std::string& spamTag, const std::string& spamFolder) {
  std::vector<Row> rows;
  auto tops = app.GetNamespace("MAPI")->Folders();
  for (int s = 1; s <= tops->Count(); ++s) {
    auto top = tops->Item(s);
    walk(top, "/" + top->Name(), [&](OutlookItem& item, const std::string& path) {
      if (path.find("/Sent Items") != std::string::npos) return;
      Row r;
      if (auto mail = std::dynamic_pointer_cast<MailItem>(item.shared_from_this()))
        r.sender = mail->SenderEmailAddress();
      r.subject = item.Subject();
      r.folder = path;
      r.checked = !userProp(item, kProcessed).empty();
      r.reason = oneLine(userProp(item, kReason));
      std::string detector, rest;
      const bool tagged = splitTag(r.subject, spamTag, detector, rest);
      if (tagged) r.subject = rest;
      if (!r.checked) {
        r.verdict = "unchecked";
      } else if (tagged || (!spamFolder.empty() && path == spamFolder)) {
        r.verdict = "spam";
        r.detector = detector;
      } else if (r.reason.rfind("Whitelist", 0) == 0) {
        r.verdict = "white";
        r.detector = "Whitelist";
      } else if (r.reason.rfind("Filter", 0) == 0) {
        r.verdict = "white";
        r.detector = "FilterWhite";
      } else {
        r.verdict = "ham";
      }
      rows.push_back(std::move(r));
    });
  }
  return rows;
}

int usage() {
  std::cerr << "usage: velmorant-demo --profile DIR [--timeout SECONDS] [--spamtag PREFIX] "
               "[--spamfolder PATH] FILE...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::filesystem::path profile;
  int timeoutS = 120;
  std::string spamTag, spamFolder;
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 < args.size() && a == "--profile") profile = args[++i];
    else if (i + 1 < args.size() && a == "--timeout") timeoutS = std::stoi(args[++i]);
    else if (i + 1 < args.size() && a == "--spamtag") spamTag = args[++i];
    else if (i + 1 < args.size() && a == "--spamfolder") spamFolder = args[++i];
    else if (a.rfind("--", 0) == 0) return usage();
    else files.emplace_back(a);
  }
  if (profile.empty() || files.empty()) return usage();

  try {
    Host::Options o;
    o.profileDir = profile;
    auto host = Host::create(o);
    Registry registry(Registry::defaultPath());
    HostRunner runner(host, registry, false);
    runner.start();
    for (const auto& p : runner.problems()) std::cerr << "add-in: " << p << "\n";
    bool loaded = false;
    for (const auto& a : runner.addins()) loaded |= a.connected;
    if (!loaded) {
      std::cerr << "velmorant-demo: no add-in is registered for this host\n";
      return 1;
    }
    host->loop().processEvents();

    const std::int64_t inbox = host->defaultFolderId(olFolderInbox);
    for (const auto& f : files) deliverFile(*host, f, inbox);
    std::cerr << "delivered " << files.size() << " message(s); waiting for the worker...\n";

    std::shared_ptr<Application> app = host->application();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    // A message is stamped "processed" before its actions run, so the table is taken once
    // every message is stamped and nothing has changed for a second.
    std::vector<Row> rows;
    std::vector<std::string> last;
    int stablePolls = 0;
    for (;;) {
      host->loop().waitAndProcess(200);
      rows = collect(*app, spamTag, spamFolder);
      int checked = 0;
      std::vector<std::string> now;
      for (const auto& r : rows) {
        checked += r.checked;
        now.push_back(r.subject + "|" + r.verdict + "|" + r.reason + "|" + r.folder);
      }
      stablePolls = now == last ? stablePolls + 1 : 0;
      last = std::move(now);
      if (checked >= static_cast<int>(files.size()) && stablePolls >= 5) break;
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    int unchecked = 0;
    for (const auto& r : rows) {
      unchecked += !r.checked;
      std::cout << r.sender << " | " << r.subject << " | " << r.verdict << " | "
                << (r.detector.empty() ? "-" : r.detector) << " | "
                << (r.reason.empty() ? "-" : r.reason) << " | " << r.folder << "\n";
    }
    std::cout.flush();
    runner.quit();
    host->loop().processEvents();
    host->shutdownObjects();
    if (unchecked) {
      std::cerr << "velmorant-demo: " << unchecked << " message(s) were not checked within "
                << timeoutS << " s\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "velmorant-demo: " << e.what() << "\n";
    return 1;
  }
}
