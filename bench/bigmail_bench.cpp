// bigmail_bench: the check time of one-word messages of 1, 8, 20 and 64 MB (a body of one
// word without a blank or line break), delivered into the mail host and checked by the real
// worker with the demo's configuration (rules, lists, duplicates, BLAST, languages on; DNS
// blocklists off). Prints the seconds from the hand-over of the key to the verdict.
//
//   bigmail_bench [MB ...]   (default: 1 8 20 64)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
  std::string text =
      "From: Big Sender <big@example.com>\r\n"
      "To: user@example.org\r\n"
      "Subject: one word\r\n"
      "Message-ID: <big" +
      std::to_string(megabytes) +
      "@example.com>\r\n"
      "Content-Type: text/plain; charset=us-ascii\r\n"
      "\r\n";
  text.append(megabytes << 20, 'x');
  text += "\r\n";
  return text;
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

// Seconds of the check of one message of the given size; negative when it was not checked.
double checkSeconds(bench::RoadHost& road, std::size_t megabytes) {
  auto& w = road.worker;
  auto item = road.host.deliver(oneWordMessage(megabytes));
  const auto start = Clock::now();
  w->AddEntry(bench::RoadHost::keyOf(*item), vel::kStampNow);
  for (int steps = 0; w->PendingCount() > 0 && steps < kMaxSteps; ++steps) w->Step();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return w->PendingCount() > 0 ? -1 : seconds;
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
      std::printf("%8s %10s\n", "MB", "check s");
      for (std::size_t mb : sizes) {
        const double s = checkSeconds(road, mb);
        if (s < 0)
          std::printf("%8zu %10s\n", mb, "unchecked");
        else
          std::printf("%8zu %10.3f\n", mb, s);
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
