// bigmail_bench: the check time of one-word messages of 1, 8, 20 and 64 MB (a body of one
// word without a blank or line break), delivered into the mail host and checked by the real
// worker with the demo's configuration (rules, lists, duplicates, BLAST, languages on; DNS
// blocklists off). Prints, per size, the process's memory before the delivery (the message's
// text included), its peak during the delivery and during the check, and the seconds from the
// hand-over of the key to the verdict.
//
//   bigmail_bench [MB ...]   (default: 1 8 20 64)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "bench/roadhost.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "mailhost/api/outlook.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Bound of the worker's steps for one message.
constexpr int kMaxSteps = 200;

const char* const kUserIniFile = VELMORANT_SOURCE_DIR "/tools/demo-user.ini";

std::string oneWordMessage(std::size_t megabytes) {
  const std::string head =
      "From: Big Sender <big@example.com>\r\n"
      "To: user@example.org\r\n"
      "Subject: one word\r\n"
      "Message-ID: <big" +
      std::to_string(megabytes) +
      "@example.com>\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n"
      "\r\n";
  std::string text;
  text.reserve(head.size() + (megabytes << 20) + 2);
  text += head;
  text.append(megabytes << 20, 'x');
  text += "\r\n";
  return text;
}

// A value of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMegabytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024;
  return -1;
}

// Starts the peak (VmHWM) again from the present size.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void prepareDataFolder(const fs::path& binDir) {
  const fs::path data = vel::GetDataFolder();
  fs::create_directories(data);
  const std::string userIni = bench::readFile(kUserIniFile);
  if (userIni.empty()) throw std::runtime_error(std::string("cannot read ") + kUserIniFile);
  bench::writeFile(data / vel::kUserIni, bench::crlf(userIni));
  bench::writeFile(data / "whitelist.on", "");
  bench::writeFile(data / "blacklist.on", "");
  bench::writeFile(data / "lists.wbd", "");
  if (fs::exists(binDir / "filter.dat"))
    fs::copy_file(binDir / "filter.dat", data / "filter.dat");
  else
    std::cerr << "bigmail_bench: no filter.dat beside the program; rules run without it\n";
}

struct Figures {
  double before = 0;         // MB, with the message's text made
  double deliveryPeak = 0;   // MB
  double checkPeak = 0;      // MB
  double checkSeconds = -1;  // negative when it was not checked
};

Figures deliverAndCheck(bench::RoadHost& road, std::size_t megabytes) {
  Figures f;
  auto& w = road.worker;
  std::shared_ptr<mailhost::OutlookItem> item;
  {
    const std::string text = oneWordMessage(megabytes);
    f.before = statusMegabytes("VmRSS");
    resetPeak();
    item = road.host.deliver(text);
    f.deliveryPeak = statusMegabytes("VmHWM");
  }
  resetPeak();
  const auto start = Clock::now();
  w->AddEntry(bench::RoadHost::keyOf(*item), vel::kStampNow);
  for (int steps = 0; w->PendingCount() > 0 && steps < kMaxSteps; ++steps) w->Step();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  f.checkPeak = statusMegabytes("VmHWM");
  if (w->PendingCount() == 0) f.checkSeconds = seconds;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {1, 8, 20, 64};
  try {
    bench::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    vel::ResetFolderCaches();
    prepareDataFolder(fs::canonical("/proc/self/exe").parent_path());
    vel::DebugFlags = 0;
    vel::StartLogger((dir.path() / "logs").string());
    {
      bench::RoadHost road;
      road.startWorker();
      std::printf("%8s %12s %14s %8s %12s %10s\n", "MB", "before MB", "delivery MB", "x size",
                  "check MB", "check s");
      for (std::size_t mb : sizes) {
        const Figures f = deliverAndCheck(road, mb);
        std::printf("%8zu %12.1f %14.1f %8.2f %12.1f ", mb, f.before, f.deliveryPeak,
                    f.deliveryPeak / static_cast<double>(mb), f.checkPeak);
        if (f.checkSeconds < 0)
          std::printf("%10s\n", "unchecked");
        else
          std::printf("%10.3f\n", f.checkSeconds);
        std::fflush(stdout);
      }
    }
    vel::StopLogger();
  } catch (const std::exception& e) {
    std::cerr << "bigmail_bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
