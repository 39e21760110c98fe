#pragma once
// Language detection by character n-gram profiles (languages.def).
// A collection is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vel {

// The n-grams of one language, kept in case-insensitive alphabetical order without
// duplicates; a gram's position in the profile is its index in that order.
class TLanguageItem {
 public:
  TLanguageItem(std::string name, int fileIndex);

  void AddGram(const std::string& gram);
  void Finish();  // sorts and drops case-insensitive duplicates
  // Position of a lower-cased gram, or -1 when the language lacks it.
  int PositionOf(const std::string& lowered) const;
  int PositionOfKey(uint64_t key) const;  // key of a gram of up to 5 bytes (see BuildProfile)
  int GramCount() const { return static_cast<int>(m_grams.size()); }
  int FileIndex() const { return m_fileIndex; }
  const std::vector<std::pair<uint64_t, int>>& Keys() const { return m_keys; }

  int32_t Distance = 0;
  bool Enabled = false;
  std::string Name;

 private:
  std::vector<std::string> m_grams;                // lower-cased, sorted
  std::vector<std::pair<uint64_t, int>> m_keys;  // grams of up to 5 bytes: key, position
  int m_fileIndex;
};

class TLanguageCollection {
 public:
  // Reads the profiles when the file exists; a malformed or short file raises.
  explicit TLanguageCollection(const std::string& fileName);
  virtual ~TLanguageCollection();
  TLanguageCollection(const TLanguageCollection&) = delete;
  TLanguageCollection& operator=(const TLanguageCollection&) = delete;

  void Detect(const std::string& text, std::string& name);
  int Count() const { return static_cast<int>(m_languages.size()); }
  std::string GetName(int index) const { return m_languages.at(index)->Name; }
  int32_t GetDistance(int index) const { return m_languages.at(index)->Distance; }

  int32_t BestDistance = 0;
  bool Explain = false;
  std::vector<std::string> Explanation;

  // One entry of a text profile: the gram (first form seen) and its count.
  struct ProfileEntry {
    std::string gram;
    std::string lowered;
    int count = 0;
    uint64_t key = 0;  // the lower-cased gram packed for look-ups
  };
  // The text profile: at most 400 entries, most frequent first (ties: first seen first).
  static std::vector<ProfileEntry> BuildProfile(const std::string& text);

 private:
  void load(const std::string& fileName);
  void buildGramTable();

  std::vector<std::unique_ptr<TLanguageItem>> m_languages;
  // Every gram of up to 5 bytes of any language: its row of positions, one per language in
  // file order (-1 where the language lacks it).
  std::unordered_map<uint64_t, size_t> m_gramTable;
  std::vector<int> m_positions;
};

}  // namespace vel
