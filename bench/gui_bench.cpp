// gui_bench: what the user of the windowed host waits for, offscreen.
//   - first window: the main explorer window opened on an Inbox of 20k and of 100k messages,
//     from the window's creation to its first painted list (ms), and the process's memory
//     with the 100k listed (MB, resident set); the profile is filled by a process of its own;
//   - 2,000 messages of the corpus (easy-ham-1 and spam-1) arrive and are judged by the real
//     worker on its own thread, once in the windowed host (File > Import, the list showing the
//     Inbox) and once headless (delivered in a loop): the longest stall of the UI thread seen
//     by a 5 ms heartbeat, and the CPU per message of windowed against headless.
// Each figure comes from a child process of its own. Not run by CI.
//
//   QT_QPA_PLATFORM=offscreen gui_bench [CORPUS_ROOT]   (root default $VEL_SPAM_CORPUS)
//   GUI_BENCH_TRACE=1 ... gui_bench arrive windowed CORPUS_ROOT   (one child, stalls listed)
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpuclock.h"
#include "bench/emlgen.h"
#include "bench/peers.h"
#include "bench/roadhost.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/explorerwindow.h"
#include "mailhost/gui/importjob.h"
#include "mailhost/gui/windowedhost.h"
#include "mailhost/store/messagestore.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using namespace bench;

constexpr int kArrivals = 2000;
constexpr int kHeartbeatMs = 5;
constexpr int kSamples = 32;  // distinct generated messages the big folders are made of
const char* const kUserIniFile = VELMORANT_SOURCE_DIR "/tools/demo-user.ini";

double residentMB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// A heartbeat's gap; with GUI_BENCH_TRACE set, gaps over 30 ms go to stderr with the
// monotonic time they ended at (to be matched with `perf record -k CLOCK_MONOTONIC`).
qint64 noteStall(qint64 gapMs) {
  if (gapMs > 30 && std::getenv("GUI_BENCH_TRACE")) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "stall %lld ms ending %ld.%09ld\n", static_cast<long long>(gapMs),
                 static_cast<long>(now.tv_sec), now.tv_nsec);
  }
  return gapMs;
}

// Fills the Inbox with count messages made from a few generated ones (subject, sender and
// time differ), in store batches.
void fillInbox(mailhost::Host& host, int count) {
  auto& store = host.store();
  const std::int64_t inbox = host.defaultFolderId(mailhost::olFolderInbox);
  std::vector<mailhost::ItemContent> samples;
  for (int i = 0; i < kSamples; ++i) {
    const auto rec = mailhost::deliverMessage(host, mailhost::generateEml(i), inbox);
    samples.push_back(store.loadItem(rec.id));
    for (auto& a : samples.back().attachments)
      if (auto full = store.loadAttachment(rec.id, a.num)) a = *full;
    store.deleteItem(rec.id);
  }
  const std::int64_t base = 133500000000000000LL;  // 2024
  for (int done = 0; done < count;) {
    mailhost::MessageStore::Batch batch(store);
    for (int n = 0; n < 1000 && done < count; ++n, ++done) {
      mailhost::ItemContent c = samples[static_cast<std::size_t>(done % kSamples)];
      c.props.set(mailhost::SPropValue::String(
          mailhost::PR_SUBJECT_A, "Message " + std::to_string((done * 7919) % count) + " about " +
                                      c.props.string(mailhost::PR_SUBJECT_A)));
      c.props.set(mailhost::SPropValue::String(mailhost::PR_SENDER_NAME_A,
                                               "Sender " + std::to_string(done % 997)));
      c.props.set(mailhost::SPropValue::Time(mailhost::PR_MESSAGE_DELIVERY_TIME,
                                             base + (done % 5000) * 600000000LL + done));
      store.insertItem(inbox, c);
    }
    batch.commit();
  }
  host.loop().processEvents();
}

