// The line-oriented text exchange form of rules: export of a list, and import of that form
// and of RegExFilter-style rule files with group markers, include files and an import log.
//
// Import bounds: each file is read at most once per import, includes nest at most
// kMaxIncludeDepth deep and must lie in the folder tree of the imported file, and a file is
// read only up to kMaxFileSize bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/engines/filter.h"

namespace vel {

class TFilterlist;

// Writes List in the text form to FileName (created anew); raises on a write failure.
void ExportFilterText(const TFilterlist& List, const std::string& FileName);

class FilterTextImporter {
 public:
  static constexpr int kMaxIncludeDepth = 8;
  static constexpr uint64_t kMaxFileSize = 16ull << 20;

  FilterTextImporter(TFilterlist& List, int32_t Mode);
  FilterTextImporter(const FilterTextImporter&) = delete;
  FilterTextImporter& operator=(const FilterTextImporter&) = delete;

  // Imports FileName and writes the log FileName + "-log.txt" (or, when that can't be
  // written, the same name in the data folder). A failing log never fails the import.
  void run(const std::string& FileName);

  // Where the log went ("" when it could not be written anywhere).
  const std::string& logFileName() const { return m_logFileName; }

 private:
  struct FileState;

  void importFile(const std::string& FileName, int depth);
  void processRuleLine(std::string line, FileState& st);
  void finishRule(FileState& st);
  void openLog(const std::string& FileName);
  void log(const std::string& Line);

  TFilterlist& m_list;
  const int32_t m_mode;
  std::string m_lastGroup;
  std::string m_rootFolder;       // folder tree includes must stay in
  std::set<std::string> m_seen;  // canonical names of files already imported
  std::ofstream m_log;
  std::string m_logFileName;
};

}  // namespace vel
