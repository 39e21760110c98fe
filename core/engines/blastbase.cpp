/*
 * Tokenizes mail into word counts and stores word lists in two little-endian binary formats.
 * analysemessage cleans headers and body, splits them into pieces and counts each distinct token
 * into a sorted TBlastStringList. TSimpleBlastBase holds such a list with message statistics,
 * converts it between raw, spam, ham and database modes and merges lists. It also loads and saves
 * lists as type-3 learning files or type-4 database files, writing through an atomic writer staged
 * outside the target folder. Changed notifies OnChange after clearing, mode conversions, loads and
 * analysis.
 */
#include "core/engines/blastbase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/bufstream.h"
#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"
#include "core/base/saturating.h"

namespace vel {

namespace {

// Orders words by byte-wise text comparison, the order that Find's binary search relies on.
bool wordLess(const TBlastWord& a, const TBlastWord& b) {
  return a.Text < b.Text;
}

bool isCleanPunct(char c) {
  return c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}
bool isBlankOrDigit(char c) {
  return c == ' ' || (c >= '0' && c <= '9');
}
// After CleanText a blank and "@" are line breaks, so these characters end a piece.
bool isPieceBreak(char c) {
  return c == ' ' || c == '@' || c == '\r' || c == '\n';
}

// The common pre-pass of the tokenizer. A punctuation character between two characters
// that are neither blanks nor digits goes (e.g -> eg, abc.def -> abcdef); "/" (and in
// headers "<", ">" and the double quote) become blanks. The first and last character are
// never dropped. Equivalent to deleting right to left in place, in one pass.
std::string cleanText(std::string_view in, bool header) {
  const std::size_t n = in.size();
  // keep marks the survivors. Deciding right to left, with right pointing at the nearest survivor,
  // gives the same result as deleting in place: in "a.,b" the ',' has '.' on its left and 'b' on
  // its right, so it goes; then '.' sees 'a' and, with ',' gone, 'b', so it goes too, leaving
  // "ab".
  std::vector<char> keep(n, 1);
  // Texts under three characters have no inner character to drop.
  if (n >= 3) {
    std::size_t right = n - 1;  // nearest kept character right of the current one
    // The loop ends after i = 1, so index 0 and index n - 1 are never examined.
    for (std::size_t i = n - 2; i >= 1; --i) {
      if (isCleanPunct(in[i]) && !isBlankOrDigit(in[i - 1]) && !isBlankOrDigit(in[right])) {
        keep[i] = 0;
      } else {
        right = i;
      }
    }
  }
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!keep[i]) continue;
    char c = in[i];
    // Replacement comes after the drop pass, so a "/" still counts as a non-blank neighbour there:
    // in "a./b" the '.' is dropped.
    if (c == '/' || (header && (c == '<' || c == '>' || c == '"'))) c = ' ';
    out.push_back(c);
  }
  return out;
}

template <typename F>
void forEachPiece(std::string_view text, F&& f) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && isPieceBreak(text[i])) ++i;
    const std::size_t start = i;
    while (i < n && !isPieceBreak(text[i])) ++i;
    if (i > start) f(text.substr(start, i - start));
  }
}

struct HeaderTag {
  std::string_view lead;  // lower case, with the blank after the colon
  std::string_view prefix;
};
// Only these four header lines give tokens; "Subject: Cheap pills" gives su:Cheap and su:pills.
constexpr HeaderTag kHeaderTags[] = {
    {"return-path: ", "re:"},
    {"subject: ", "su:"},
    {"from: ", "fr:"},
    {"to: ", "to:"},
};

// Case-insensitive prefix test; lead must already be lower case, since only the line's characters
// are lowered.
bool startsLower(std::string_view line, std::string_view lead) {
  if (line.size() < lead.size()) return false;
  for (std::size_t i = 0; i < lead.size(); ++i) {
    if (AnsiLowerChar(line[i]) != lead[i]) return false;
  }
  return true;
}

