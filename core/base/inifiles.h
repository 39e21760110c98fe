// In-memory ini files: the whole file is read at construction, section and key names
// compare without regard to case, order is kept, duplicate sections and keys are kept
// (lookups find the first), and UpdateFile writes everything back (CR LF, atomically).
// Bytes are 8-bit text (in the code page in use) and kept as they are. Not thread-safe: one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vel {

class TMemIniFile {
 public:
  // Largest file read; a bigger one is treated as unreadable.
  static constexpr uint64_t kMaxFileSize = 64ull << 20;

  // An object without file (UpdateFile then does nothing).
  TMemIniFile();
  // Reads fileName. A missing file gives an empty object; an unreadable or oversized one
  // gives an empty object and one log line "TMemIniFile: can't read <file>"; a NUL byte ends
  // the line it stands in, with one damaged-file log line naming the file and what was read.
  explicit TMemIniFile(std::string fileName);
  virtual ~TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = default;
  TMemIniFile& operator=(const TMemIniFile&) = default;

  const std::string& FileName() const { return m_fileName; }
  // Points the object at another file; with reload the content is read from it.
  void Rename(std::string fileName, bool reload);
  // True when the file existed and was read.
  bool Loaded() const { return m_loaded; }

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view def) const;
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t def) const;
  int64_t ReadInt64(std::string_view section, std::string_view ident, int64_t def) const;
  // Any integer but 0 is true; a value that is no integer gives def.
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
  double ReadFloat(std::string_view section, std::string_view ident, double def) const;

  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int64_t value);
  // Written as "1" or "0".
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  void WriteFloat(std::string_view section, std::string_view ident, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
  // Key names of the first section of that name, in order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // All section names in file order, duplicates included.
  std::vector<std::string> ReadSections() const;
  // "key=value" lines of the section, in order.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  // (key, value) pairs of the section, in order.
  std::vector<std::pair<std::string, std::string>> ReadSectionPairs(
      std::string_view section) const;

  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view ident);
  void Clear();

  // The whole object as ini text (CR LF, a blank line after each section), and back.
  std::string GetText() const;
  void SetText(std::string_view text);

  // Writes the object to its file atomically; raises EFileError on failure.
  virtual void UpdateFile();

 private:
  struct Line {
    std::string key;
    std::string value;
    bool hasValue = true;  // false for a line without '=' (kept as it was)
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> index;  // lower-case key -> first line
    void reindex();
  };

  const Section* findSection(std::string_view name) const;
  Section* findSection(std::string_view name);
  const Line* findLine(std::string_view section, std::string_view ident) const;
  Section& addSection(std::string_view name);
  void load();
  // "[name] n keys" per section, for the log.
  std::string contentSummary() const;
  void reindexSections();

  std::string m_fileName;
  bool m_loaded = false;
  std::vector<Section> m_sections;
  std::unordered_map<std::string, size_t> m_sectionIndex;  // lower-case name -> first
};

// An ini object that is never written back: UpdateFile does nothing.
class TMergeIniFile : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;
  void UpdateFile() override {}
};

}  // namespace vel
