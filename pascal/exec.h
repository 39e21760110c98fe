// State of one run: frames on a chunked value stack, the limits, exceptions being handled.
#pragma once

#include "pascal/errors.h"
#include "pascal/value.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace vel {
class FileService;
}

namespace pascal {

struct Frame {
  Value* values = nullptr;  // not "slots": Qt code includes this header
  Frame* outer = nullptr;   // frame of the enclosing routine (static link)
};

// Slots of frames and call arguments. Chunks never move, so pointers into a frame stay valid
// while it lives (var parameters rely on that). Slots above the top are always clean.
class ValueStack {
 public:
  static constexpr std::size_t kChunk = 4096;

  struct Mark {
    std::size_t chunk;
    std::size_t top;
  };

  Value* push(std::size_t n, Mark& mark) {
    mark = {m_chunk, m_top};
    if (m_chunks.empty()) m_chunks.push_back(std::make_unique<Value[]>(kChunk));
    if (m_top + n > kChunk) {
      ++m_chunk;
      if (m_chunk == m_chunks.size()) m_chunks.push_back(std::make_unique<Value[]>(kChunk));
      m_top = 0;
    }
    Value* base = &m_chunks[m_chunk][m_top];
    m_top += n;
    return base;
  }

  // Returns to the mark after a frame that held ordinals and reals only.
  void popPlain(const Mark& mark, Value* base, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) base[k].i = 0;
    m_chunk = mark.chunk;
    m_top = mark.top;
  }

  // Cleans the n slots at base and returns to the mark.
  void pop(const Mark& mark, Value* base, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      Value& v = base[k];
      v.i = 0;
      v.vt = VarType::Empty;
      if (v.s.capacity() > 1024)
        std::string().swap(v.s);
      else
        v.s.clear();
      if (v.p) v.p.reset();
    }
    m_chunk = mark.chunk;
    m_top = mark.top;
  }

  // Adds the bytes the slots of every chunk hold.
  void measure(MemoryWalk& walk) const {
    for (const auto& chunk : m_chunks) {
      walk.bytes(kChunk * sizeof(Value));
      for (std::size_t k = 0; k < kChunk; ++k) walk.value(chunk[k]);
    }
  }

 private:
  std::vector<std::unique_ptr<Value[]>> m_chunks;
  std::size_t m_chunk = 0;
  std::size_t m_top = 0;
};

struct Limits {
  std::int64_t maxSteps = 100'000'000;  // loop iterations and calls per host call
  int maxDepth = 1000;                  // nested calls of script routines
  // End of the run on the run clock's scale (milliseconds); none when INT64_MAX.
  std::int64_t deadlineMs = INT64_MAX;
  // Bytes the run's values may hold; none when SIZE_MAX.
  std::size_t maxMemory = SIZE_MAX;
};

// What bounds a run besides steps and depth: the run clock (monotonic milliseconds) for the
// deadline, and the meter of the bytes the run's values hold.
struct RunMeters {
  std::function<std::int64_t()> clockMs;
  std::function<std::size_t()> memoryInUse;
};

class Exec {
 public:
  Exec(Value* globals, ValueStack& stack, const Limits& limits, const std::atomic<bool>* cancel,
       const std::function<double()>* clock, std::mt19937_64& rng,
       const RunMeters* meters = nullptr)
      : globals(globals),
        stack(stack),
        steps(limits.maxSteps),
        maxDepth(limits.maxDepth),
        cancel(cancel),
        clock(clock),
        rng(rng),
        m_deadlineMs(limits.deadlineMs),
        m_maxMemory(limits.maxMemory),
        m_meters(meters) {}

  void tick(const Pos& pos) {
    if (--steps < 0) stop(pos, "EStepLimit", "Script stopped: step budget exhausted");
    if (cancel && cancel->load(std::memory_order_relaxed))
      stop(pos, "ECancelled", "Script stopped: cancelled");
    if ((steps & kTimeCheckMask) == 0) checkTime(pos);
  }
  // Accounts for bytes about to be held (or just made) by the run. A single request over the
  // bound stops the run at once; after every eighth of the bound the values are measured.
  void charge(std::size_t bytes, const Pos& pos) {
    if (m_maxMemory == SIZE_MAX) return;
    if (bytes > m_maxMemory) stopMemory(pos);
    m_charged += bytes;
    if (m_charged < m_maxMemory / 8) return;
    m_charged = 0;
    checkTime(pos);
    if (m_meters && m_meters->memoryInUse && m_meters->memoryInUse() + bytes > m_maxMemory)
      stopMemory(pos);
  }
  void checkTime(const Pos& pos) {
    if (m_deadlineMs != INT64_MAX && m_meters && m_meters->clockMs &&
        m_meters->clockMs() > m_deadlineMs)
      stop(pos, "ETimeLimit", "Script stopped: time limit exceeded");
  }
  [[noreturn]] void stop(const Pos& pos, const char* className, const char* text) {
    throw detail::Abort{className, text, pos};
  }

  Value* globals;
  Frame* frame = nullptr;
  ValueStack& stack;
  std::int64_t steps;
  int depth = 0;
  int maxDepth;
  const std::atomic<bool>* cancel;
  const std::function<double()>* clock;
  vel::FileService* files = nullptr;  // nullptr: vel::files()
  std::mt19937_64& rng;
  std::vector<detail::Raise> handling;  // exceptions whose handlers run (for "raise;")

 private:
  // The run clock is read every this many + 1 steps.
  static constexpr std::int64_t kTimeCheckMask = 1023;

  [[noreturn]] void stopMemory(const Pos& pos) {
    stop(pos, "EMemoryLimit", "Script stopped: memory limit exceeded");
  }

  std::int64_t m_deadlineMs;
  std::size_t m_maxMemory;
  const RunMeters* m_meters;
  std::size_t m_charged = 0;
};

}  // namespace pascal
