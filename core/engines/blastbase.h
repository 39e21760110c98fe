// BLAST word lists: the word list class, the word-list object with its counters, modes,
// file types and merge, and the tokenizer that turns one message into words.
//
// Objects of this unit are not thread-safe: each is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/datetime.h"

namespace vel {

class TBufStream;
class TSyncBatch;

// Constants of the BLAST files. They are part of the stored file format: changing any of
// them makes existing learning files and blast.dat unreadable.
namespace blastfile {
inline constexpr int32_t kTypeLearning = 3;          // one learned message (or a combined few)
inline constexpr int32_t kTypeDatabase = 4;          // lsf/blast.dat
inline constexpr std::size_t kDatabaseReserved = 6;  // zero bytes after each database word
inline constexpr std::size_t kMaxShortText = 65535;  // 16-bit length fields
inline constexpr std::size_t kBufferSize = 32768;    // buffered stream size of all BLAST files
}  // namespace blastfile

// Word list modes (TSimpleBlastBase::Mode).
inline constexpr uint8_t kBlastModeRaw = 0;       // counts of one analysed message
inline constexpr uint8_t kBlastModeSpam = 1;      // spam counts
inline constexpr uint8_t kBlastModeHam = 2;       // ham counts
inline constexpr uint8_t kBlastModeDatabase = 3;  // word records

// Orders of TBlastStringList::SortBy. Kinds 3 to 6 need word records (mode 3).
enum class TBlastSortKind : int {
  Off = 0,           // sorting off, the order stays
  Alphabetical = 1,  // the list's own sorting
  Count = 2,         // count descending (mode 3: SpamCount + HamCount)
  SpamCount = 3,     // descending
  HamCount = 4,      // descending
  Probability = 5,   // descending
  Interest = 6,      // |probability - 0.5| descending
};

// Cut-offs of the tokenizer.
inline constexpr std::size_t kBlastMaxTextLength = 20480;  // header and body each
inline constexpr std::size_t kBlastMaxHeaderValue = 4000;
inline constexpr std::size_t kBlastMinBodyWord = 3;
inline constexpr std::size_t kBlastMaxBodyWord = 15;

// The record of a database word (mode 3). The probability is set by the rater.
struct TBlastWordRecord {
  int32_t SpamCount = 0;
  int32_t HamCount = 0;
  bool HasProbability = false;
  double Probability = 0;
};

// One entry of a TBlastStringList: the word, its count (modes 0 to 2) and its record
// (mode 3). Which of the two is meaningful depends on the mode of the owning list.
struct TBlastWord {
  std::string Text;
  int32_t Count = 0;
  TBlastWordRecord Record;
};

// A list of words with one value each; comparisons are case-sensitive (byte order).
// While sorted, Add ignores duplicates and Find is a binary search.
class TBlastStringList {
 public:
  TBlastStringList() = default;

  int Count() const { return static_cast<int>(m_items.size()); }
  bool Empty() const { return m_items.empty(); }
  TBlastWord& operator[](int i) { return m_items[static_cast<std::size_t>(i)]; }
  const TBlastWord& operator[](int i) const { return m_items[static_cast<std::size_t>(i)]; }
  const std::string& Strings(int i) const { return m_items[static_cast<std::size_t>(i)].Text; }

  bool Sorted() const { return m_sorted; }
  // Switching sorting on sorts the list (duplicates already present stay).
  void SetSorted(bool sorted);

  // Sorted: binary search, index is the insertion point when not found.
  // Unsorted: linear search, index is Count() when not found.
  bool Find(std::string_view s, int& index) const;
  int IndexOf(std::string_view s) const;
  // Sorted: inserts in order, or returns the index of the word already present.
  // Unsorted: appends.
  int Add(std::string_view s);
  // Appends without looking at the order; the caller restores the order (loaders).
  void Append(TBlastWord word) { m_items.push_back(std::move(word)); }
  void Delete(int i);
  void Clear() { m_items.clear(); }
  void Reserve(std::size_t n) { m_items.reserve(n); }

  // Kinds SpamCount to Interest act only in mode 3; Count to Interest switch sorting off.
  void SortBy(TBlastSortKind kind, uint8_t mode);

  std::vector<TBlastWord>::iterator begin() { return m_items.begin(); }
  std::vector<TBlastWord>::iterator end() { return m_items.end(); }
  std::vector<TBlastWord>::const_iterator begin() const { return m_items.begin(); }
  std::vector<TBlastWord>::const_iterator end() const { return m_items.end(); }
  // Whole-list replacement for bulk builders; the caller states whether it is sorted.
  void Assign(std::vector<TBlastWord> items, bool sorted);

 private:
  std::vector<TBlastWord> m_items;
  bool m_sorted = false;
};

// A word list with its counters; reads and writes the learning files (type 3) and the
// database (type 4).
class TSimpleBlastBase {
 public:
  TSimpleBlastBase();
  virtual ~TSimpleBlastBase();
  TSimpleBlastBase(const TSimpleBlastBase&) = delete;
  TSimpleBlastBase& operator=(const TSimpleBlastBase&) = delete;

  TBlastStringList Words;
  std::string FileName;
  std::string ID;  // message ids joined with "|"
  TDateTime Date = 0;
  int32_t MessageCount = 0;
  int32_t HamMessages = 0;
  int32_t SpamMessages = 0;
  int32_t WordOccurrences = 0;
  int32_t HamTotal = 0;
  int32_t SpamTotal = 0;
  bool WordsLoaded = false;
  uint8_t Mode = kBlastModeRaw;
  std::function<void(TSimpleBlastBase&)> OnChange;

  // Empties the list and its counters; Date := now; mode 0.
  void Reset();
  void ClearWords();
  bool ContainsID(std::string_view MessageID) const;
  void SetMode(uint8_t NewMode);
  // Writes the list (type 4 in mode 3, else type 3) to a temporary file in the folder above
  // Name's folder (outside the scanned learning folders) and renames it into place, so that
  // no reader ever sees half a file. Synced before the rename, or, with a batch, together
  // with the other files of the batch at its Sync. FileName is not changed. False (with a
  // log line) when nothing was stored; an old file of that name then stays as it was.
  bool SaveToFile(const std::string& Name, TSyncBatch* Batch = nullptr);
  // True when the file was read completely. With WithWords false only the header.
  virtual bool LoadFromFile(const std::string& Name, bool WithWords);
  // Reads the words when only the header is in memory. True when the words are loaded.
  bool EnsureLoaded();
  // Merges Other into this list (modes 1 and 2). False when the modes differ; throws
  // std::runtime_error "Nicht unterstützt" for two databases with words.
  bool Combine(TSimpleBlastBase& Other);
  virtual void Changed();

 private:
  bool loadType3(TBufStream& stream, bool withWords);
  bool loadType4(TBufStream& stream, bool withWords);
  static std::string damageOf(bool headerRead, int32_t wordsRead, int32_t words);
  void writeType3(TBufStream& stream) const;
  void writeType4(TBufStream& stream) const;
};

// Turns one message into words with their counts.
class TSimpleBlast : public TSimpleBlastBase {
 public:
  // Header text and body text (both CR LF lines) into Words, mode 0, MessageCount 1.
  void analysemessage(std::string_view Headers, std::string_view Body);
};

// Deletes the list's file when it has one and clears FileName.
void DeleteDataFile(TSimpleBlastBase& List);

}  // namespace vel
