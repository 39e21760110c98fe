#include "core/base/statisticsmerge.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"

namespace vel {

namespace {

// Longest value text read from a monthly file; a longer value counts by its first digits.
constexpr std::size_t kMaxValueChars = 9;
// Bound on the monthly files taken into one merge (about 80 years of months).
constexpr std::size_t kMaxMonthlyFiles = 1000;

using KeySums = std::map<std::string, int32_t, AnsiLessText>;

int32_t wrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

std::vector<std::string> monthlyFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] != '2') continue;
    std::error_code typeEc;
    if (it->is_directory(typeEc)) continue;
    files.push_back(it->path().string());
    if (files.size() >= kMaxMonthlyFiles) break;
  }
  return files;
}

// Adds one monthly file; a value that is no integer abandons the rest of the file.
void addMonthlyFile(const std::string& file, std::map<std::string, KeySums, AnsiLessText>& sums) {
  const TMemIniFile ini(file);
  for (const std::string& section : ini.ReadSections()) {
    sums.try_emplace(AnsiLowerCase(section));
  }
  for (auto& [section, keys] : sums) {
    for (const auto& [key, valueText] : ini.ReadSectionPairs(section)) {
      int32_t value = 0;
      if (!TryStrToInt(std::string_view(valueText).substr(0, kMaxValueChars), value)) return;
      auto [it, added] = keys.try_emplace(key, value);
      if (!added) it->second = wrappingAdd(it->second, value);
    }
  }
}

}  // namespace

void MergeStatistics() {
  MergeStatisticsInis(GetDataFolder() + kStatisticsFolder);
}

void MergeStatisticsInis(const std::string& folder) {
  const std::string target = folder + ExtractFileName(kStatisticsAlles);
  const std::vector<std::string> files = monthlyFiles(folder);
  if (files.empty()) {
    try {
      RemovePath(target);
    } catch (const std::filesystem::filesystem_error&) {
      Log("MergeStatisticsInis Exception .deletefile");
    }
    return;
  }

  std::map<std::string, KeySums, AnsiLessText> sums;
  for (const std::string& file : files) {
    try {
      addMonthlyFile(file, sums);
    } catch (const std::exception&) {
      // A damaged monthly file contributes what was read before the failure.
    }
  }

  std::string text;
  for (const auto& [section, keys] : sums) {
    text += "[" + section + "]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + std::to_string(value) + "\r\n";
    text += "\r\n";
  }
  // Replaced in one step: a reader or a merge running at the same time (the BLAST thread's
  // and the settings') never sees the sums missing or half written.
  WriteFileAtomic(target, text);
}

}  // namespace vel
