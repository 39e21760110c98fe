// TWBList: one white list or black list as the worker consults it. It holds the entries of
// the user's list file, of every file in the merge folder and, for the white list, the
// automatic entries learned from sightings of addresses (lists.wbd) with their candidates
// (lists.wbc). Created, used and freed on one thread; no lock. The list-file procedures may
// edit the data files while an object holds them: saving takes over those edits first.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ansitext.h"
#include "core/engines/sortedlines.h"
#include "core/engines/wbmaskindex.h"

namespace vel {

enum TWBCheckResult : uint8_t {
  TWBnotlisted = 0,   // not listed
  TWBlisted = 1,      // listed through the list file
  TWBautolisted = 2,  // listed only through an automatic entry or a merge file
};

class TWBList {
 public:
  // Longest entry kept from a file or accepted as a sighting (a loading bound).
  static constexpr size_t kMaxEntryLength = 1024;

  // The lists the wildcard lookup can walk.
  enum class Which { Items, ListFileItems, NeverItems };

  // Stores the arguments and loads everything. Paths may be empty; MergeFolder ends in '/'.
  TWBList(std::string ListFile, std::string NeverListFile, std::string MergeFolder,
          std::string DataFileBase, bool DoAutoWhite, int32_t AutoWhiteCount,
          int32_t AutoWhiteDays);
  // Saves the data files (when automatic whitelisting is on).
  ~TWBList();
  TWBList(const TWBList&) = delete;
  TWBList& operator=(const TWBList&) = delete;

  // An entry as read from a file: trimmed, the address of "Name [address]", lower case.
  static std::string NormalizeEntry(std::string_view text);

  TWBCheckResult IsListed(const std::string& entry);
  // The entry that matched in the last successful lookup (kept by a failed one).
  const std::string& LastMatch() const { return m_LastMatch; }

  void AddItem(const std::string& entry);
  // Deletes every item equal to the lower-cased entry, and ends its automatic entry and
  // candidate lines, so the address does not come back when the data files are saved.
  void RemoveItem(const std::string& entry);
  // Records one sighting of an address; promotes it when seen on enough days.
  void AddAutoWhiteCandidate(const std::string& address);
  bool islistedinlist(const std::string& aentry, Which list);
  // Saves the data files now (the destructor does it too): the in-memory state, with what
  // others wrote to the files since, less the expired lines. Raises EFileError when a write
  // fails. Nothing happens when automatic whitelisting is off.
  void savedatafiles();

  // State, for the settings and for tests.
  const std::vector<std::string>& Items() const { return m_items; }
  const std::vector<std::string>& ListFileItems() const { return m_listFileItems; }
  std::set<std::string, AnsiLessText> fautocandidate() const;
  std::set<std::string, AnsiLessText> fautodie() const;
  int32_t AutoWhiteCount() const { return m_AutoWhiteCount; }
  int32_t AutoWhiteDays() const { return m_AutoWhiteDays; }

 private:
  using LineSet = std::set<std::string, AnsiLessText>;
  // A data file's lines (unique without regard to case), and what this object changed in
  // them since the file was last read or written: the lines it added are marked, the read
  // lines it took away are in removed.
  struct DataLines {
    SortedLines lines;
    LineSet removed;
  };

  void Loaddata();
  // Reads a list file into l1 (and l2 when given); a file that cannot be read is logged.
  void loaditemsfromtextfile(const std::string& fileName, std::vector<std::string>& l1,
                             std::vector<std::string>* l2);
  void loaddatafiles();
  void loadDataFile(const std::string& fileName, SortedLines& lines);
  void mergefiles();
  // Takes over the changes others made to a data file since it was loaded.
  void mergeFromDisk(const std::string& fileName, DataLines& data);
  // Writes the lines and takes them as read.
  static void writeDataFile(const std::string& fileName, DataLines& data);
  // Adds a line unless an equal one is there; false when one was.
  static bool addLine(DataLines& data, std::string_view line);
  // Takes lines away, keeping those that were read in removed.
  static void eraseLines(DataLines& data, SortedLines::const_iterator first,
                         SortedLines::const_iterator last);
  // Promotes the candidates seen on AutoWhiteCount days. line: the sighting just recorded.
  void MakeAutoWhites(const std::string& line);
  // Makes an address whose count candidate lines were taken away an automatic entry.
  void promote(const std::string& address, size_t count, int32_t today);

  bool itemsContain(std::string_view text) const;
  // Adds to the sorted Items unless an equal (case-insensitive) item is there.
  void insertItem(std::string text);
  void eraseItem(std::string_view text);
  static std::string_view addressPart(std::string_view line);
  static bool dayPart(std::string_view line, int64_t& day);
  const std::vector<std::string>& listOf(Which list) const;
  WBMaskIndex& indexOf(Which list);

  const std::string m_ListFile;
  const std::string m_NeverListFile;
  const std::string m_MergeFolder;
  const std::string m_DataFileBase;
  const bool m_DoAutoWhite;
  const int32_t m_AutoWhiteCount;
  const int32_t m_AutoWhiteDays;
  std::string m_effectiveDataFileBase;  // empty: data files neither read nor written

  std::vector<std::string> m_items;          // sorted, case-insensitive, unique
  std::vector<std::string> m_listFileItems;  // file order, unique
  LineSet m_listFileSet;                     // the list-file items for exact membership
  std::vector<std::string> m_neverItems;     // file order
  DataLines m_fautocandidate;
  // Every candidate address was seen on fewer than AutoWhiteCount days at the end of the last
  // promotion pass (none has run yet: the loaded lines were never looked at).
  bool m_candidatesBelowCount = false;
  DataLines m_fautodie;
  std::string m_LastMatch;

  // Indexes over the three lists, rebuilt on the next lookup after a change.
  WBMaskIndex m_itemsIndex;
  WBMaskIndex m_listFileIndex;
  WBMaskIndex m_neverIndex;
  bool m_itemsDirty = true;
  bool m_listFileDirty = true;
  bool m_neverDirty = true;
};

}  // namespace vel
