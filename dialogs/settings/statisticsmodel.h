// The data of the statistics page: the statistics files of the data folder ("Alles" for
// statistics/alles.ini, then the month files by name), their sections, the lines of a
// section with the same section of earlier months added up, their sorting, and the bars of
// the chart. Reads the files only; never writes them. GUI thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vel {

// One grid row: key and value.
using TStatLine = std::pair<std::string, std::string>;

// One bar of the chart.
struct TStatBar {
  std::string Label;
  int64_t Value = 0;
  bool operator==(const TStatBar&) const = default;
};

class TStatisticsModel {
 public:
  // The entry that stands for statistics/alles.ini (the sums of all months).
  static constexpr const char* kAllesEntry = "Alles";

  // Folder: the statistics folder, ending in '/'.
  explicit TStatisticsModel(std::string Folder);

  // Lists the files anew; returns the entry of the file written last (0 when none).
  int Scan();
  const std::vector<std::string>& Files() const { return m_files; }
  // The section names of a file entry, in file order.
  std::vector<std::string> Sections(int File) const;
  // The lines of a section of a file entry; with Months > 0 the same section of that many
  // month files before it is added (never the sums of "Alles"), the lines are sorted without
  // regard to case, and lines with the same key and integer values are summed into one.
  std::vector<TStatLine> Lines(int File, const std::string& Section, int Months) const;

  // Sorts by key (Column 0, byte-wise) or by value (Column 1, numerically; values that are no
  // integers after the integers, by their text).
  static void SortLines(std::vector<TStatLine>& Lines, int Column, bool Ascending);
  // The chart's bars: one per line when the first line's key or value is an integer (value =
  // the line's integer value, 0 for other text); none otherwise.
  static std::vector<TStatBar> Bars(const std::vector<TStatLine>& Lines);
  // Value marks are shown for fewer than 9 lines (10 grid rows with the title row).
  static bool ShowMarks(const std::vector<TStatLine>& Lines);

 private:
  std::string fileName(int File) const;
  std::vector<TStatLine> sectionLines(int File, const std::string& Section) const;

  const std::string m_folder;
  std::vector<std::string> m_files;
};

}  // namespace vel
