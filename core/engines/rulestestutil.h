// Test helpers of the rule engine tests: log capture, rule builders and a processor whose
// head-item values come from a map. Not part of the library.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/loggingTS.h"
#include "core/base/testutil.h"
#include "core/engines/filter.h"
#include "core/engines/filterflags.h"
#include "core/engines/filterprocessorbase.h"

namespace vel::test {

// Runs the global logger into a temporary folder; lines() gives the texts logged so far
// (without the time stamp).
class LogCapture {
 public:
  LogCapture() {
    StopLogger();
    StartLogger(m_dir.path() + "logs");
  }
  ~LogCapture() { StopLogger(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() {
    FlushLogger();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.path() + "logs")) {
      files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> result;
    for (const std::string& f : files) {
      for (const std::string& l : SplitLines(readFile(f))) {
        result.push_back(l.size() >= 9 ? l.substr(9) : l);
      }
    }
    return result;
  }
  bool has(const std::string& line) {
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

 private:
  TempDir m_dir;
};

inline std::unique_ptr<TFilter> makeRule(const std::string& headItem, const std::string& expr,
                                         TFilterFlags actions = {TFilterFlag::HitIsSpam},
                                         TMatchMode matchMode = TMatchMode::Contains,
                                         bool regex = false) {
  auto r = std::make_unique<TFilter>();
  r->Active = true;
  r->HeadItem = headItem;
  r->SetIsRegExpr(regex);
  r->SetExpression(expr);
  r->Actions = actions;
  r->MatchMode = matchMode;
  r->FilterName = "rule " + expr;
  r->GroupName = "test";
  return r;
}

// Head items answered from a map (lower-cased names); kinds: "lines:" prefix gives kind 2,
// "num:" kind 3, anything else kind 1. Counts the fetches.
class MapProcessor : public TBaseFilterProcessor {
 public:
  MapProcessor() : TBaseFilterProcessor("", false, false, false) {}
  std::map<std::string, std::string> values;
  std::map<std::string, int> fetches;

  void GetHeadData(TFilter& Rule) override {
    const std::string key = AnsiLowerCase(Rule.HeadItem);
    ++fetches[key];
    const std::string v = values.count(key) ? values[key] : std::string();
    if (v.rfind("lines:", 0) == 0) {
      Rule.fMsgData = v.substr(6);
      Rule.fMsgDataMode = TMsgDataMode::Lines;
    } else if (v.rfind("num:", 0) == 0) {
      Rule.fMsgData = v.substr(4);
      Rule.fMsgDataMode = TMsgDataMode::Number;
    } else {
      Rule.fMsgData = v;
      Rule.fMsgDataMode = TMsgDataMode::OneLine;
    }
  }
};

}  // namespace vel::test
