// Helpers for the BLAST tests (test programs only).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/engines/blastbase.h"

namespace vel::blasttest {

// A fresh folder root/ with a sub-folder files/ for the files under test; the staging files
// of SaveToFile land in root/, so a test sees whether any was left behind.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_root = std::filesystem::temp_directory_path() /
             ("velblast_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
              info->name());
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "files");
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string root() const { return m_root.string() + "/"; }
  std::string folder() const { return root() + "files/"; }
  std::string path(const std::string& name) const { return folder() + name; }

 private:
  std::filesystem::path m_root;
};

inline std::map<std::string, int32_t> wordMap(const TSimpleBlastBase& b) {
  std::map<std::string, int32_t> m;
  for (const TBlastWord& w : b.Words) m[w.Text] += w.Count;
  return m;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<std::string> listNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A learning file of one message with the given words, id and date.
inline void writeLearningFile(const std::string& name, const std::string& id, double date,
                              const std::string& body, int32_t messages = 1) {
  TSimpleBlast b;
  b.analysemessage("", body);
  b.ID = id;
  b.Date = date;
  b.MessageCount = messages;
  ASSERT_TRUE(b.SaveToFile(name)) << name;
}

}  // namespace vel::blasttest
