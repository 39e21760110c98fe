// scaling_bench: ./run's demo (tools/demo.sh: the mail host with the add-in on a fresh demo
// profile, BLAST trained on samples/training) over generated mail of growing size, one fresh
// demo per size. Prints per size the CPU time per message (every process of the demo, less
// that of a one-message run, which holds the set-up) and the peak resident memory, then how
// they grow: CPU per message at the largest size against 10000, peak memory against 2000.
//
//   scaling_bench [SIZE ...]   (default: 1000 2000 10000 100000)
//   the outputs of each run are kept when $SCALING_BENCH_KEEP names a folder
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/emlgen.h"
#include "bench/peers.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: scaling_bench [SIZE ...]   (default: 1000 2000 10000 100000)\n"
    "Runs tools/demo.sh on SIZE generated messages per size; prints CPU ms per message and the\n"
    "peak resident memory of each run.\n";

const char* const kDemoScript = VELMORANT_SOURCE_DIR "/tools/demo.sh";

struct Run {
  int exitCode = -1;
  double cpuSeconds = 0;
  double peakMB = 0;
  std::vector<std::string> summary;  // the demo's summary lines
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The demo on count generated messages, in a folder of its own below work.
Run runDemo(const fs::path& work, std::size_t count) {
  const fs::path dir = work / std::to_string(count);
  fs::create_directories(dir);
  mailhost::writeGeneratedEmls(dir / "mail", count);
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  struct rusage used {};
  Run run;
  run.exitCode = bench::runProgram(
      {"/bin/bash", kDemoScript, bin.string(), (dir / "demo").string(), (dir / "mail").string()},
      {}, dir / "out.txt", dir / "err.txt", &used);
  run.cpuSeconds = seconds(used.ru_utime) + seconds(used.ru_stime);
  run.peakMB = static_cast<double>(used.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  std::istringstream out(bench::readFile(dir / "out.txt"));
  for (std::string line; std::getline(out, line);)
    if (line.find("message(s) in") != std::string::npos || line.find(" by detector:") != line.npos)
      run.summary.push_back(line);
  if (run.exitCode != 0) {
    std::cerr << "scaling_bench: the demo on " << count << " message(s) ended with " << run.exitCode
              << "\n"
              << bench::readFile(dir / "err.txt");
  }
  if (const char* keep = std::getenv("SCALING_BENCH_KEEP"); keep && *keep) {
    const fs::path to = fs::path(keep) / std::to_string(count);
    fs::create_directories(to);
    fs::copy_file(dir / "out.txt", to / "out.txt", fs::copy_options::overwrite_existing);
    fs::copy_file(dir / "err.txt", to / "err.txt", fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    try {
      sizes.push_back(std::stoul(a));
    } catch (const std::exception&) {
      sizes.push_back(0);
    }
    if (sizes.back() < 2) {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 2000, 10000, 100000};
  try {
    bench::TempDir work("scaling-bench");
    // The set-up (profile, registration, BLAST training, start and end of the host) and one
    // message: taken off every size's CPU time.
    const Run base = runDemo(work.path(), 1);
    std::printf("set-up and one message: %.2f s CPU, peak %.0f MB\n", base.cpuSeconds, base.peakMB);
    std::fflush(stdout);
    std::map<std::size_t, Run> runs;
    int failed = base.exitCode != 0;
    for (std::size_t n : sizes) {
      Run run = runDemo(work.path(), n);
      const double perMessage = (run.cpuSeconds - base.cpuSeconds) / static_cast<double>(n - 1);
      std::printf("%zu messages: %.3f ms CPU per message, peak %.0f MB\n", n, perMessage * 1e3,
                  run.peakMB);
      for (const auto& line : run.summary) std::printf("  %s\n", line.c_str());
      std::fflush(stdout);
      failed += run.exitCode != 0;
      run.cpuSeconds = perMessage;
      runs[n] = std::move(run);
    }
    const std::size_t largest = runs.rbegin()->first;
    if (runs.count(10000) && largest > 10000) {
      std::printf("CPU per message at %zu / at 10000: %.2f (goal at most 1.15)\n", largest,
                  runs[largest].cpuSeconds / runs[10000].cpuSeconds);
    }
    if (runs.count(2000) && largest > 2000) {
      std::printf("peak memory at %zu / at 2000: %.2f (goal at most 1.5)\n", largest,
                  runs[largest].peakMB / runs[2000].peakMB);
    }
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "scaling_bench: " << e.what() << "\n";
    return 1;
  }
}
