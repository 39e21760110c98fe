// SortedLines: text lines kept sorted without regard to case (AnsiLessText), equal lines in the
// order they came in, as the duplicate database and the automatic-whitelist data keep them. A
// line costs its bytes and a 16-byte entry: the text sits in large shared blocks, the entries
// in sorted runs of at most a few hundred, so a line goes in without a tree node or a string of
// its own and without moving the others. Views and iterators stay valid until the next change,
// except the views insert and keep return, which hold until clear. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vel {

class SortedLines {
  struct Entry {
    const char* text;
    uint32_t size;
    bool marked;
    std::string_view view() const { return {text, size}; }
  };

 public:
  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    std::string_view operator*() const { return entry().view(); }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& o) const {
      return m_run == o.m_run && m_index == o.m_index;
    }
    // Whether the line was inserted marked.
    bool marked() const { return entry().marked; }

   private:
    friend class SortedLines;
    const_iterator(const SortedLines* owner, size_t run, size_t index)
        : m_owner(owner), m_run(run), m_index(index) {}
    const Entry& entry() const { return m_owner->m_runs[m_run][m_index]; }
    const SortedLines* m_owner = nullptr;
    size_t m_run = 0, m_index = 0;
  };

  SortedLines() = default;
  SortedLines(const SortedLines&) = delete;
  SortedLines& operator=(const SortedLines&) = delete;
  SortedLines(SortedLines&&) = default;
  SortedLines& operator=(SortedLines&&) = default;

  // Adds the line after the lines equal to it; returns the kept text.
  std::string_view insert(std::string_view line, bool marked = false);
  // Keeps a copy of the text without adding it to the sorted lines.
  std::string_view keep(std::string_view text);

  const_iterator begin() const { return {this, 0, 0}; }
  const_iterator end() const { return {this, m_runs.size(), 0}; }
  // The first line not less than key; the first line greater than key.
  const_iterator lower_bound(std::string_view key) const;
  const_iterator upper_bound(std::string_view key) const;
  // The first line equal to line (without regard to case), or end.
  const_iterator find(std::string_view line) const;
  bool contains(std::string_view line) const { return find(line) != end(); }

  void erase(const_iterator first, const_iterator last);
  // Takes away the lines equal to line; how many they were.
  size_t erase(std::string_view line);
  // Takes away the lines for which pred(line, marked) holds; how many they were.
  size_t erase_if(const std::function<bool(std::string_view, bool)>& pred);
  void clearMarks();
  void clear();

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

 private:
  // A run splits in two above this many entries.
  static constexpr size_t kMaxRun = 512;
  // Text is kept in blocks of this size; a longer line gets a block of its own.
  static constexpr size_t kTextBlock = 64 * 1024;

  const_iterator at(size_t run, size_t index) const;
  size_t makeRoom(size_t run, const std::function<bool(const Entry&)>& after);
  void dropEmptyRuns();

  std::vector<std::vector<Entry>> m_runs;  // sorted, none empty
  size_t m_size = 0;
  std::vector<std::unique_ptr<char[]>> m_text;
  size_t m_textLeft = 0;  // free bytes at the end of the last text block
};

}  // namespace vel
