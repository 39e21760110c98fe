// Shared pieces of the rule-engine fuzz targets: a private temporary folder and a processor
// that answers every head item with fixed texts.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/ansitext.h"
#include "core/engines/filter.h"
#include "core/engines/filterprocessorbase.h"

namespace rulesfuzz {

inline const std::string& tempFolder() {
  static const std::string folder = [] {
    // tmpfs when there is one: the atomic writes sync every file.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "rulesfuzzXXXXXX").string();
    return std::string(::mkdtemp(tmpl.data())) + "/";
  }();
  return folder;
}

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
