// core/base hot paths: queueing a log line, ini parse and lookup, buffered small reads
// (against one read() per field, the unbuffered way), and text conversion.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/base/ansitext.h"
#include "core/base/bufstream.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"

namespace {

std::string tempName(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The logger is never started, so lines only accumulate in its queue; the timed cost is the
// caller's side of Log.
void BM_LogLine(benchmark::State& state) {
  std::string folder = tempName("vel_bench_logs/");
  std::filesystem::create_directories(folder);
  vel::TLogger logger;  // not started: measures the caller's cost, flushed while paused
  logger.SetFolder(folder);
  for (auto _ : state) {
    logger.Log("TWorker.Execute: checking a message in the Inbox");
    // Flushing at 100000 queued lines keeps the queue from growing without bound, and pausing the
    // timer keeps the flush's cost out of the figures.
    if (logger.QueuedLines() >= 100000) {
      state.PauseTiming();
      logger.Flush();
      state.ResumeTiming();
    }
  }
  logger.Flush();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LogLine);

// Builds 20 sections of keys/20 entries each, with CRLF line ends and value k*7; for example,
// keys=200 gives 10 keys per section and 200 in all, with Key3=21.
std::string iniText(int keys) {
  std::string t;
  for (int s = 0; s < 20; ++s) {
    t += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < keys / 20; ++k) t += "Key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
  }
  return t;
}

void BM_IniParse(benchmark::State& state) {
  std::string text = iniText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vel::TMemIniFile ini;
    // The object is rebuilt every iteration, so construction and teardown are timed along with the
    // parse.
    ini.SetText(text);
    benchmark::DoNotOptimize(ini);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniParse)->Arg(200)->Arg(20000);

void BM_IniReadInteger(benchmark::State& state) {
  vel::TMemIniFile ini;
  ini.SetText(iniText(20000));
  int k = 0;
  for (auto _ : state) {
    // k % 1000 cycles through Key0..Key999, all of which exist with 20000 keys (1000 per section);
    // the section and key names differ in case from those iniText writes.
    benchmark::DoNotOptimize(ini.ReadInteger("SECTION7", "key" + std::to_string(k++ % 1000), 0));
  }
}
BENCHMARK(BM_IniReadInteger);

constexpr int kFileBytes = 1 << 20;

// Writes 256 blocks of 4096 'x' bytes, which is exactly kFileBytes.
void makeFile(const std::string& name) {
  vel::TBufStream s(name, vel::fmCreate);
  std::string block(4096, 'x');
  for (int i = 0; i < kFileBytes / 4096; ++i) s.WriteString(block);
}

void BM_BufStreamSmallReads(benchmark::State& state) {
  std::string name = tempName("vel_bench_buf.dat");
  makeFile(name);
  for (auto _ : state) {
    // The open is inside the loop, so each iteration also pays for opening the stream.
    vel::TBufStream s(name, vel::fmOpenRead | vel::fmShareDenyNone);
    char field[6];
    // kFileBytes/6 gives 174762 reads of 6 bytes, which is 1048572 bytes, so the last 4 bytes stay
    // unread.
    for (int i = 0; i < kFileBytes / 6; ++i) s.ReadBuffer(field, 6);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  std::filesystem::remove(name);
}
BENCHMARK(BM_BufStreamSmallReads);

void BM_UnbufferedSmallReads(benchmark::State& state) {
  std::string name = tempName("vel_bench_raw.dat");
  makeFile(name);
  for (auto _ : state) {
    int fd = ::open(name.c_str(), O_RDONLY);
    char field[6];
    // Each field costs one read() system call; DoNotOptimize keeps the call from being dropped.
    for (int i = 0; i < kFileBytes / 6; ++i) benchmark::DoNotOptimize(::read(fd, field, 6));
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * kFileBytes);
  std::filesystem::remove(name);
}
BENCHMARK(BM_UnbufferedSmallReads);

void BM_CharsetToAnsi(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Gr\xC3\xBC\xC3\x9F""e aus K\xC3\xB6ln \xE2\x82\xAC ";
  // Arg 1 selects utf-8 and Arg 0 selects koi8-r; the input bytes are the same in both cases.
  const char* cs = state.range(0) ? "utf-8" : "koi8-r";
  std::string out;
  for (auto _ : state) vel::CharsetToAnsi(text, cs, out);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CharsetToAnsi)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
