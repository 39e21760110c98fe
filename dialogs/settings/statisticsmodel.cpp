/*
 * Reads statistics ini files from one folder that ends in '/'. Scan builds m_files: "Alles" first
 * when alles.ini exists, then each regular file whose name starts with '2', by name without its
 * extension. Every later call addresses a file by its index in that list, and fileName turns the
 * index back into a path. Lines merges the same section from the entries before the chosen one.
 * SortLines, Bars and ShowMarks are static helpers for the lines that result.
 */
#include "dialogs/settings/statisticsmodel.h"

#include <algorithm>
#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAllesFile = "alles.ini";
constexpr const char* kIniExt = ".ini";

bool isInteger(const std::string& text, int64_t& value) {
  // Trims first, so " 12 " counts as the integer 12.
  return TryStrToInt64(Trim(text), value);
}

}  // namespace

TStatisticsModel::TStatisticsModel(std::string Folder) : m_folder(std::move(Folder)) {}

int TStatisticsModel::Scan() {
  m_files.clear();
  std::error_code ec;
  // The path is plain concatenation, so the folder must end in '/'.
  if (fs::is_regular_file(m_folder + kAllesFile, ec)) m_files.push_back(kAllesEntry);
  struct Month {
    std::string name;
    fs::file_time_type time;
  };
  std::vector<Month> months;
  for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    // Only the first character is checked, not the extension; readme.txt is skipped, and any
    // regular file starting with '2' counts, named by its stem.
    if (name.empty() || name[0] != '2' || !it->is_regular_file(typeEc)) continue;
    months.push_back({it->path().stem().string(), it->last_write_time(typeEc)});
  }
  // Byte-wise name order; Lines walks back from an entry on the assumption that the entries before
  // it are earlier months.
  std::sort(months.begin(), months.end(),
            [](const Month& a, const Month& b) { return a.name < b.name; });
  int latest = 0;
  fs::file_time_type latestTime = fs::file_time_type::min();
  // alles.ini's time is the baseline: a month is returned only when it was written after
  // alles.ini; otherwise the result stays 0.
  if (!m_files.empty()) latestTime = fs::last_write_time(m_folder + kAllesFile, ec);
  for (const Month& m : months) {
    m_files.push_back(m.name);
    // Strictly newer wins, so of two months with equal times the earlier one in the list is kept.
    if (m.time > latestTime) {
      latestTime = m.time;
      latest = static_cast<int>(m_files.size()) - 1;
    }
  }
  return latest;
}

std::string TStatisticsModel::fileName(int File) const {
  // An index out of range gives an empty name, which callers turn into an empty result.
  if (File < 0 || File >= static_cast<int>(m_files.size())) return {};
  return m_folder +
         (m_files[File] == kAllesEntry ? std::string(kAllesFile) : m_files[File] + kIniExt);
}

std::vector<std::string> TStatisticsModel::Sections(int File) const {
  const std::string name = fileName(File);
  if (name.empty()) return {};
  // The file is read from disk again on every call; nothing is cached.
  return TMemIniFile(name).ReadSections();
}

std::vector<TStatLine> TStatisticsModel::sectionLines(int File, const std::string& Section) const {
  const std::string name = fileName(File);
  if (name.empty()) return {};
  return TMemIniFile(name).ReadSectionPairs(Section);
}

std::vector<TStatLine> TStatisticsModel::Lines(int File, const std::string& Section,
                                               int Months) const {
  if (File < 0 || File >= static_cast<int>(m_files.size())) return {};
  std::vector<TStatLine> lines = sectionLines(File, Section);
  // With no months added the lines keep file order and duplicate keys are not summed.
  if (Months <= 0) return lines;
  // The months before the chosen one; the sums of all months are no month.
  const bool alles = m_files[File] == kAllesEntry;
  // Walks back from the entry before File, skips "Alles" and counts only months; starting from
  // "Alles" adds nothing. File 3 with Months 1 adds only entry 2.
  for (int f = File - 1, added = 0; !alles && f >= 0 && added < Months; --f) {
    if (m_files[f] == kAllesEntry) continue;
    const auto more = sectionLines(f, Section);
    lines.insert(lines.end(), more.begin(), more.end());
    ++added;
  }
  // Comparing the "key=value" text without regard to case puts equal keys next to each other.
  std::stable_sort(lines.begin(), lines.end(), [](const TStatLine& a, const TStatLine& b) {
    return AnsiCompareText(a.first + "=" + a.second, b.first + "=" + b.second) < 0;
  });
  // Runs of one key with integer values become one line with their sum.
  for (size_t i = lines.size(); i-- > 1;) {
    int64_t a = 0, b = 0;
    if (lines[i].first == lines[i - 1].first && isInteger(lines[i].second, b) &&
        isInteger(lines[i - 1].second, a)) {
      lines[i].second = std::to_string(a + b);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
  }
  return lines;
}

void TStatisticsModel::SortLines(std::vector<TStatLine>& Lines, int Column, bool Ascending) {
  auto less = [Column](const TStatLine& a, const TStatLine& b) {
    if (Column == 0) return a.first < b.first;
    int64_t x = 0, y = 0;
    const bool xi = isInteger(a.second, x), yi = isInteger(b.second, y);
    if (xi && yi) return x < y;
    // When only one side is an integer, that side sorts first.
    if (xi != yi) return xi;  // integers first
    return a.second < b.second;
  };
  std::stable_sort(Lines.begin(), Lines.end(), [&](const TStatLine& a, const TStatLine& b) {
    // Descending order swaps the arguments instead of negating, so the comparison stays strict and
    // stable_sort keeps the order of equal lines.
    return Ascending ? less(a, b) : less(b, a);
  });
}

std::vector<TStatBar> TStatisticsModel::Bars(const std::vector<TStatLine>& Lines) {
  std::vector<TStatBar> bars;
  int64_t v = 0;
  // Only the first line decides whether there is a chart; later lines with text values still
  // become bars.
  if (Lines.empty() || !(isInteger(Lines[0].first, v) || isInteger(Lines[0].second, v)))
    return bars;
  for (const TStatLine& l : Lines) {
    int64_t value = 0;
    // TryStrToInt64 may have written to value before failing, so it is reset.
    if (!isInteger(l.second, value)) value = 0;
    bars.push_back({l.first, value});
  }
  return bars;
}

bool TStatisticsModel::ShowMarks(const std::vector<TStatLine>& Lines) {
  // True for at most 8 lines.
  return Lines.size() + 1 < 10;
}

}  // namespace vel