// Child: a profile in dir with count messages in its Inbox. Prints "filled".
int fillMain(const fs::path& dir, int count) {
  mailhost::Host::Options o;
  o.profileDir = dir / "profile";
  fillInbox(*mailhost::Host::create(o), count);
  std::printf("filled\n");
  return 0;
}

std::string child(const std::vector<std::string>& args);

// Child: the first window on an Inbox of count messages, filled by a process of its own (as
// the host finds a profile it starts on). Prints "ms MB rows".
int windowMain(int count) {
  TempDir dir("gui-bench");
  child({"fill", dir.path().string(), std::to_string(count)});
  int argc = 1;
  char name[] = "gui_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  mailhost::Host::Options o;
  o.profileDir = dir.path() / "profile";
  auto host = mailhost::Host::create(o);

  QElapsedTimer timer;
  timer.start();
  mailhost::WindowedHost windows(host, nullptr);
  host->openExplorer(host->defaultFolderId(mailhost::olFolderInbox));
  host->loop().processEvents();
  QCoreApplication::processEvents();
  auto shown = windows.explorerWindows();
  if (shown.empty()) throw std::runtime_error("no explorer window");
  QTableView& list = shown.front()->messages();
  list.viewport()->repaint();
  const qint64 ms = timer.elapsed();
  std::printf("%lld %.1f %d\n", static_cast<long long>(ms), residentMB(), list.model()->rowCount());
  return 0;
}

// The data folder of the road: the demo's configuration, rules from filter.dat.
void prepareDataFolder(const fs::path& root) {
  ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  vel::ResetFolderCaches();
  const fs::path data = vel::GetDataFolder();
  fs::create_directories(data);
  writeFile(data / vel::kUserIni, crlf(readFile(kUserIniFile)));
  writeFile(data / "whitelist.on", "");
  writeFile(data / "blacklist.on", "");
  writeFile(data / "lists.wbd", "");
  const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
  if (fs::exists(binDir / "filter.dat")) fs::copy_file(binDir / "filter.dat", data / "filter.dat");
}

// Child: kArrivals messages arrive and are judged. Prints "cpu-ms-per-message stall-ms judged".
int arriveMain(bool windowed, const fs::path& corpus) {
  const auto files = mailhost::spamAssassinFiles(corpus, kArrivals);
  if (files.empty()) throw std::runtime_error("no corpus");
  TempDir dir("gui-bench");
  prepareDataFolder(dir.path());
  fs::create_directories(dir.path() / "mail");
  std::vector<fs::path> mail;
  for (std::size_t i = 0; i < files.size(); ++i) {
    mail.push_back(dir.path() / "mail" / (std::to_string(100000 + i) + ".eml"));
    writeFile(mail.back(), messageText(files[i]));
  }
  vel::DebugFlags = 0;
  vel::StartLogger((dir.path() / "logs").string());
  int argc = 1;
  char name[] = "gui_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  double perMessageMs = 0, stallMs = 0;
  int judged = 0;
  {
    RoadHost road;
    mailhost::Host& host = road.host.host();
    const std::int64_t inbox = host.defaultFolderId(mailhost::olFolderInbox);
    const std::string storeId = road.host.folder(mailhost::olFolderInbox)->StoreID();

    // What the add-in's ItemAdd sink does: the new item's key to the worker.
    std::atomic<int> added{0};
    host.setChangeListener([&](const mailhost::Host::StoreChange& c) {
      if (c.kind != mailhost::Host::StoreChange::Kind::Added || c.folder != inbox) return;
      if (auto rec = host.store().item(c.item)) {
        road.worker->AddEntry(rec->entryId + "//" + storeId, vel::kStampNow);
        ++added;
      }
    });
    std::unique_ptr<mailhost::WindowedHost> windows;
    if (windowed) {
      windows = std::make_unique<mailhost::WindowedHost>(road.host.hostPtr(), nullptr);
      host.openExplorer(inbox);
      host.loop().processEvents();
      QCoreApplication::processEvents();
    }
    // The worker lives on its own thread, as the add-in's does.
    std::atomic<bool> stop{false}, ready{false};
    std::thread worker([&] {
      road.startWorker();
      ready = true;
      while (!stop) {
        if (road.worker->PendingCount() > 0)
          road.worker->Step();
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      road.stopWorker();
    });
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QElapsedTimer beat;
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longest = std::max(longest, noteStall(beat.restart())); });
    const double cpu0 = processCpuSeconds();
    beat.start();
    heartbeat.start();
    bool imported = false;
    if (windowed) {
      auto* job = windows->importMail(inbox, mail, windows->explorerWindows().front());
      QObject::connect(job, &mailhost::ImportJob::finished, [&] { imported = true; });
    } else {
      for (const auto& m : mail) {
        mailhost::deliverMessage(host, readFile(m), inbox);
        host.loop().processEvents();
      }
      imported = true;
    }
    while (!imported || added < static_cast<int>(mail.size()) || road.worker->PendingCount() > 0 ||
           host.loop().pending() > 0) {
      if (windowed) {
        // Sleeps until an event comes (the heartbeat's at the latest); the overload with a
        // time-out never waits and would spin.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } else {
        host.loop().processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!windowed) beat.restart();
    }
    // The last verdicts' changes reach the window.
    if (windowed)
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    stop = true;
    worker.join();
    heartbeat.stop();
    perMessageMs = (processCpuSeconds() - cpu0) * 1000.0 / static_cast<double>(mail.size());
    stallMs = static_cast<double>(longest);
    judged = added;
    host.setChangeListener(nullptr);
    windows.reset();
  }
  vel::StopLogger();
  std::printf("%.3f %.1f %d\n", perMessageMs, stallMs, judged);
  return 0;
}