void headerTokens(std::string_view headers, std::vector<std::string>& out) {
  std::string text(headers);
  // Tabs become blanks first, so a CR LF followed by a tab is unfolded like one followed by a
  // blank, joining continuation lines to their header.
  std::replace(text.begin(), text.end(), '\t', ' ');
  text = StringReplace(text, "\r\n ", " ");
  for (const std::string& line : SplitLines(text)) {
    for (const HeaderTag& tag : kHeaderTags) {
      if (!startsLower(line, tag.lead)) continue;
      // At most kBlastMaxHeaderValue characters of the value are tokenized.
      const std::string_view value =
          std::string_view(line).substr(tag.lead.size(), kBlastMaxHeaderValue);
      const std::string cleaned = cleanText(value, true);
      forEachPiece(cleaned, [&](std::string_view piece) {
        std::string token(tag.prefix);
        token.append(piece);
        out.push_back(std::move(token));
      });
      // A line gives tokens for its first matching tag only.
      break;
    }
  }
}

bool isApostrophe(char c) {
  return c == '\'' || c == '`' || c == '\xB4';
}

// The pieces are views into cleanedBody, which must outlive out.
void bodyTokens(std::string_view cleanedBody, std::vector<std::string_view>& out) {
  forEachPiece(cleanedBody, [&](std::string_view piece) {
    // A trailing apostrophe plus s is dropped first, then one trailing punctuation character:
    // "John's" gives "John" and "end." gives "end".
    if (piece.size() >= 2 && (piece.back() == 'S' || piece.back() == 's') &&
        isApostrophe(piece[piece.size() - 2])) {
      piece.remove_suffix(2);
    }
    if (!piece.empty() && isCleanPunct(piece.back())) piece.remove_suffix(1);
    // Length is checked after trimming; pieces that are too short or too long are skipped.
    if (piece.size() < kBlastMinBodyWord || piece.size() > kBlastMaxBodyWord) return;
    out.push_back(piece);
  });
}

// ---- file fields (little-endian) ---------------------------------------------------------

int32_t readI32(TBufStream& s) {
  unsigned char b[4];
  s.ReadBuffer(b, 4);
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                              uint32_t{b[3]} << 24);
}

uint16_t readU16(TBufStream& s) {
  unsigned char b[2];
  s.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

double readDouble(TBufStream& s) {
  unsigned char b[8];
  s.ReadBuffer(b, 8);
  uint64_t bits = 0;
  // Builds the bit pattern from the last byte down, so b[0] ends up least significant.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
  double d;
  std::memcpy(&d, &bits, sizeof d);
  // A damaged date must not poison the sorting by date.
  return std::isfinite(d) ? d : 0.0;
}

std::string readText(TBufStream& s, std::size_t length) {
  // A zero length reads nothing and yields an empty string.
  std::string text(length, '\0');
  if (length > 0) s.ReadBuffer(text.data(), static_cast<int64_t>(length));
  return text;
}

void writeI32(TBufStream& s, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 24)};
  s.WriteBuffer(b, 4);
}

void writeU16(TBufStream& s, std::size_t v) {
  // Writes the low 16 bits of v; writeShortText passes a length already cut to kMaxShortText.
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  s.WriteBuffer(b, 2);
}

void writeDouble(TBufStream& s, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof d);
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
  s.WriteBuffer(b, 8);
}

// A 16-bit length and the text; a longer text is cut.
void writeShortText(TBufStream& s, std::string_view text) {
  text = text.substr(0, blastfile::kMaxShortText);
  writeU16(s, text.size());
  s.WriteString(text);
}

// The ID list as stored: a list longer than the 16-bit length field keeps its first IDs whole.
std::string_view storableIdList(std::string_view ids) {
  if (ids.size() <= blastfile::kMaxShortText) return ids;
  // rfind from kMaxShortText finds the last '|' at or before that limit, and the cut drops it and
  // everything after it; a list with no '|' there is cut at the limit.
  const std::size_t cut = ids.rfind('|', blastfile::kMaxShortText);
  return ids.substr(0, cut == std::string_view::npos ? blastfile::kMaxShortText : cut);
}

// Words to reserve for n entries of at least minEntry bytes each in the rest of the file.
std::size_t boundedReserve(int32_t n, TBufStream& s, int64_t minEntry) {
  // A negative or zero count reserves nothing.
  if (n <= 0) return 0;
  const int64_t rest = std::max<int64_t>(0, s.GetSize() - s.Position());
  // Capping by remaining bytes over the smallest entry size keeps a damaged count from reserving
  // more than the file could hold: 1,000,000 claimed type-3 words with 600 bytes left reserve 100.
  return static_cast<std::size_t>(std::min<int64_t>(n, rest / minEntry));
}

