/*
 * Keeps lines in case-insensitive order as a vector of sorted runs whose entries point into shared
 * text blocks. insert copies the text with keep, picks a run by the runs' last lines, and calls
 * makeRoom when that run is full. Lookups search the runs' last lines first, then one run. An
 * iterator is a run and index pair, and a position just past a run becomes the next run's start,
 * so end is always {runs.size(), 0}.
 */
#include "core/engines/sortedlines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/base/ansitext.h"

namespace vel {

namespace {

bool less(std::string_view a, std::string_view b) {
  return AnsiLessText{}(a, b);
}

}  // namespace

SortedLines::const_iterator& SortedLines::const_iterator::operator++() {
  // Going to the next run at index 0 relies on no run being empty, which dropEmptyRuns keeps after
  // erasures.
  if (++m_index == m_owner->m_runs[m_run].size()) {
    ++m_run;
    m_index = 0;
  }
  return *this;
}

std::string_view SortedLines::keep(std::string_view text) {
  // Entry stores the size as uint32_t, so longer text cannot be held.
  if (text.size() > UINT32_MAX) throw std::length_error("SortedLines: line too long");
  if (text.empty()) return {};
  char* to = nullptr;
  // Text over a quarter block (16384 bytes) gets an exact-size allocation. Putting it before the
  // last block keeps back() the block m_textLeft describes; with no block yet it goes at the end,
  // m_textLeft stays 0, and the next short text opens a fresh block.
  if (text.size() > kTextBlock / 4) {
    // Placed before the block in use, whose free end stays usable.
    auto own = std::make_unique<char[]>(text.size());
    to = own.get();
    m_text.insert(m_text.empty() ? m_text.end() : m_text.end() - 1, std::move(own));
  } else {
    if (text.size() > m_textLeft) {
      m_text.push_back(std::make_unique<char[]>(kTextBlock));
      m_textLeft = kTextBlock;
    }
    to = m_text.back().get() + (kTextBlock - m_textLeft);
    m_textLeft -= text.size();
  }
  std::memcpy(to, text.data(), text.size());
  return {to, text.size()};
}

std::string_view SortedLines::insert(std::string_view line, bool marked) {
  const std::string_view kept = keep(line);
  const Entry e{kept.data(), static_cast<uint32_t>(kept.size()), marked};
  // The first run whose last line is greater than the new one; else the last run, at its end.
  const auto after = [&](const Entry& x) { return !less(line, x.view()); };
  // Runs are sorted and follow each other, so the predicate holds for a prefix of runs; r is the
  // first run whose last line is greater than line.
  auto r = static_cast<size_t>(
      std::partition_point(m_runs.begin(), m_runs.end(),
                           [&](const std::vector<Entry>& run) { return after(run.back()); }) -
      m_runs.begin());
  if (r == m_runs.size()) {
    // Past the last line: a full last run is followed by a new one, so that lines added in
    // order fill their runs.
    if (m_runs.empty() || m_runs.back().size() >= kMaxRun) {
      m_runs.emplace_back().reserve(kMaxRun);
      r = m_runs.size() - 1;
    } else {
      --r;
    }
  } else if (m_runs[r].size() >= kMaxRun) {
    r = makeRoom(r, after);
  }
  auto& run = m_runs[r];
  run.insert(std::partition_point(run.begin(), run.end(), after), e);
  ++m_size;
  return kept;
}

// A full run passes lines to a neighbour with room, else is halved; lines that go in out of
// order would leave most runs half empty otherwise; both keep room for the new line. The run
// where the new line now belongs.
size_t SortedLines::makeRoom(size_t r, const std::function<bool(const Entry&)>& after) {
  auto& full = m_runs[r];
  // Half the neighbour's free slots, at least one; with two or more free, the neighbour keeps a
  // free slot. E.g. next holds 500: room 12, 6 lines move, both runs end at 506.
  const auto moved = [](size_t room) {
    return static_cast<std::ptrdiff_t>(std::max<size_t>(1, room / 2));
  };
  if (r + 1 < m_runs.size() && m_runs[r + 1].size() + 2 <= kMaxRun) {
    auto& next = m_runs[r + 1];
    const auto from = full.end() - moved(kMaxRun - next.size());
    next.insert(next.begin(), from, full.end());
    full.erase(from, full.end());
    // A new line not less than the full run's new last line belongs at the front of next.
    return after(full.back()) ? r + 1 : r;
  }
  if (r > 0 && m_runs[r - 1].size() + 2 <= kMaxRun) {
    auto& previous = m_runs[r - 1];
    const auto to = full.begin() + moved(kMaxRun - previous.size());
    previous.insert(previous.end(), full.begin(), to);
    full.erase(full.begin(), to);
    return after(previous.back()) ? r : r - 1;
  }
  // Neither neighbour has two free slots: the upper 256 entries become a new run after r.
  const auto half = full.begin() + static_cast<std::ptrdiff_t>(kMaxRun / 2);
  std::vector<Entry> upper;
  upper.reserve(kMaxRun);
  upper.assign(half, full.end());
  full.erase(half, full.end());
  m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(r) + 1, std::move(upper));
  // m_runs[r] is read again because inserting into m_runs invalidated the reference full.
  return after(m_runs[r].back()) ? r + 1 : r;
}