// Runs this program with args; its first line of output.
std::string child(const std::vector<std::string>& args) {
  const fs::path self = fs::canonical("/proc/self/exe");
  std::string cmd = "'" + self.string() + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  char buf[256] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  const int rc = ::pclose(p);
  if (!got || rc != 0) throw std::runtime_error("child failed: " + cmd);
  return buf;
}

int driverMain(const std::string& corpus) {
  double ms20 = 0, ms100 = 0, mb100 = 0, mb20 = 0;
  int rows = 0;
  std::sscanf(child({"window", "20000"}).c_str(), "%lf %lf %d", &ms20, &mb20, &rows);
  std::sscanf(child({"window", "100000"}).c_str(), "%lf %lf %d", &ms100, &mb100, &rows);
  double headless = 0, windowed = 0, stallHeadless = 0, stall = 0;
  int judgedHeadless = 0, judged = 0;
  std::sscanf(child({"arrive", "headless", corpus}).c_str(), "%lf %lf %d", &headless,
              &stallHeadless, &judgedHeadless);
  std::sscanf(child({"arrive", "windowed", corpus}).c_str(), "%lf %lf %d", &windowed, &stall,
              &judged);
  std::printf("first window, Inbox of 20k          %8.0f ms\n", ms20);
  std::printf("first window, Inbox of 100k         %8.0f ms  (%d rows)\n", ms100, rows);
  std::printf("longest UI stall, %d arrive        %8.0f ms  (%d judged)\n", kArrivals, stall,
              judged);
  std::printf("CPU per message windowed / headless %8.2f x   (%.2f ms / %.2f ms)\n",
              headless > 0 ? windowed / headless : 0, windowed, headless);
  std::printf("memory with 100k listed             %8.0f MB  (20k: %.0f MB)\n", mb100, mb20);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "window") return windowMain(std::stoi(args[1]));
    if (args.size() == 3 && args[0] == "fill") return fillMain(args[1], std::stoi(args[2]));
    if (args.size() >= 2 && args[0] == "arrive")
      return arriveMain(args[1] == "windowed", args.size() > 2 ? fs::path(args[2]) : fs::path());
    return driverMain(args.empty() ? std::string() : args[0]);
  } catch (const std::exception& e) {
    std::cerr << "gui_bench: " << e.what() << "\n";
    return 1;
  }
}
