/*
 * Keeps the entries of a white or black list: from a list file, from a merge folder and, with
 * automatic whitelisting, from the addresses of a .wbd data file of promoted addresses, next to a
 * .wbc file of candidate sightings, each line "address|day". m_items stays sorted without regard
 * to case; lookups go through mask indexes that indexOf rebuilds when a change sets a dirty flag.
 * AddAutoWhiteCandidate records a sighting per address and day, and MakeAutoWhites promotes an
 * address once it reaches the count. In each SortedLines a marked line was added here since the
 * last read or write and removed holds read lines taken away here; savedatafiles uses both under a
 * file lock to merge with the files on disk, drops expired lines and writes them back.
 */
#include "core/engines/wblist.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>

#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/loggingTS.h"
#include "core/engines/listfiles.h"
#include "core/engines/wblistlock.h"

namespace vel {

namespace {

// Data-file forms (lists.wbd, lists.wbc): address "|" day number.
constexpr char kDataSeparator = '|';
// Also bounds line length in loadDataFile: kMaxEntryLength + 20 + 1 for the separator.
constexpr size_t kDayDigits = 20;  // characters of the day part that are read

void trace(const std::string& line) {
  if (DebugOn(dbgWhiteBlackProcessor)) Log(line);
}

std::string dataLine(std::string_view address, int32_t day) {
  return std::string(address) + kDataSeparator + std::to_string(day);
}

}  // namespace

TWBList::TWBList(std::string ListFile, std::string NeverListFile, std::string MergeFolder,
                 std::string DataFileBase, bool DoAutoWhite, int32_t AutoWhiteCount,
                 int32_t AutoWhiteDays)
    : m_ListFile(std::move(ListFile)),
      m_NeverListFile(std::move(NeverListFile)),
      m_MergeFolder(std::move(MergeFolder)),
      m_DataFileBase(std::move(DataFileBase)),
      m_DoAutoWhite(DoAutoWhite),
      m_AutoWhiteCount(AutoWhiteCount),
      m_AutoWhiteDays(AutoWhiteDays) {
  trace("TWBList.create in");
  Loaddata();
  trace("TWBList.create out");
}

TWBList::~TWBList() {
  trace("TWBList.destroy in");
  // An exception must not leave a destructor, so a failed save is only logged.
  try {
    savedatafiles();
  } catch (const std::exception& e) {
    Log(std::string("TWBList.savedatafiles Exception ") + e.what());
  }
  trace("TWBList.destroy out");
}

std::string TWBList::NormalizeEntry(std::string_view text) {
  std::string t = Trim(text);
  const size_t open = t.find('[');
  const size_t at = t.find('@');
  const size_t close = t.find(']');
  if (open != std::string::npos && at != std::string::npos && close != std::string::npos &&
      open < at && at < close) {
    t = t.substr(open + 1, close - open - 1);
  }
  return AnsiLowerCase(t);
}

// ---- loading ----

void TWBList::Loaddata() {
  trace("TWBList.Loaddata in");
  try {
    m_items.clear();
    m_neverItems.clear();
    // With automatic whitelisting off the base is empty, so no data file is read here or written
    // by savedatafiles.
    m_effectiveDataFileBase = m_DoAutoWhite ? m_DataFileBase : std::string();
    if (!m_ListFile.empty()) {
      trace("TWBList.Loaddata load abasiclistfile=" + m_ListFile);
      if (std::filesystem::exists(m_ListFile)) {
        loaditemsfromtextfile(m_ListFile, m_items, &m_listFileItems);
      }
    }
    if (!m_NeverListFile.empty()) {
      trace("TWBList.Loaddata load adontaddlistfile=" + m_NeverListFile);
      if (std::filesystem::exists(m_NeverListFile)) {
        loaditemsfromtextfile(m_NeverListFile, m_neverItems, nullptr);
      }
    }
    // itemsContain and insertItem binary search m_items, so it must be sorted before data files
    // and merge entries are added.
    AnsiSortText(m_items);
    for (const auto& i : m_listFileItems) m_listFileSet.insert(i);
    if (!m_effectiveDataFileBase.empty()) loaddatafiles();
    if (!m_MergeFolder.empty()) mergefiles();
  } catch (const std::exception& e) {
    Log(std::string("TWBList.Loaddata Exception II ") + e.what());
  }
  // Set even after an exception, so the first lookup on each list builds its index from what was
  // loaded.
  m_itemsDirty = m_listFileDirty = m_neverDirty = true;
  trace("TWBList.Loaddata out");
}

namespace {

// Lines of a list file that cannot be entries: too long, or holding control characters
// (binary junk; no address has them).
struct JunkCount {
  size_t tooLong = 0;
  size_t control = 0;
  // True when the normalized entry E is usable; counts it otherwise.
  bool usable(const std::string& e) {
    if (e.size() > TWBList::kMaxEntryLength) {
      ++tooLong;
      return false;
    }
    // Bytes below 0x20 and DEL are control characters; bytes from 0x80 up are kept.
    if (std::any_of(e.begin(), e.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
      ++control;
      return false;
    }
    return true;
  }
  // One line for the file when anything was skipped.
  void log(const char* where, const std::string& fileName, size_t kept) const {
    if (!tooLong && !control) return;
    std::string damage;
    if (control) damage = std::to_string(control) + " lines with control characters";
    if (tooLong)
      damage += (damage.empty() ? "" : ", ") + std::to_string(tooLong) + " over-long lines";
    LogDamagedFile(where, fileName, damage, "skipped, " + std::to_string(kept) + " entries kept");
  }
};

}  // namespace

void TWBList::loaditemsfromtextfile(const std::string& fileName, std::vector<std::string>& l1,
                                    std::vector<std::string>* l2) {
  trace("TWBList.loaditemsfromtextfile in");
  std::optional<std::vector<std::string>> lines = readTextLines(fileName);
  if (!lines) {
    Log("TWBList.loaditemsfromtextfile Exception loading file " + fileName);
    return;
  }
  LineSet seen;
  JunkCount junk;
  const size_t before = l1.size();
  for (const auto& raw : *lines) {
    std::string e = NormalizeEntry(raw);
    if (e.empty() || !junk.usable(e)) continue;
    // Repeats within the file are dropped; only the first reaches l1 and l2.
    if (!seen.insert(e).second) continue;
    l1.push_back(e);
    if (l2) l2->push_back(std::move(e));
  }
  junk.log("TWBList.loaditemsfromtextfile", fileName, l1.size() - before);
  trace("TWBList.loaditemsfromtextfile out");
  trace("TWBList.loaditemsfromtextfile l1.count=" + std::to_string(l1.size()));
  trace("TWBList.loaditemsfromtextfile l2.count=" + std::to_string(l2 ? l2->size() : 0));
}

void TWBList::loadDataFile(const std::string& fileName, SortedLines& lines) {
  if (!std::filesystem::exists(fileName)) return;
  std::optional<std::vector<std::string>> text = readTextLines(fileName);
  if (!text) {
    Log("TWBList.loaddatafiles can't read " + fileName);
    return;
  }
  size_t bad = 0;
  for (auto& line : *text) {
    int64_t day;
    if (line.empty()) continue;
    // A line needs a day number after the first '|' and a nonempty address before it; empty lines
    // are skipped without counting as bad.
    if (line.size() > kMaxEntryLength + kDayDigits + 1 || !dayPart(line, day) ||
        addressPart(line).empty()) {
      ++bad;
      continue;
    }
    // A line equal without regard to case to one already held is dropped; new lines go in
    // unmarked, as read from disk.
    if (!lines.contains(line)) lines.insert(line);
  }
  if (bad)
    LogDamagedFile("TWBList.loaddatafiles", fileName, std::to_string(bad) + " malformed lines",
                   "skipped, " + std::to_string(lines.size()) + " lines kept");
}

void TWBList::loaddatafiles() {
  trace("TWBList.loaddatafiles in");
  loadDataFile(m_effectiveDataFileBase + ".wbd", m_fautodie.lines);
  loadDataFile(m_effectiveDataFileBase + ".wbc", m_fautocandidate.lines);
  trace("TWBList.loaddatafiles fautodie.count=" + std::to_string(m_fautodie.lines.size()));
  std::vector<std::string> added;
  // Each promoted address is also an item; insertItem skips those already present.
  for (const auto line : m_fautodie.lines) {
    std::string e = NormalizeEntry(addressPart(line));
    if (!e.empty()) added.push_back(std::move(e));
  }
  for (auto& e : added) insertItem(std::move(e));
  trace("TWBList.loaddatafiles out fautocandidate.count=" +
        std::to_string(m_fautocandidate.lines.size()));
}

void TWBList::mergefiles() {
  namespace fs = std::filesystem;
  trace("TWBList.mergefile scanning " + m_MergeFolder);
  std::error_code ec;
  if (!fs::is_directory(m_MergeFolder, ec)) return;
  trace("TWBList.mergefile scanning in");
  std::vector<std::string> added;
  LineSet addedSet;
  // Iteration stops quietly at the first directory error.
  for (fs::directory_iterator it(m_MergeFolder, ec), end; !ec && it != end; it.increment(ec)) {
    try {
      if (it->is_directory()) continue;
      std::optional<std::vector<std::string>> lines = readTextLines(it->path().string());
      // The catch below logs it; entries already taken from earlier files stay in added.
      if (!lines) throw EFileError("can't read " + it->path().string());
      JunkCount junk;
      size_t kept = 0;
      for (const auto& raw : *lines) {
        std::string e = NormalizeEntry(raw);
        if (e.empty() || !junk.usable(e)) continue;
        ++kept;
        // kept counts usable lines even when they are already items or came from an earlier file.
        if (itemsContain(e) || !addedSet.insert(e).second) continue;
        trace("TWBList.mergefile additem item=" + e);
        added.push_back(std::move(e));
      }
      junk.log("TWBList.mergefile", it->path().string(), kept);
      Log("whitelist/blacklist: merge file " + m_MergeFolder + it->path().filename().string());
    } catch (const std::exception& e) {
      Log(std::string("TWBList.mergefile Exception ") + e.what());
    }
  }
  m_items.insert(m_items.end(), added.begin(), added.end());
  AnsiSortText(m_items);
}

// ---- lookups ----

const std::vector<std::string>& TWBList::listOf(Which list) const {
  switch (list) {
    case Which::Items:
      return m_items;
    case Which::ListFileItems:
      return m_listFileItems;
    case Which::NeverItems:
      break;
  }
  // Any value other than the two cases above gives the never list.
  return m_neverItems;
}

WBMaskIndex& TWBList::indexOf(Which list) {
  bool* dirty = &m_neverDirty;
  WBMaskIndex* index = &m_neverIndex;
  if (list == Which::Items) {
    dirty = &m_itemsDirty;
    index = &m_itemsIndex;
  } else if (list == Which::ListFileItems) {
    dirty = &m_listFileDirty;
    index = &m_listFileIndex;
  }
  // The index is built from listOf(list), so a firstMatch position indexes that same vector; a
  // change to a list must set its dirty flag for the positions to stay right.
  if (*dirty) {
    index->build(listOf(list));
    *dirty = false;
  }
  return *index;
}

bool TWBList::islistedinlist(const std::string& aentry, Which list) {
  const std::string e = NormalizeEntry(aentry);
  trace("TWBList.islistedinlist: call aentry=" + e);
  const long pos = indexOf(list).firstMatch(e);
  // No match leaves m_LastMatch unchanged.
  if (pos < 0) return false;
  m_LastMatch = listOf(list)[static_cast<size_t>(pos)];
  return true;
}

TWBCheckResult TWBList::IsListed(const std::string& entry) {
  if (!islistedinlist(entry, Which::Items)) return TWBnotlisted;
  // The found item stays LastMatch unless the list file itself lists the entry.
  std::string found = m_LastMatch;
  if (islistedinlist(entry, Which::ListFileItems)) return TWBlisted;
  m_LastMatch = std::move(found);
  // In items but not matched by the list file, so it came from a data file or the merge folder.
  return TWBautolisted;
}

// ---- changes ----

bool TWBList::itemsContain(std::string_view text) const {
  // Exact comparison without case, not the masks the indexes apply.
  return std::binary_search(m_items.begin(), m_items.end(), text, AnsiLessText{});
}

void TWBList::insertItem(std::string text) {
  auto it = std::lower_bound(m_items.begin(), m_items.end(), text, AnsiLessText{});
  if (it != m_items.end() && AnsiSameText(*it, text)) return;
  m_items.insert(it, std::move(text));
  m_itemsDirty = true;
}

void TWBList::eraseItem(std::string_view text) {
  auto [first, last] = std::equal_range(m_items.begin(), m_items.end(), text, AnsiLessText{});
  if (first == last) return;
  m_items.erase(first, last);
  m_itemsDirty = true;
}

void TWBList::AddItem(const std::string& entry) {
  std::string e = NormalizeEntry(entry);
  if (e.empty() || e.size() > kMaxEntryLength) return;
  // IsListed applies the masks, so an entry already matched by one is not added; it also
  // overwrites m_LastMatch.
  if (IsListed(e) == TWBnotlisted) insertItem(std::move(e));
}

void TWBList::RemoveItem(const std::string& entry) {
  // Lower-cased only, not trimmed or reduced to a bracketed part; every item equal to it after
  // lower-casing goes.
  const std::string e = AnsiLowerCase(entry);
  const size_t before = m_items.size();
  std::erase_if(m_items, [&e](const std::string& i) { return AnsiLowerCase(i) == e; });
  if (m_items.size() != before) m_itemsDirty = true;
  for (DataLines* data : {&m_fautodie, &m_fautocandidate}) {
    data->lines.erase_if([&](std::string_view l, bool marked) {
      if (!AnsiSameText(addressPart(l), e)) return false;
      // A read line is remembered so mergeFromDisk does not bring it back from the file; a line
      // added since the last write just goes.
      if (!marked) data->removed.emplace(l);
      return true;
    });
  }
}

void TWBList::AddAutoWhiteCandidate(const std::string& address) {
  trace("TWBList.AddAutoWhiteCandidate in");
  try {
    const std::string a = AnsiLowerCase(address);
    trace("AddAutoWhiteCandidate: addr=" + a);
    // Items are checked exactly, the never list through its masks.
    if (!a.empty() && a.size() <= kMaxEntryLength && !itemsContain(a) &&
        !islistedinlist(a, Which::NeverItems)) {
      // addLine skips a line already present, so sightings of one address on one day count once.
      const std::string line = dataLine(a, DayNumber(Now()));
      addLine(m_fautocandidate, line);
      MakeAutoWhites(line);
    }
  } catch (const std::exception& e) {
    Log(std::string("TWBList.AddAutoWhiteCandidate Exception ") + e.what());
  }
  trace("TWBList.AddAutoWhiteCandidate out");
}

// The first pass looks at every address, alphabetically. It leaves each below the count, and
// only a sighting adds a line (removals only take lines away), so every later pass needs to
// look at the sighting's address alone.
void TWBList::MakeAutoWhites(const std::string& line) {
  trace("TWBList.MakeAutoWhites in");
  // With automatic whitelisting off a sighting never makes a listed address.
  if (!m_DoAutoWhite) {
    trace("TWBList.MakeAutoWhites out");
    return;
  }
  const int32_t today = DayNumber(Now());
  // After the full pass every address is below the count, so only this sighting's address can
  // reach it.
  if (m_candidatesBelowCount) {
    // The lines of one address: those that begin with it and "|", adjacent in sorted order.
    const std::string address(addressPart(line));
    const std::string prefix = address + kDataSeparator;
    const SortedLines& lines = m_fautocandidate.lines;
    // The lines of one address all begin with "address|" and so sit together from
    // lower_bound(prefix); with a count of 3, "a@b|100", "a@b|101" and "a@b|102" promote a@b and
    // are erased.
    auto last = lines.lower_bound(prefix);
    const auto first = last;
    int64_t count = 0;
    for (; last != lines.end() && AnsiStartsText(prefix, *last); ++last) ++count;
    if (count >= m_AutoWhiteCount) {
      eraseLines(m_fautocandidate, first, last);
      promote(address, static_cast<size_t>(count), today);
    }
  } else {
    // Views of the kept text, which stays until the lines are cleared.
    std::map<std::string, std::vector<std::string_view>, AnsiLessText> groups;
    // Grouping without regard to case makes case variants of one address count together.
    for (const auto l : m_fautocandidate.lines) groups[std::string(addressPart(l))].push_back(l);
    for (const auto& [address, lines] : groups) {
      if (static_cast<int64_t>(lines.size()) < m_AutoWhiteCount) continue;
      for (const auto l : lines) {
        const SortedLines& all = m_fautocandidate.lines;
        // Erases the line and any line equal to it without regard to case; the views stay readable
        // because erasing keeps the text.
        eraseLines(m_fautocandidate, all.lower_bound(l), all.upper_bound(l));
      }
      promote(address, lines.size(), today);
    }
    // Set even when nothing was promoted, since every address left is now below the count.
    m_candidatesBelowCount = true;
  }
  trace("TWBList.MakeAutoWhites out");
}

void TWBList::promote(const std::string& address, size_t count, int32_t today) {
  // The promoted line carries today's day, from which savedatafiles measures expiry.
  addLine(m_fautodie, dataLine(address, today));
  std::string e = NormalizeEntry(address);
  if (!e.empty()) insertItem(std::move(e));
  trace("TWBList.MakeAutoWhites c=" + std::to_string(count) + " s=" + address);
}

// ---- saving ----

std::string_view TWBList::addressPart(std::string_view line) {
  // Without a separator the whole line is the address.
  return line.substr(0, line.find(kDataSeparator));
}

bool TWBList::dayPart(std::string_view line, int64_t& day) {
  const size_t bar = line.find(kDataSeparator);
  if (bar == std::string_view::npos) return false;
  // "a@b|45000" gives 45000; a day that does not parse leaves the line undated.
  return TryStrToInt64(line.substr(bar + 1, kDayDigits), day);
}

bool TWBList::addLine(DataLines& data, std::string_view line) {
  // Nothing changes when the line is already present without regard to case.
  if (data.lines.contains(line)) return false;
  // A read line taken away and added again is as read.
  const auto removed = data.removed.find(line);
  const bool read = removed != data.removed.end();
  if (read) data.removed.erase(removed);
  // Marked means added here since the last read or write.
  data.lines.insert(line, !read);
  return true;
}

void TWBList::eraseLines(DataLines& data, SortedLines::const_iterator first,
                         SortedLines::const_iterator last) {
  // Marks are read before erase invalidates the iterators; only read lines are recorded.
  for (auto it = first; it != last; ++it)
    if (!it.marked()) data.removed.emplace(*it);
  data.lines.erase(first, last);
}

// The lines read last are those kept unmarked and those in removed.
void TWBList::mergeFromDisk(const std::string& fileName, DataLines& data) {
  // E.g. with x and y read, y taken away and z added here, a file now holding x, w and y gives x,
  // w and z, z still marked and w unmarked.
  SortedLines now;
  loadDataFile(fileName, now);
  // Removed by another writer.
  data.lines.erase_if(
      [&now](std::string_view l, bool marked) { return !marked && !now.contains(l); });
  // Added by another writer: neither read last nor taken away here.
  for (const auto l : now) {
    // Lines taken from the file go in unmarked, as read.
    if (!data.lines.contains(l) && !data.removed.count(l)) data.lines.insert(l);
  }
}

void TWBList::writeDataFile(const std::string& fileName, DataLines& data) {
  writeSortedLines(fileName, data.lines);
  // The file now equals the lines, so every line counts as read and nothing is pending removal.
  data.lines.clearMarks();
  data.removed.clear();
}

std::set<std::string, AnsiLessText> TWBList::fautocandidate() const {
  return {m_fautocandidate.lines.begin(), m_fautocandidate.lines.end()};
}

std::set<std::string, AnsiLessText> TWBList::fautodie() const {
  return {m_fautodie.lines.begin(), m_fautodie.lines.end()};
}

void TWBList::savedatafiles() {
  if (m_effectiveDataFileBase.empty()) return;
  trace("TWBList.savedatafiles in");
  // The files are read again and written back: no other writer in between.
  const TWBListFilesLock lock(m_effectiveDataFileBase);
  trace("TWBList.savedatafiles fautodie.count=" + std::to_string(m_fautodie.lines.size()) +
        " fautocandidate.count=" + std::to_string(m_fautocandidate.lines.size()));
  mergeFromDisk(m_effectiveDataFileBase + ".wbd", m_fautodie);
  mergeFromDisk(m_effectiveDataFileBase + ".wbc", m_fautocandidate);
  // E.g. today 45000 with 30 days gives 44970: a line of day 44969 expires, one of day 44970
  // stays.
  const int64_t limit = static_cast<int64_t>(DayNumber(Now())) - m_AutoWhiteDays;
  std::vector<std::string> expired;
  m_fautodie.lines.erase_if([&](std::string_view l, bool) {
    const std::string_view address = addressPart(l);
    int64_t day = 0;
    const bool dated = dayPart(l, day);
    // Addresses in the list file never expire here; an undated line expires unless listed.
    if (m_listFileSet.count(address) || (dated && day >= limit)) return false;
    expired.push_back(NormalizeEntry(address));
    return true;
  });
  // Items are erased after erase_if, outside its predicate.
  for (const auto& e : expired) eraseItem(e);
  m_fautocandidate.lines.erase_if([limit](std::string_view l, bool) {
    int64_t day = 0;
    // Candidates expire by day alone; undated ones always go.
    return !dayPart(l, day) || day < limit;
  });
  trace(
      "TWBList.savedatafiles after kill fautodie.count=" + std::to_string(m_fautodie.lines.size()) +
      " fautocandidate.count=" + std::to_string(m_fautocandidate.lines.size()));
  writeDataFile(m_effectiveDataFileBase + ".wbd", m_fautodie);
  writeDataFile(m_effectiveDataFileBase + ".wbc", m_fautocandidate);
  trace("TWBList.savedatafiles out");
}

}  // namespace vel
