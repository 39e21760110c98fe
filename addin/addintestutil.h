// Test helpers of the add-in: a fake worker link, a data folder and registry of their own,
// the fake clock, and the log lines written since the test began. Header-only.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "addin/workerlink.h"
#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/base/testutil.h"

namespace vel::test {

// Records what the add-in asks of the worker.
struct FakeWorkerState {
  bool exists = false;
  int created = 0;
  int resumed = 0;
  int stopped = 0;
  int painted = 0;
  std::vector<std::pair<std::string, int64_t>> entries;
  std::vector<std::pair<std::string, int>> whiteBlack;
  std::vector<std::string> uncache;
  int reloads = 0;
  std::function<void()> onAddEntry;  // runs after each AddEntry
};

class FakeWorkerLink final : public TWorkerLink {
 public:
  explicit FakeWorkerLink(FakeWorkerState& s) : m_s(s) {}
  bool WorkerExists() override { return m_s.exists; }
  void CreateWorker() override {
    ++m_s.created;
    m_s.exists = true;
  }
  void ResumeWorker() override {
    if (m_s.exists) ++m_s.resumed;
  }
  void AddEntry(const std::string& key, int64_t stamp) override {
    m_s.entries.emplace_back(key, stamp);
    if (m_s.onAddEntry) m_s.onAddEntry();
  }
  void AddWhiteBlackEntry(const std::string& address, int kind) override {
    if (!m_s.exists) throw std::runtime_error("no worker");
    m_s.whiteBlack.emplace_back(address, kind);
  }
  void AddDNSBLUnCacheIP(const std::string& address) override {
    if (m_s.exists) m_s.uncache.push_back(address);
  }
  void RequestReload() override {
    if (m_s.exists) ++m_s.reloads;
  }
  void StopWorker() override {
    ++m_s.stopped;
    m_s.exists = false;
  }
  void PaintCaptionStatus(mailhost::HostServices*) override { ++m_s.painted; }

 private:
  FakeWorkerState& m_s;
};

// Data folder, program folder and the host's registry in a temporary folder; the fake clock;
// a fresh log.
class AddinEnvironment {
 public:
  AddinEnvironment() : m_clockScope(m_clock) {
    const char* old = ::getenv("XDG_CONFIG_HOME");
    m_hadConfig = old != nullptr;
    if (old) m_oldConfig = old;
    ::setenv("XDG_CONFIG_HOME", (m_folders.dir().path() + "config").c_str(), 1);
    StopLogger();
    StartLogger(logFolder());
    DebugFlags = 0;
  }
  ~AddinEnvironment() {
    StopLogger();
    if (m_hadConfig)
      ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  AddinEnvironment(const AddinEnvironment&) = delete;
  AddinEnvironment& operator=(const AddinEnvironment&) = delete;

  std::string data(const std::string& name = {}) const { return m_folders.dataFolder() + name; }
  // The program folder (beside the add-in library: lang/, htmlhelp/ ...).
  std::string program(const std::string& name = {}) const {
    return m_folders.programFolder() + name;
  }
  void writeUserIni(const std::string& text) const { writeFile(data("user.ini"), text); }
  FakeClock& clock() { return m_clock; }
  std::string logFolder() const { return m_folders.dir().path() + "logs/"; }

  // Every log line written so far (without the time stamp).
  std::vector<std::string> logLines() const {
    FlushLogger();
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(logFolder(), ec)) {
      std::ifstream in(f.path());
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line.size() > 9 ? line.substr(9) : line);
      }
    }
    return lines;
  }
  int countLog(const std::string& text) const {
    int n = 0;
    for (const auto& l : logLines()) n += l == text;
    return n;
  }

 private:
  FakeClock m_clock;
  ScopedClock m_clockScope;
  ScopedFolders m_folders;
  bool m_hadConfig = false;
  std::string m_oldConfig;
};

}  // namespace vel::test