// Where a file is written before it is renamed into place: the folder above the target's
// folder, which no scan of the learning folders sees.
std::string stagingFolder(const std::string& target) {
  // When the target's folder has a parent, the parent is used; with no folder or no parent, the
  // target's own folder, possibly empty, is kept.
  std::string folder = ExtractFilePath(target);
  if (!folder.empty()) {
    const std::string parent = ExtractFilePath(ExcludeTrailingPathDelimiter(folder));
    if (!parent.empty()) folder = parent;
  }
  return folder;
}

}  // namespace

// ---- TBlastStringList -------------------------------------------------------------------

void TBlastStringList::SetSorted(bool sorted) {
  // Sorts only when switching on an unsorted list that is out of order; the sort is stable, so
  // equal texts keep their order.
  if (sorted && !m_sorted && !std::is_sorted(m_items.begin(), m_items.end(), wordLess)) {
    std::stable_sort(m_items.begin(), m_items.end(), wordLess);
  }
  m_sorted = sorted;
}

bool TBlastStringList::Find(std::string_view s, int& index) const {
  // Sorted: index is the insertion point, where the text is or would go. Unsorted: a linear scan,
  // with index set to Count() when the text is not found.
  if (m_sorted) {
    auto it = std::lower_bound(m_items.begin(), m_items.end(), s,
                               [](const TBlastWord& w, std::string_view v) { return w.Text < v; });
    index = static_cast<int>(it - m_items.begin());
    return it != m_items.end() && it->Text == s;
  }
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].Text == s) {
      index = static_cast<int>(i);
      return true;
    }
  }
  index = Count();
  return false;
}

int TBlastStringList::IndexOf(std::string_view s) const {
  int index = 0;
  return Find(s, index) ? index : -1;
}

int TBlastStringList::Add(std::string_view s) {
  // Unsorted lists append even duplicates; sorted lists return the index of an existing equal text
  // and insert nothing.
  if (!m_sorted) {
    m_items.push_back(TBlastWord{std::string(s), 0, {}});
    return Count() - 1;
  }
  int index = 0;
  if (Find(s, index)) return index;
  m_items.insert(m_items.begin() + index, TBlastWord{std::string(s), 0, {}});
  return index;
}

void TBlastStringList::Delete(int i) {
  // i must be a valid index.
  m_items.erase(m_items.begin() + i);
}

void TBlastStringList::Assign(std::vector<TBlastWord> items, bool sorted) {
  // The caller vouches for sorted: no check or sort is done.
  m_items = std::move(items);
  m_sorted = sorted;
}

void TBlastStringList::SortBy(TBlastSortKind kind, uint8_t mode) {
  using K = TBlastSortKind;
  // Off and the non-alphabetical orders mark the list unsorted so Find falls back to a linear
  // scan; Off does not reorder.
  const bool records = mode == kBlastModeDatabase;
  switch (kind) {
    case K::Off:
      m_sorted = false;
      return;
    case K::Alphabetical:
      SetSorted(true);
      return;
    case K::Count:
      m_sorted = false;
      if (records) {
        // Database records sort by spam plus ham, summed in 64 bits so two large counts cannot
        // overflow.
        std::sort(m_items.begin(), m_items.end(), [](const TBlastWord& a, const TBlastWord& b) {
          return int64_t{a.Record.SpamCount} + a.Record.HamCount >
                 int64_t{b.Record.SpamCount} + b.Record.HamCount;
        });
      } else {
        std::sort(m_items.begin(), m_items.end(),
                  [](const TBlastWord& a, const TBlastWord& b) { return a.Count > b.Count; });
      }
      return;
    default:
      break;
  }
  // Outside database mode the record orders leave both the list and its flag unchanged.
  if (!records) return;
  switch (kind) {
    case K::SpamCount:
      std::sort(m_items.begin(), m_items.end(), [](const TBlastWord& a, const TBlastWord& b) {
        return a.Record.SpamCount > b.Record.SpamCount;
      });
      break;
    case K::HamCount:
      std::sort(m_items.begin(), m_items.end(), [](const TBlastWord& a, const TBlastWord& b) {
        return a.Record.HamCount > b.Record.HamCount;
      });
      break;
    case K::Probability:
      std::sort(m_items.begin(), m_items.end(), [](const TBlastWord& a, const TBlastWord& b) {
        return a.Record.Probability > b.Record.Probability;
      });
      break;
    case K::Interest:
      std::sort(m_items.begin(), m_items.end(), [](const TBlastWord& a, const TBlastWord& b) {
        // The probabilities furthest from 0.5 come first, so 0.02 comes before 0.9.
        return std::fabs(a.Record.Probability - 0.5) > std::fabs(b.Record.Probability - 0.5);
      });
      break;
    default:
      return;  // a number outside the kinds: nothing
  }
  m_sorted = false;
}

