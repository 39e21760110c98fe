// Shared pieces of the rule-engine fuzz targets: the scratch folder and a processor that
// answers every head item with fixed texts.
#pragma once

#include <fstream>
#include <string>

#include "bench/fuzz/scratchfolder.h"
#include "core/base/ansitext.h"
#include "core/engines/filter.h"
#include "core/engines/filterprocessorbase.h"

namespace rulesfuzz {

inline void writeFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

class FixedProcessor : public vel::TBaseFilterProcessor {
 public:
  FixedProcessor() : vel::TBaseFilterProcessor("", true, true, true) {}
  void GetHeadData(vel::TFilter& Rule) override {
    const std::string name = vel::AnsiLowerCase(Rule.HeadItem);
    if (name == "headsize") {
      Rule.fMsgData = "1234";
      Rule.fMsgDataMode = vel::TMsgDataMode::Number;
    } else if (name == "line") {
      Rule.fMsgData = "first line\r\n> quoted\r\n\r\nlast aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!";
      Rule.fMsgDataMode = vel::TMsgDataMode::Lines;
    } else {
      Rule.fMsgData = "Re: Cheap \\s offer aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!";
      Rule.fMsgDataMode = vel::TMsgDataMode::OneLine;
    }
  }
};

// Runs the loaded rules twice (checking each expression, then a normal run).
inline void evaluate(FixedProcessor& p) {
  p.ScoringEnabled = true;
  p.SpamThreshold = -5;
  p.WhiteThreshold = 5;
  p.Execute(true);
  p.Execute(false);
}

}  // namespace rulesfuzz
