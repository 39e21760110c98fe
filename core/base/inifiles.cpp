/*
 * Holds an ini file in memory as ordered sections of ordered lines. load reads the whole file and
 * passes the text to SetText, which parses it line by line. GetText turns the object back into CR
 * LF text, and UpdateFile writes that text atomically. Each section, and the object itself, keeps
 * a map from the lower-cased name to the position of its first occurrence, so lookups ignore case
 * and find the first of any duplicates. These maps store vector positions, so every erase must
 * rebuild them.
 */
#include "core/base/inifiles.h"

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/loggingTS.h"

#include <sys/stat.h>

#include <algorithm>

namespace vel {

namespace {
// Every index key passes through here, so "Main", "MAIN" and "main" all land on one entry.
std::string key(std::string_view s) { return AnsiLowerCase(s); }
}  // namespace

// try_emplace keeps the first position of each key, so a later duplicate takes over after an
// erase. For k=1, k=2 with the first removed, k sits at position 0 and reads 2.
void TMemIniFile::Section::reindex() {
  index.clear();
  for (size_t i = 0; i < lines.size(); ++i) index.try_emplace(key(lines[i].key), i);
}

TMemIniFile::TMemIniFile() = default;

TMemIniFile::TMemIniFile(std::string fileName) : m_fileName(std::move(fileName)) { load(); }

// Without reload the current content stays, and the next UpdateFile writes it under the new name.
void TMemIniFile::Rename(std::string fileName, bool reload) {
  m_fileName = std::move(fileName);
  if (reload) load();
}

void TMemIniFile::load() {
  // Clearing first means every early return leaves an empty object that reports itself as not
  // loaded.
  Clear();
  m_loaded = false;
  if (m_fileName.empty()) return;
  struct stat st {};
  // Only a missing file is silent. Any other stat failure goes on to the read and to its log line
  // if that read fails.
  if (::stat(m_fileName.c_str(), &st) != 0 && errno == ENOENT) return;
  auto data = ReadWholeFile(m_fileName, kMaxFileSize);
  if (!data) {
    Log("TMemIniFile: can't read " + m_fileName);
    return;
  }
  // A NUL byte (a damaged file) ends the line it stands in; the rest is read.
  const bool nulBytes = data->find('\0') != std::string::npos;
  // Each NUL becomes a line end before parsing, so "[a]\0k=1" reads as the header [a] followed by
  // the key k.
  if (nulBytes) std::replace(data->begin(), data->end(), '\0', '\n');
  SetText(*data);
  m_loaded = true;
  // Said once: the same file is read again at every use.
  if (nulBytes)
    LogDamagedFileOnce("TMemIniFile", m_fileName, "NUL bytes",
                       "taken as line ends, read " + contentSummary());
}

// Counts only lines that have '='. For example, [usermain] with enabled, checkdelay and a bare
// junk line gives "[usermain] 2 keys".
std::string TMemIniFile::contentSummary() const {
  if (m_sections.empty()) return "no section";
  std::string out;
  for (const Section& sec : m_sections) {
    const auto keys = std::count_if(sec.lines.begin(), sec.lines.end(),
                                    [](const Line& l) { return l.hasValue; });
    if (!out.empty()) out += ", ";
    out += "[" + sec.name + "] " + std::to_string(keys) + " keys";
  }
  return out;
}

void TMemIniFile::SetText(std::string_view text) {
  Clear();
  Section* current = nullptr;
  // current points into m_sections and is reassigned by every addSection before it is used again,
  // so a reallocation of the vector never leaves it in use.
  for (const std::string& raw : SplitLines(text)) {
    std::string s = Trim(raw);
    if (s.empty() || s[0] == ';') continue;
    // A header needs brackets at both ends after trimming, and the name inside is trimmed too. So
    // "[ other ]" names other, while "[a" is treated as a key line.
    if (s.front() == '[' && s.back() == ']') {
      current = &addSection(Trim(std::string_view(s).substr(1, s.size() - 2)));
      continue;
    }
    if (!current) continue;  // lines before the first section are dropped
    // Only the first '=' splits the line, so a value may itself contain '='. A line without '='
    // keeps its whole text as the key and is marked as having no value.
    size_t eq = s.find('=');
    Line line;
    if (eq == std::string::npos) {
      line.key = s;
      line.hasValue = false;
    } else {
      line.key = Trim(std::string_view(s).substr(0, eq));
      line.value = Trim(std::string_view(s).substr(eq + 1));
    }
    // The index entry is added before push_back, so lines.size() is the new line's position. A key
    // that already exists keeps its first position.
    current->index.try_emplace(key(line.key), current->lines.size());
    current->lines.push_back(std::move(line));
  }
}

// Comments, blank lines and lines before the first section were dropped during parsing, so they do
// not reappear here.
std::string TMemIniFile::GetText() const {
  std::string out;
  for (const auto& sec : m_sections) {
    out += '[';
    out += sec.name;
    out += "]\r\n";
    for (const auto& l : sec.lines) {
      out += l.key;
      if (l.hasValue) {
        out += '=';
        out += l.value;
      }
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

void TMemIniFile::UpdateFile() {
  // An object without a file name is never written.
  if (m_fileName.empty()) return;
  WriteFileAtomic(m_fileName, GetText());
}

void TMemIniFile::Clear() {
  m_sections.clear();
  m_sectionIndex.clear();
}

TMemIniFile::Section& TMemIniFile::addSection(std::string_view name) {
  // As in SetText, the position is taken before push_back. A repeated name gets a new section, but
  // lookups keep reaching the first one.
  m_sectionIndex.try_emplace(key(name), m_sections.size());
  m_sections.push_back(Section{std::string(name), {}, {}});
  return m_sections.back();
}

void TMemIniFile::reindexSections() {
  m_sectionIndex.clear();
  for (size_t i = 0; i < m_sections.size(); ++i)
    m_sectionIndex.try_emplace(key(m_sections[i].name), i);
}

const TMemIniFile::Section* TMemIniFile::findSection(std::string_view name) const {
  auto it = m_sectionIndex.find(key(name));
  // The returned pointer points into m_sections and stays valid only until that vector changes.
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

TMemIniFile::Section* TMemIniFile::findSection(std::string_view name) {
  auto it = m_sectionIndex.find(key(name));
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const TMemIniFile::Line* TMemIniFile::findLine(std::string_view section,
                                               std::string_view ident) const {
  const Section* sec = findSection(section);
  if (!sec) return nullptr;
  auto it = sec->index.find(key(ident));
  return it == sec->index.end() ? nullptr : &sec->lines[it->second];
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view ident,
                                    std::string_view def) const {
  const Line* l = findLine(section, ident);
  // A key line without '=' counts as absent here and gives def.
  return (l && l->hasValue) ? l->value : std::string(def);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view ident,
                                 int32_t def) const {
  const Line* l = findLine(section, ident);
  return (l && l->hasValue) ? StrToIntDef(l->value, def) : def;
}

int64_t TMemIniFile::ReadInt64(std::string_view section, std::string_view ident,
                               int64_t def) const {
  const Line* l = findLine(section, ident);
  return (l && l->hasValue) ? StrToInt64Def(l->value, def) : def;
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  // The default is passed on as 1 or 0, so a value that is not an integer, such as "true", returns
  // def.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(std::string_view section, std::string_view ident,
                              double def) const {
  const Line* l = findLine(section, ident);
  return (l && l->hasValue) ? StrToFloatDef(l->value, def) : def;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident,
                              std::string_view value) {
  // A missing section is appended at the end. The first matching key is overwritten in place and
  // takes the spelling of ident, so "K" replaces "k" and keeps its position. Otherwise the key is
  // appended.
  Section* sec = findSection(section);
  if (!sec) sec = &addSection(section);
  auto it = sec->index.find(key(ident));
  if (it != sec->index.end()) {
    Line& l = sec->lines[it->second];
    l.key = std::string(ident);
    l.value = std::string(value);
    l.hasValue = true;
    return;
  }
  sec->index.emplace(key(ident), sec->lines.size());
  sec->lines.push_back(Line{std::string(ident), std::string(value), true});
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view ident,
                               int64_t value) {
  WriteString(section, ident, IntToStr(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TMemIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return findSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  // Unlike ReadString, this is true for a key without '=' as well.
  return findLine(section, ident) != nullptr;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* sec = findSection(section))
    for (const auto& l : sec->lines) keys.push_back(l.key);
  return keys;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(m_sections.size());
  for (const auto& s : m_sections) names.push_back(s.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> lines;
  if (const Section* sec = findSection(section))
    for (const auto& l : sec->lines) lines.push_back(l.hasValue ? l.key + "=" + l.value : l.key);
  return lines;
}

std::vector<std::pair<std::string, std::string>> TMemIniFile::ReadSectionPairs(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (const Section* sec = findSection(section))
    for (const auto& l : sec->lines) pairs.emplace_back(l.key, l.value);
  return pairs;
}

void TMemIniFile::EraseSection(std::string_view section) {
  // Only the first section of that name is removed. The positions after it shift, so the whole
  // section index is rebuilt and a later duplicate becomes reachable.
  auto it = m_sectionIndex.find(key(section));
  if (it == m_sectionIndex.end()) return;
  m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(it->second));
  reindexSections();
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Section* sec = findSection(section);
  if (!sec) return;
  auto it = sec->index.find(key(ident));
  if (it == sec->index.end()) return;
  // Erasing shifts the positions of the following lines, so the section's key index is rebuilt.
  sec->lines.erase(sec->lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  sec->reindex();
}

}  // namespace vel