// ---- TSimpleBlastBase -------------------------------------------------------------------

TSimpleBlastBase::TSimpleBlastBase() {
  // Starts sorted so Add keeps texts unique and Find can use binary search.
  Words.SetSorted(true);
}

TSimpleBlastBase::~TSimpleBlastBase() = default;

void TSimpleBlastBase::Reset() {
  ClearWords();
  ID.clear();
  // Stamps the current time and returns to raw mode with no words loaded.
  Date = Now();
  MessageCount = HamMessages = SpamMessages = WordOccurrences = HamTotal = SpamTotal = 0;
  WordsLoaded = false;
  Mode = kBlastModeRaw;
}

void TSimpleBlastBase::ClearWords() {
  Words.Clear();
  Changed();
}

// Bars around both the id and the stored list stop partial matches: with ID "a|bc", "b" is sought
// as "|b|" in "|a|bc|" and not found.
bool TSimpleBlastBase::ContainsID(std::string_view MessageID) const {
  std::string needle = "|";
  needle.append(MessageID);
  needle += '|';
  const std::string hay = "|" + ID + "|";
  return hay.find(needle) != std::string::npos;
}

void TSimpleBlastBase::SetMode(uint8_t NewMode) {
  if (NewMode == Mode) return;
  // With no words, only the mode changes and the counters stay.
  if (Words.Empty()) {
    Mode = NewMode;
    return;
  }
  // Spam and ham lists have the same layout, so switching between them only relabels.
  const bool spamHamSwap = (Mode == kBlastModeSpam && NewMode == kBlastModeHam) ||
                           (Mode == kBlastModeHam && NewMode == kBlastModeSpam);
  if (spamHamSwap) {
    Mode = NewMode;
    return;
  }
  // From here the message counters are rebuilt as one per converted word.
  HamMessages = 0;
  SpamMessages = 0;
  std::vector<TBlastWord> fresh;
  const bool toRecords = NewMode == kBlastModeDatabase;
  const bool fromRecords = Mode == kBlastModeDatabase;
  // Words survive only into database mode or from database into spam or ham; any other change,
  // such as raw to spam or database to raw, leaves the list empty. Raw and spam words become spam
  // counts and ham words ham counts; going back takes the matching record count.
  if (toRecords || (fromRecords && NewMode != kBlastModeRaw)) {
    fresh.reserve(static_cast<std::size_t>(Words.Count()));
    for (const TBlastWord& w : Words) {
      TBlastWord n{w.Text, 0, {}};
      if (toRecords && Mode == kBlastModeHam) {
        n.Record.HamCount = w.Count;
        HamMessages = saturatingAdd(HamMessages, 1);
      } else if (toRecords) {
        n.Record.SpamCount = w.Count;
        SpamMessages = saturatingAdd(SpamMessages, 1);
      } else if (NewMode == kBlastModeSpam) {
        n.Count = w.Record.SpamCount;
        SpamMessages = saturatingAdd(SpamMessages, 1);
      } else {
        n.Count = w.Record.HamCount;
        HamMessages = saturatingAdd(HamMessages, 1);
      }
      fresh.push_back(std::move(n));
    }
  }
  // The sorted flag carries over unchecked, since converting keeps the text order.
  const bool sorted = Words.Sorted();
  ClearWords();
  Words.Assign(std::move(fresh), sorted);
  Mode = NewMode;
  Changed();
}

