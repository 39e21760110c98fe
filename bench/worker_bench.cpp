// Queueing N message keys into the worker, as "check this folder" does on a large folder:
// our AddEntry (pending.ent rewritten at most every 250 ms, and before the worker waits)
// against rewriting the whole file after every add.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "pipeline/workerthread.h"

namespace {

// A key of the length Outlook's EntryIDs and StoreIDs give.
std::string key(int i) {
  std::string entry = "00000000" + std::string(104, 'A') + std::to_string(i);
  return entry + "//" + std::string(140, 'B');
}

struct DataFolder {
  DataFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velbenchXXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    vel::ResetFolderCaches();
  }
  ~DataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

void BM_AddEntryCoalesced(benchmark::State& state) {
  DataFolder folder;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(vel::GetDataFolder() + vel::kPendingEnt);
    auto w = vel::TWorker::Create(true, nullptr, false);
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) w->AddEntry(key(i), vel::kStampNow);
    w->FlushPendingFile();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RewriteAfterEveryAdd(benchmark::State& state) {
  DataFolder folder;
  const int n = static_cast<int>(state.range(0));
  const std::string file = vel::GetDataFolder() + vel::kPendingEnt;
  for (auto _ : state) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += key(i) + "\r\n";
      vel::WriteFileAtomic(file, text);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_AddEntryCoalesced)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteAfterEveryAdd)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
