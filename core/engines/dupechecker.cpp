#include "core/engines/dupechecker.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"
#include "core/engines/listfiles.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

// Removes a file, a link or an empty folder; one already gone is no error. Raises what
// std::filesystem::remove raises.
void removeEntry(const fs::directory_entry& entry) {
  std::error_code ec;
  const bool folder = fs::is_directory(entry.symlink_status(ec));
  RemovePath(entry.path().string(), folder);
}

}  // namespace

TDupeChecker::TDupeChecker(std::string Folder, int32_t MaxAgeDays)
    : m_Folder(std::move(Folder)), m_MaxAgeDays(MaxAgeDays) {}

TDupeChecker::~TDupeChecker() {
  try {
    if (!m_Folder.empty() && m_opened) writeCurrentLines();
  } catch (const std::exception& e) {
    Log(std::string("TDupeChecker.destroy Exception ") + e.what());
  }
}

std::string TDupeChecker::CurrentFileName() const {
  const TDateTime now = Now();
  if (GranularityDays < 1) return std::to_string(DayNumber(now));
  const auto g = static_cast<int64_t>(GranularityDays);
  const auto period = static_cast<int64_t>(std::trunc(now / static_cast<double>(g)));
  return std::to_string((period + 1) * g);
}

void TDupeChecker::writeCurrentLines() const {
  writeTextLineViews(m_Folder + m_currentFileName, m_currentLines);
}

void TDupeChecker::loadandcleandupes() {
  m_opened = true;
  m_currentLines.clear();
  m_allLines.clear();
  if (!m_Folder.empty()) {
    fs::create_directories(m_Folder);
    m_currentFileName = CurrentFileName();
    std::optional<std::vector<std::string>> current = readTextLines(m_Folder + m_currentFileName);
    loadandkillmidfiles(current);
    // Not met by the scan: current lines only.
    if (current)
      for (const auto& line : *current) m_currentLines.push_back(m_allLines.keep(line));
  }
  if (DebugOn(dbgDuplicates)) {
    Log("TDupeChecker.loadandcleandupes lines=" + std::to_string(m_allLines.size()));
  }
}

// Every day file younger than the age limit is loaded, older ones are deleted. A file that
// does not belong here (no day number as its name, unreadable, not deletable) is logged and
// skipped; the scan goes on with the others. Each line goes in after the equal lines already
// loaded, as a stable sort of the lines in the order they were read places it.
void TDupeChecker::loadandkillmidfiles(std::optional<std::vector<std::string>>& current) {
  const double oldest = std::nearbyint(Now() - m_MaxAgeDays);  // halves to even
  std::error_code ec;
  for (fs::directory_iterator it(m_Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    try {
      int64_t day;
      if (!TryStrToInt64(name, day)) throw std::runtime_error("not a day file: " + name);
      if (static_cast<double>(day) < oldest) {
        removeEntry(*it);
        continue;
      }
      if (it->is_directory()) throw std::runtime_error("not a day file: " + name);
      if (current && name == m_currentFileName) {
        for (const auto& line : *current) m_currentLines.push_back(m_allLines.insert(line));
        current.reset();
        continue;
      }
      const auto lines = readTextLines(it->path().string());
      if (!lines) throw std::runtime_error("can't read " + name);
      for (const auto& line : *lines) m_allLines.insert(line);
    } catch (const std::exception& e) {
      Log(std::string("TDupeChecker.loadandcleandupes.loadandkillmidfiles exception ") + e.what());
    }
  }
  if (ec) {
    Log("TDupeChecker.loadandcleandupes.loadandkillmidfiles exception " + ec.message());
  }
}

// The first line, in sorted order, that begins with key (case-sensitive). The lines that
// begin with key without regard to case follow each other from key's lower bound on; the
// first of them that matches exactly is the one a scan from the start finds.
SortedLines::const_iterator TDupeChecker::findMsgID(const std::string& key) const {
  for (auto it = m_allLines.lower_bound(key); it != m_allLines.end(); ++it) {
    if (!AnsiStartsText(key, *it)) break;
    if ((*it).starts_with(key)) return it;
  }
  return m_allLines.end();
}

bool TDupeChecker::MsgIDInDupeDB(const std::string& msgid, const std::string& ItemKey,
                                 bool AddIfNew) {
  try {
    if (!m_opened) loadandcleandupes();
    if (msgid.empty()) return false;
    const std::string key = msgid + "|";
    const auto found = findMsgID(key);
    bool result;
    if (ItemKey.empty()) {
      result = found != m_allLines.end();
    } else {
      result = found != m_allLines.end() && (*found).find("|" + ItemKey) == std::string::npos;
    }
    if (!result && found == m_allLines.end() && AddIfNew) {
      // After the lines equal to it, as an insertion into the sorted list places it.
      m_currentLines.push_back(m_allLines.insert(key + ItemKey));
    }
    if (DebugOn(dbgDuplicates)) {
      Log("TDupeChecker.MsgIDInDupeDB " + msgid + " dupe=" + (result ? "1" : "0"));
    }
    return result;
  } catch (const std::exception& e) {
    Log(std::string("TDupeChecker.MsgIDInDupeDB Exception ") + e.what());
    return false;
  }
}

}  // namespace vel
