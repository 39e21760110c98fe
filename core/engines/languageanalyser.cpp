#include "core/engines/languageanalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "core/base/ansitext.h"
#include "core/base/bufstream.h"

namespace vel {

namespace {

constexpr size_t kProfileSize = 400;
constexpr int kMaxGram = 5;
constexpr size_t kMaxPadded = 20;  // padded words of this length or more are skipped
constexpr int kMinTextLength = 100;
constexpr int kMinLanguages = 9;
constexpr int kSpreadTerms = 9;
// Bounds against damaged files: no real profile comes near them.
constexpr int32_t kMaxNameLength = 4096;
constexpr int32_t kMaxGramLength = 4096;

bool isSeparator(unsigned char c) {
  if (c < 32) return true;
  switch (c) {
    case '!': case ',': case '.': case ':': case ';': case '<': case '>': case '?': case '_':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

// Words of the text: separators become blanks, each pair of blanks one blank (one pass,
// no overlap), then every blank ends a word. A trailing blank ends the last word and
// starts none (as a text split into lines).
std::vector<std::string> splitWords(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (unsigned char c : text) s.push_back(isSeparator(c) ? ' ' : static_cast<char>(c));
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
      t.push_back(' ');
      ++i;
    } else {
      t.push_back(s[i]);
    }
  }
  std::vector<std::string> words;
  size_t start = 0;
  while (start < t.size()) {
    size_t blank = t.find(' ', start);
    if (blank == std::string::npos) {
      words.push_back(t.substr(start));
      break;
    }
    words.push_back(t.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

int32_t readInt(TBufStream& in) {
  unsigned char b[4];
  in.ReadBuffer(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

std::string readText(TBufStream& in, int32_t length) {
  std::string s(static_cast<size_t>(length), '\0');
  if (length > 0) in.ReadBuffer(s.data(), length);
  return s;
}

}  // namespace

TLanguageItem::TLanguageItem(std::string name, int fileIndex)
    : Name(std::move(name)), m_fileIndex(fileIndex) {}

void TLanguageItem::AddGram(const std::string& gram) { m_grams.push_back(AnsiLowerCase(gram)); }

void TLanguageItem::Finish() {
  std::sort(m_grams.begin(), m_grams.end());
  m_grams.erase(std::unique(m_grams.begin(), m_grams.end()), m_grams.end());
}

int TLanguageItem::PositionOf(const std::string& lowered) const {
  auto it = std::lower_bound(m_grams.begin(), m_grams.end(), lowered);
  if (it == m_grams.end() || *it != lowered) return -1;
  return static_cast<int>(it - m_grams.begin());
}

TLanguageCollection::TLanguageCollection(const std::string& fileName) {
  std::error_code ec;
  if (std::filesystem::exists(fileName, ec)) load(fileName);
}

TLanguageCollection::~TLanguageCollection() = default;

void TLanguageCollection::load(const std::string& fileName) {
  TBufStream in(fileName, TBufStream::fmOpenRead, 32768);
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
      if (k <= 0) continue;
      if (k > kMaxGramLength || k > size) throw EStreamError("languages.def: bad gram length");
      item->AddGram(readText(in, k));
    }
    item->Finish();
    item->Enabled = true;
    m_languages.push_back(std::move(item));
  }
}

std::vector<TLanguageCollection::ProfileEntry> TLanguageCollection::BuildProfile(
    const std::string& text) {
  std::vector<ProfileEntry> entries;
  std::unordered_map<std::string, size_t> index;
  for (const std::string& w : splitWords(text)) {
    const std::string p = "_" + w + "_";
    if (p.size() >= kMaxPadded) continue;
    for (int k = 1; k <= kMaxGram; ++k) {
      for (size_t start = 0; start <= w.size(); ++start) {
        std::string gram = p.substr(start, static_cast<size_t>(k));
        std::string lowered = AnsiLowerCase(gram);
        auto [it, added] = index.try_emplace(lowered, entries.size());
        if (added) entries.push_back({std::move(gram), std::move(lowered), 0});
        ++entries[it->second].count;
      }
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ProfileEntry& a, const ProfileEntry& b) { return a.count > b.count; });
  if (entries.size() > kProfileSize) entries.resize(kProfileSize);
  return entries;
}

void TLanguageCollection::Detect(const std::string& text, std::string& name) {
  name.clear();
  if (static_cast<int>(text.size()) < kMinTextLength || Count() < kMinLanguages) return;
  const auto profile = BuildProfile(text);
  for (auto& lang : m_languages) {
    int64_t distance = 0;
    for (size_t rank = 0; rank < profile.size(); ++rank) {
      const int pos = lang->PositionOf(profile[rank].lowered);
      distance += pos < 0 ? lang->GramCount() : std::llabs(static_cast<int64_t>(rank) - pos);
    }
    lang->Distance = static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
  }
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
  BestDistance = m_languages[0]->Distance;
  // The spread test needs D[1]..D[10]; with fewer languages there is no verdict.
  if (Count() < kSpreadTerms + 2) return;
  int64_t spread = 0;
  for (int j = 1; j <= kSpreadTerms; ++j) spread += (d(j) - d(j + 1)) * (d(j) - d(j + 1));
  const int64_t e = static_cast<int64_t>(std::nearbyint(std::sqrt(static_cast<double>(spread)) /
                                                        kSpreadTerms));
  if (2 * e < d(1) - d(0)) name = m_languages[0]->Name;
}

}  // namespace vel
