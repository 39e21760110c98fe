// TDupeChecker: the message-ids of checked messages, kept in a folder of day files (one per
// period of GranularityDays, named by a day number), so that a second copy of a message is
// recognised. Opened by the first query; the current period's file is written back when the
// object is freed. Used on one thread; no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engines/sortedlines.h"

namespace vel {

class TDupeChecker {
 public:
  // Folder ends in '/' (may be empty: nothing is read or written).
  TDupeChecker(std::string Folder, int32_t MaxAgeDays);
  ~TDupeChecker();
  TDupeChecker(const TDupeChecker&) = delete;
  TDupeChecker& operator=(const TDupeChecker&) = delete;

  // True when the message-id is known for another item (or, with an empty ItemKey, known at
  // all). Adds message-id "|" ItemKey when new and AddIfNew is set. Failures give false.
  bool MsgIDInDupeDB(const std::string& msgid, const std::string& ItemKey, bool AddIfNew);

  // Period length in days; 0 or less: one file per day. Set before the first query.
  int32_t GranularityDays = 0;

  // The file name of the current period (a day number), for the current time.
  std::string CurrentFileName() const;

 private:
  void loadandcleandupes();
  // current: the current period's lines read before the scan, taken instead of reading its
  // file again.
  void loadandkillmidfiles(std::optional<std::vector<std::string>>& current);
  SortedLines::const_iterator findMsgID(const std::string& key) const;
  void writeCurrentLines() const;

  const std::string m_Folder;
  const int32_t m_MaxAgeDays;
  bool m_opened = false;
  std::string m_currentFileName;
  // The current period's file: the lines it had when opened, then those added in this run;
  // the text is held once, in the all lines.
  std::vector<std::string_view> m_currentLines;
  // Sorted without regard to case; equal lines keep the order they came in.
  SortedLines m_allLines;
};

}  // namespace vel