bool TSimpleBlastBase::EnsureLoaded() {
  // True when no load is needed because the words are there or there is no file. A partly read
  // database counts as a failure here even though its words are kept.
  if (WordsLoaded || FileName.empty()) return true;
  const std::string name = FileName;
  return LoadFromFile(name, true) && WordsLoaded;
}

bool TSimpleBlastBase::Combine(TSimpleBlastBase& Other) {
  if (Other.Mode != Mode) return false;
  // A list whose words cannot be read completely is not merged: merging part of it would
  // lose the rest once the caller deletes its file.
  if (!EnsureLoaded() || !Other.EnsureLoaded()) return false;
  // Checked again because loading sets Mode from the file's type.
  if (Other.Mode != Mode) return false;
  Words.SetSorted(true);
  if (Mode == kBlastModeSpam || Mode == kBlastModeHam) {
    // Both lists are concatenated and stably sorted, then equal texts fold into one entry with
    // saturated counts: win:2 and win:3 become win:5.
    std::vector<TBlastWord> all;
    all.reserve(static_cast<std::size_t>(Words.Count() + Other.Words.Count()));
    // Own words are moved out, since Assign replaces the list below.
    for (TBlastWord& w : Words) all.push_back(std::move(w));
    for (const TBlastWord& w : Other.Words) all.push_back(TBlastWord{w.Text, w.Count, {}});
    std::stable_sort(all.begin(), all.end(), wordLess);
    std::vector<TBlastWord> merged;
    merged.reserve(all.size());
    for (TBlastWord& w : all) {
      if (!merged.empty() && merged.back().Text == w.Text) {
        merged.back().Count = saturatingAdd(merged.back().Count, w.Count);
      } else {
        merged.push_back(std::move(w));
      }
    }
    Words.Assign(std::move(merged), true);
  } else if (Mode == kBlastModeDatabase && !Other.Words.Empty()) {
    throw std::runtime_error("Nicht unterstützt");
  }
  MessageCount = saturatingAdd(MessageCount, Other.MessageCount);
  HamMessages = saturatingAdd(HamMessages, Other.HamMessages);
  SpamMessages = saturatingAdd(SpamMessages, Other.SpamMessages);
  WordOccurrences = saturatingAdd(WordOccurrences, Other.WordOccurrences);
  HamTotal = saturatingAdd(HamTotal, Other.HamTotal);
  SpamTotal = saturatingAdd(SpamTotal, Other.SpamTotal);
  // The IDs join with a bar and the later date wins.
  ID += "|" + Other.ID;
  Date = std::max(Date, Other.Date);
  return true;
}

bool TSimpleBlastBase::LoadFromFile(const std::string& Name, bool WithWords) {
  // A missing file changes nothing, not even FileName.
  if (!FileExists(Name)) return false;
  bool result = false;
  const bool wasSorted = Words.Sorted();
  // Unsorted while reading keeps the file order for Append; restoring the flag afterwards sorts
  // only if the file was out of order.
  Words.SetSorted(false);
  ClearWords();
  WordsLoaded = false;
  FileName = Name;
  try {
    TBufStream stream(Name, fmOpenRead | fmShareDenyNone, static_cast<int>(blastfile::kBufferSize));
    const int64_t size = stream.GetSize();
    // A file of four bytes or fewer can hold no more than its type.
    if (size > 4) {
      const int32_t type = readI32(stream);
      if (type == blastfile::kTypeLearning) {
        result = loadType3(stream, WithWords);
      } else if (type == blastfile::kTypeDatabase) {
        result = loadType4(stream, WithWords);
      } else {
        LogDamagedFile("TSimpleBlast.LoadFromFile", Name,
                       "type " + std::to_string(type) + " is no word list", "nothing loaded");
      }
    } else {
      LogDamagedFile("TSimpleBlast.LoadFromFile", Name, "only " + std::to_string(size) + " bytes",
                     "nothing loaded");
    }
  } catch (const std::exception& e) {
    Log(std::string("TSimpleBlast.LoadFromFile Exception: ") + Name + ": " + e.what());
    result = false;
  }
  // Runs on failure too, so the flag and OnChange see whatever part was read.
  Words.SetSorted(wasSorted);
  Changed();
  return result;
}