SortedLines::const_iterator SortedLines::at(size_t run, size_t index) const {
  // Lets a position just past a run's last entry compare equal to what operator++ yields there.
  if (run < m_runs.size() && index == m_runs[run].size()) return {this, run + 1, 0};
  return {this, run, index};
}

SortedLines::const_iterator SortedLines::lower_bound(std::string_view key) const {
  const auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                        [&](const auto& r) { return less(r.back().view(), key); });
  if (run == m_runs.end()) return end();
  const auto i = std::partition_point(run->begin(), run->end(),
                                      [&](const Entry& x) { return less(x.view(), key); });
  return at(static_cast<size_t>(run - m_runs.begin()), static_cast<size_t>(i - run->begin()));
}

SortedLines::const_iterator SortedLines::upper_bound(std::string_view key) const {
  const auto run = std::partition_point(m_runs.begin(), m_runs.end(),
                                        [&](const auto& r) { return !less(key, r.back().view()); });
  if (run == m_runs.end()) return end();
  const auto i = std::partition_point(run->begin(), run->end(),
                                      [&](const Entry& x) { return !less(key, x.view()); });
  return at(static_cast<size_t>(run - m_runs.begin()), static_cast<size_t>(i - run->begin()));
}

SortedLines::const_iterator SortedLines::find(std::string_view line) const {
  const auto it = lower_bound(line);
  // lower_bound gives a line not less than line; it is equal without regard to case unless line is
  // less than it.
  return it == end() || less(line, *it) ? end() : it;
}

void SortedLines::erase(const_iterator first, const_iterator last) {
  // Indexes stay valid here because each run only erases within itself and empty runs are dropped
  // only afterwards; a last of end stops at m_runs.size().
  for (size_t r = first.m_run; r < m_runs.size() && r <= last.m_run; ++r) {
    auto& run = m_runs[r];
    const size_t from = r == first.m_run ? first.m_index : 0;
    const size_t to = r == last.m_run ? last.m_index : run.size();
    if (from >= to) continue;
    run.erase(run.begin() + static_cast<std::ptrdiff_t>(from),
              run.begin() + static_cast<std::ptrdiff_t>(to));
    m_size -= to - from;
  }
  dropEmptyRuns();
}

size_t SortedLines::erase(std::string_view line) {
  const size_t before = m_size;
  erase(lower_bound(line), upper_bound(line));
  return before - m_size;
}

size_t SortedLines::erase_if(const std::function<bool(std::string_view, bool)>& pred) {
  const size_t before = m_size;
  for (auto& run : m_runs)
    m_size -= std::erase_if(run, [&](const Entry& e) { return pred(e.view(), e.marked); });
  dropEmptyRuns();
  return before - m_size;
}

void SortedLines::clearMarks() {
  for (auto& run : m_runs)
    for (auto& e : run) e.marked = false;
}

void SortedLines::clear() {
  m_runs.clear();
  m_size = 0;
  // Freeing the text blocks ends every view insert and keep returned; erasures leave them in
  // place.
  m_text.clear();
  m_textLeft = 0;
}

void SortedLines::dropEmptyRuns() {
  std::erase_if(m_runs, [](const std::vector<Entry>& r) { return r.empty(); });
}

}  // namespace vel
