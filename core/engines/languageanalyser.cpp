/*
 * Detects a text's language by comparing its n-gram frequency ranking with stored language
 * profiles. The constructor loads languages.def into TLanguageItem objects, and each item sorts
 * and de-duplicates its lower-cased grams so that a gram's index is its position. buildGramTable
 * then gathers every gram of up to 5 bytes into one table row holding a position per language.
 * BuildProfile ranks the padded grams of a text by count. Detect adds, per language, the gap
 * between each gram's rank and its position, sorts the languages by that sum, and names the best
 * one only when it clearly leads.
 */
#include "core/engines/languageanalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "core/base/ansitext.h"
#include "core/base/bufstream.h"

namespace vel {

namespace {

constexpr size_t kProfileSize = 400;
constexpr size_t kMaxGram = 5;
constexpr size_t kMaxPadded = 20;  // padded words of this length or more are skipped
// Detect gives no name for texts under 100 bytes or when fewer than 9 languages are loaded.
constexpr int kMinTextLength = 100;
constexpr int kMinLanguages = 9;
constexpr int kSpreadTerms = 9;
// Bounds against damaged files: no real profile comes near them.
constexpr int32_t kMaxNameLength = 4096;
constexpr int32_t kMaxGramLength = 4096;

// Control bytes, the listed punctuation and digits split words; the space is tested by the caller,
// and bytes from 128 up always belong to words.
bool isSeparator(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '!': case ',': case '.': case ':': case ';': case '<': case '>': case '?': case '_':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

// Separators become blanks, each pair of blanks one blank (one pass, no overlap); then every
// blank ends a word. A trailing blank ends the last word and starts none (as a text split
// into lines). Calls f(begin, length) for each word of the result.
template <typename F>
void forEachWord(const std::string& text, F&& f) {
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const bool blank = isSeparator(static_cast<unsigned char>(text[i])) || text[i] == ' ';
    if (!blank) {
      t.push_back(text[i]);
      continue;
    }
    t.push_back(' ');
    if (i + 1 < text.size() &&
        (isSeparator(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == ' '))
      ++i;
  }
  size_t start = 0;
  while (start < t.size()) {
    size_t blank = t.find(' ', start);
    if (blank == std::string::npos) blank = t.size();
    f(t.data() + start, blank - start);
    start = blank + 1;
  }
}

// A gram of up to 5 bytes as one number that sorts as the text does: the bytes from the
// top, the length in the lowest byte.
uint64_t gramKey(const char* s, size_t n) {
  // Example: "ab" gives the bytes 0x61, 0x62, 0, 0, 0 and then length 2, so it sorts after "a"
  // (0x61, 0, 0, 0, 0, 1), as in text order. Bytes past the fifth are dropped, and every caller
  // passes at most 5.
  uint64_t key = 0;
  for (size_t i = 0; i < 5; ++i)
    key = key << 8 | (i < n ? static_cast<unsigned char>(s[i]) : 0u);
  return key << 8 | n;
}

// Open-addressing map from gram key to entry number (keys are never 0: the length byte is
// at least 1).
class GramIndex {
 public:
  GramIndex() : m_keys(kInitial, 0), m_values(kInitial, 0) {}
  // The entry number of key; a new key gets fresh.
  uint32_t& slot(uint64_t key, uint32_t fresh) {
    // Growing before the table passes half full means find always meets an empty slot, so its
    // probe loop ends.
    if ((m_used + 1) * 2 > m_keys.size()) grow();
    size_t i = find(key);
    // A zero key marks an empty slot; for a new key the caller gets fresh back and can tell from
    // it that the entry is new.
    if (m_keys[i] == 0) {
      m_keys[i] = key;
      m_values[i] = fresh;
      ++m_used;
    }
    return m_values[i];
  }

 private:
  static constexpr size_t kInitial = 4096;  // 2^12
  size_t find(uint64_t key) const {
    const size_t mask = m_keys.size() - 1;
    // Linear probing starts from the hashed slot; sizes are powers of two, so masking wraps the
    // index.
    size_t i = (key * 0x9E3779B97F4A7C15ull) >> m_shift;
    while (m_keys[i] != 0 && m_keys[i] != key) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    // One bit less of shift doubles the slot range: 52 picks among 4096 slots, 51 among 8192.
    // Every old key is placed again because its slot changes with the shift.
    --m_shift;
    std::vector<uint64_t> keys(m_keys.size() * 2, 0);
    std::vector<uint32_t> values(m_keys.size() * 2, 0);
    keys.swap(m_keys);
    values.swap(m_values);
    for (size_t j = 0; j < keys.size(); ++j) {
      if (keys[j] == 0) continue;
      size_t i = find(keys[j]);
      m_keys[i] = keys[j];
      m_values[i] = values[j];
    }
  }
  std::vector<uint64_t> m_keys;
  std::vector<uint32_t> m_values;
  size_t m_used = 0;
  int m_shift = 64 - 12;  // the top bits of the product pick the slot
};

std::string gramText(uint64_t key) {
  const size_t n = key & 0xff;
  std::string s(n, '\0');
  // Inverse of gramKey for the first n bytes: byte i sits at bit 40 - 8 * i, above the length
  // byte.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(key >> (40 - 8 * i) & 0xff);
  return s;
}

int32_t readInt(TBufStream& in) {
  unsigned char b[4];
  in.ReadBuffer(b, 4);
  // Assembles the four bytes as a little-endian 32-bit value.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

std::string readText(TBufStream& in, int32_t length) {
  std::string s(static_cast<size_t>(length), '\0');
  // A zero length reads nothing and gives an empty string.
  if (length > 0) in.ReadBuffer(s.data(), length);
  return s;
}

}  // namespace

TLanguageItem::TLanguageItem(std::string name, int fileIndex)
    : Name(std::move(name)), m_fileIndex(fileIndex) {}

void TLanguageItem::AddGram(const std::string& gram) { m_grams.push_back(AnsiLowerCase(gram)); }

void TLanguageItem::Finish() {
  // AddGram has already lower-cased the grams, so sorting and unique merge grams that differed
  // only in case, and positions count distinct lower-cased grams.
  std::sort(m_grams.begin(), m_grams.end());
  m_grams.erase(std::unique(m_grams.begin(), m_grams.end()), m_grams.end());
  m_keys.clear();
  // Grams longer than 5 bytes get no key and are reachable only through PositionOf. m_keys follows
  // the sorted gram order, which for up to 5 bytes is also key order, as the binary search in
  // PositionOfKey needs.
  for (size_t i = 0; i < m_grams.size(); ++i)
    if (m_grams[i].size() <= kMaxGram)
      m_keys.emplace_back(gramKey(m_grams[i].data(), m_grams[i].size()), static_cast<int>(i));
}

int TLanguageItem::PositionOf(const std::string& lowered) const {
  auto it = std::lower_bound(m_grams.begin(), m_grams.end(), lowered);
  if (it == m_grams.end() || *it != lowered) return -1;
  return static_cast<int>(it - m_grams.begin());
}

int TLanguageItem::PositionOfKey(uint64_t key) const {
  // Pairing the key with 0 finds the first pair with that key, since positions are never negative.
  auto it = std::lower_bound(m_keys.begin(), m_keys.end(), std::make_pair(key, 0));
  return it != m_keys.end() && it->first == key ? it->second : -1;
}

TLanguageCollection::TLanguageCollection(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::exists(fileName, ec)) load(fileName);
}

TLanguageCollection::~TLanguageCollection() = default;

void TLanguageCollection::load(const std::string& fileName) {
  TBufStream in(fileName, fmOpenRead | fmShareDenyNone, 32768);
  // The file size bounds every length read below, so a damaged length can't make readText allocate
  // more than the file holds.
  const int64_t size = in.GetSize();
  readInt(in);  // reserved
  const int32_t n = readInt(in);
  for (int32_t i = 0; i < n; ++i) {
    readInt(in);  // reserved
    const int32_t nameLength = readInt(in);
    if (nameLength < 0 || nameLength > kMaxNameLength || nameLength > size)
      throw EStreamError("languages.def: bad name length");
    auto item = std::make_unique<TLanguageItem>(readText(in, nameLength), i);
    unsigned char enabled;
    in.ReadBuffer(&enabled, 1);  // every loaded language takes part
    const int32_t grams = readInt(in);
    for (int32_t g = 0; g < grams; ++g) {
      const int32_t k = readInt(in);
      // A gram length of zero or less reads no bytes and adds nothing.
      if (k <= 0) continue;
      if (k > kMaxGramLength || k > size) throw EStreamError("languages.def: bad gram length");
      item->AddGram(readText(in, k));
    }
    item->Finish();
    item->Enabled = true;
    m_languages.push_back(std::move(item));
  }
  buildGramTable();
}

void TLanguageCollection::buildGramTable() {
  const size_t n = m_languages.size();
  for (size_t l = 0; l < n; ++l) {
    for (const auto& [key, pos] : m_languages[l]->Keys()) {
      // A new key's row is the current number of rows, and n slots of -1 are appended for it.
      // Example with 3 languages: the first key gets row 0 (slots 0 to 2) and the next new key row
      // 1 (slots 3 to 5); language l writes its position into column l.
      auto [it, added] = m_gramTable.try_emplace(key, m_positions.size() / n);
      if (added) m_positions.resize(m_positions.size() + n, -1);
      m_positions[it->second * n + l] = pos;
    }
  }
}

std::vector<TLanguageCollection::ProfileEntry> TLanguageCollection::BuildProfile(
    const std::string& text) {
  struct Counted {
    uint64_t key;    // lower-cased gram
    uint64_t first;  // first form seen
    int count;
  };
  std::vector<Counted> entries;
  GramIndex index;
  char padded[kMaxPadded];
  char lowered[kMaxPadded];
  forEachWord(text, [&](const char* w, size_t n) {
    // Padded words of 20 bytes or more, meaning words of 18 bytes or more, are skipped; the '_'
    // pads mark where a word starts and ends.
    if (n + 2 >= kMaxPadded) return;
    padded[0] = '_';
    std::memcpy(padded + 1, w, n);
    padded[n + 1] = '_';
    for (size_t i = 0; i < n + 2; ++i) lowered[i] = AnsiLowerChar(padded[i]);
    // For each length k the windows start at 0 to n and are cut at the padded end: for "Hi" and k
    // = 2 they are "_h", "hi" and "i_".
    for (size_t k = 1; k <= kMaxGram; ++k) {
      for (size_t start = 0; start <= n; ++start) {
        const size_t len = std::min(k, n + 2 - start);
        const uint64_t key = gramKey(lowered + start, len);
        // The lower-cased gram picks the entry, while first keeps the case of the first
        // occurrence; a slot equal to entries.size() is the fresh value of a new gram.
        uint32_t& slot = index.slot(key, static_cast<uint32_t>(entries.size()));
        if (slot == entries.size()) entries.push_back({key, gramKey(padded + start, len), 0});
        ++entries[slot].count;
      }
    }
  });
  // stable_sort keeps first-seen order among equal counts before the cut to 400 entries.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Counted& a, const Counted& b) { return a.count > b.count; });
  if (entries.size() > kProfileSize) entries.resize(kProfileSize);
  std::vector<ProfileEntry> profile;
  profile.reserve(entries.size());
  for (const auto& e : entries)
    profile.push_back({gramText(e.first), gramText(e.key), e.count, e.key});
  return profile;
}

void TLanguageCollection::Detect(const std::string& text, std::string& name) {
  name.clear();
  if (static_cast<int>(text.size()) < kMinTextLength || Count() < kMinLanguages) return;
  const auto profile = BuildProfile(text);
  const size_t n = m_languages.size();
  // The columns of m_positions are in load order, which is the file index. An earlier Detect may
  // have re-sorted m_languages, so values are indexed by FileIndex and not by place in
  // m_languages.
  std::vector<int64_t> distance(n, 0);  // by file index
  std::vector<int64_t> missing(n, 0);
  // A gram that a language lacks costs that language its whole gram count.
  for (const auto& lang : m_languages) missing[lang->FileIndex()] = lang->GramCount();
  for (size_t rank = 0; rank < profile.size(); ++rank) {
    auto row = m_gramTable.find(profile[rank].key);
    for (size_t l = 0; l < n; ++l) {
      const int pos = row == m_gramTable.end() ? -1 : m_positions[row->second * n + l];
      // Example: a gram at rank 3 that a language holds at position 7 adds 4.
      distance[l] += pos < 0 ? missing[l] : std::llabs(static_cast<int64_t>(rank) - pos);
    }
  }
  for (auto& lang : m_languages)
    lang->Distance =
        static_cast<int32_t>(std::min<int64_t>(distance[lang->FileIndex()], INT32_MAX));
  // Equal distances fall back to file order, so the ranking does not depend on the order an
  // earlier call left behind.
  std::stable_sort(m_languages.begin(), m_languages.end(), [](const auto& a, const auto& b) {
    if (a->Distance != b->Distance) return a->Distance < b->Distance;
    return a->FileIndex() < b->FileIndex();
  });
  const auto d = [this](int i) { return static_cast<int64_t>(m_languages[i]->Distance); };
  if (Explain) {
    Explanation.clear();
    for (int i = 0; i < Count(); ++i)
      Explanation.push_back(m_languages[i]->Name + "=" + std::to_string(d(i) - d(0)));
  }
  // BestDistance is set even when too few languages are loaded for a verdict.
  BestDistance = m_languages[0]->Distance;
  // The spread test needs D[1]..D[10]; with fewer languages there is no verdict.
  if (Count() < kSpreadTerms + 2) return;
  int64_t spread = 0;
  // Sums the squared gaps between neighbouring distances of ranks 2 to 11; e is the root of that
  // sum divided by 9, rounded. Example: nine gaps of 5 give 225 and a root of 15, and 15 / 9 ≈
  // 1.67 rounds to e = 2, so the best language is named when it leads the second by more than 4.
  for (int j = 1; j <= kSpreadTerms; ++j) spread += (d(j) - d(j + 1)) * (d(j) - d(j + 1));
  const int64_t e = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(spread)) /
                                                        kSpreadTerms));
  if (2 * e < d(1) - d(0)) name = m_languages[0]->Name;
}

}  // namespace vel