// What a load that failed part-way kept, for its damaged-file line.
std::string TSimpleBlastBase::damageOf(bool headerRead, int32_t wordsRead, int32_t words) {
  // e.g. "words unreadable after 12 of 40" when the 13th word failed.
  if (!headerRead) return "header unreadable";
  return "words unreadable after " + std::to_string(wordsRead) + " of " + std::to_string(words);
}

bool TSimpleBlastBase::loadType3(TBufStream& stream, bool withWords) {
  // Type-3 files store no mode, so loading one gives a spam list.
  Mode = kBlastModeSpam;
  bool header = false;
  int32_t n = 0;
  try {
    Date = readDouble(stream);
    MessageCount = readI32(stream);
    ID = readText(stream, readU16(stream));
    header = true;
    if (withWords) {
      n = readI32(stream);
      // The smallest type-3 entry is 2 length bytes and a 4-byte count.
      Words.Reserve(boundedReserve(n, stream, 6));
      for (int32_t i = 0; i < n; ++i) {
        TBlastWord word;
        word.Text = readText(stream, readU16(stream));
        word.Count = readI32(stream);
        Words.Append(std::move(word));
      }
      // Only a full read marks the words loaded; after a failure the part-read words stay in the
      // list, but WordsLoaded stays false.
      WordsLoaded = true;
    }
    return true;
  } catch (const std::exception&) {
    // A learning file read in part is not used: merging part of it would lose the rest.
    LogDamagedFile("TSimpleBlast.LoadFromFile.loadtyp3 Exception", FileName,
                   damageOf(header, Words.Count(), n), "the file is not used");
    return false;
  }
}

bool TSimpleBlastBase::loadType4(TBufStream& stream, bool withWords) {
  // The list is empty after ClearWords, so SetMode only sets Mode here.
  SetMode(kBlastModeDatabase);
  Mode = kBlastModeDatabase;
  bool header = false;
  int32_t n = 0;
  try {
    Date = readDouble(stream);
    MessageCount = readI32(stream);
    HamMessages = readI32(stream);
    SpamMessages = readI32(stream);
    HamTotal = readI32(stream);
    SpamTotal = readI32(stream);
    WordOccurrences = readI32(stream);
    ID = readText(stream, readU16(stream));
    header = true;
    if (withWords) {
      n = readI32(stream);
      // The smallest type-4 entry is 2 length bytes, two 4-byte counts and the reserved block.
      Words.Reserve(boundedReserve(n, stream, 2 + 8 + blastfile::kDatabaseReserved));
      char reserved[blastfile::kDatabaseReserved];
      for (int32_t i = 0; i < n; ++i) {
        TBlastWord word;
        word.Text = readText(stream, readU16(stream));
        word.Record.SpamCount = readI32(stream);
        word.Record.HamCount = readI32(stream);
        stream.ReadBuffer(reserved, sizeof reserved);
        Words.Append(std::move(word));
      }
      WordsLoaded = true;
    }
    return true;
  } catch (const std::exception&) {
    // With no header read, or when only the header was asked for, the load fails outright.
    if (!header || !withWords) {
      LogDamagedFile("TSimpleBlast.LoadFromFile.loadtyp4 Exception", FileName,
                     damageOf(header, 0, 0), "nothing loaded");
      return false;
    }
    // The words before the damage are the database until it is built again; it is not read
    // again for every message.
    LogDamagedFile("TSimpleBlast.LoadFromFile.loadtyp4 Exception", FileName,
                   damageOf(header, Words.Count(), n),
                   "the " + std::to_string(Words.Count()) + " words before it kept");
    // false still goes back, so Combine refuses the list even though the words stay loaded.
    WordsLoaded = true;
    return false;
  }
}

void TSimpleBlastBase::writeType3(TBufStream& stream) const {
  // Layout: type, date, message count, ID list, word count, then each word's text and count.
  writeI32(stream, blastfile::kTypeLearning);
  writeDouble(stream, Date);
  writeI32(stream, MessageCount);
  writeShortText(stream, storableIdList(ID));
  writeI32(stream, Words.Count());
  for (const TBlastWord& w : Words) {
    writeShortText(stream, w.Text);
    writeI32(stream, w.Count);
  }
}

void TSimpleBlastBase::writeType4(TBufStream& stream) const {
  writeI32(stream, blastfile::kTypeDatabase);
  writeDouble(stream, Date);
  writeI32(stream, MessageCount);
  writeI32(stream, HamMessages);
  writeI32(stream, SpamMessages);
  writeI32(stream, HamTotal);
  writeI32(stream, SpamTotal);
  writeI32(stream, WordOccurrences);
  writeShortText(stream, storableIdList(ID));
  writeI32(stream, Words.Count());
  // The reserved bytes are written as zeros and skipped on reading.
  const char reserved[blastfile::kDatabaseReserved] = {};
  for (const TBlastWord& w : Words) {
    writeShortText(stream, w.Text);
    writeI32(stream, w.Record.SpamCount);
    writeI32(stream, w.Record.HamCount);
    stream.WriteBuffer(reserved, sizeof reserved);
  }
}

bool TSimpleBlastBase::SaveToFile(const std::string& Name, TSyncBatch* Batch) {
  std::unique_ptr<TBufStream> stream;
  try {
    stream = std::make_unique<TBufStream>(
        std::make_unique<AtomicFileWriter>(Name, stagingFolder(Name), Batch),
        static_cast<int>(blastfile::kBufferSize));
  } catch (const std::exception&) {
    Log("TSimpleBlast.SaveToFile Exception: stream create failed");
    Log(" filename: \"" + Name + "\"");
    return false;
  }
  // The format follows Mode: database lists as type 4, all others as type 3.
  const bool database = Mode == kBlastModeDatabase;
  try {
    if (database) {
      writeType4(*stream);
    } else {
      writeType3(*stream);
    }
    stream->Commit();
    return true;
  } catch (const std::exception&) {
    Log(database ? "TSimpleBlast.SaveToFile.savetyp4 Exception"
                 : "TSimpleBlast.SaveToFile.savetyp3 Exception");
    return false;
  }
}

void TSimpleBlastBase::Changed() {
  if (OnChange) OnChange(*this);
}

// ---- TSimpleBlast -----------------------------------------------------------------------

void TSimpleBlast::analysemessage(std::string_view Headers, std::string_view Body) {
  // Clears first, so SetMode only sets raw mode without converting.
  ClearWords();
  SetMode(kBlastModeRaw);
  Words.SetSorted(true);
  try {
    // Headers and body are each cut to kBlastMaxTextLength before any work.
    Headers = Headers.substr(0, kBlastMaxTextLength);
    Body = Body.substr(0, kBlastMaxTextLength);
    std::vector<std::string> headerWords;
    if (!Headers.empty()) headerTokens(Headers, headerWords);
    std::string body(Body);
    std::replace(body.begin(), body.end(), '\t', ' ');
    const std::string cleaned = cleanText(body, false);
    // These are views into headerWords and cleaned, both alive until the counting ends.
    std::vector<std::string_view> tokens(headerWords.begin(), headerWords.end());
    bodyTokens(cleaned, tokens);
    // Sorting groups equal tokens, and the loop counts them run by run: su:hi, win, win gives
    // su:hi 1 and win 2.
    std::sort(tokens.begin(), tokens.end());
    std::vector<TBlastWord> words;
    for (std::size_t i = 0; i < tokens.size();) {
      std::size_t j = i + 1;
      while (j < tokens.size() && tokens[j] == tokens[i]) ++j;
      words.push_back(TBlastWord{std::string(tokens[i]), static_cast<int32_t>(j - i), {}});
      i = j;
    }
    Words.Assign(std::move(words), true);
  } catch (const std::exception&) {
    Log("TSimpleBlast.analysemessage Exception");
  }
  // Set from the distinct-word count even after a failure, and the message counts as one.
  WordOccurrences = Words.Count();
  WordsLoaded = true;
  MessageCount = 1;
  Changed();
}

void DeleteDataFile(TSimpleBlastBase& List) {
  if (List.FileName.empty()) return;
  DeleteFile(List.FileName);
  // Cleared so EnsureLoaded will not try to read the deleted file.
  List.FileName.clear();
}

}  // namespace vel
