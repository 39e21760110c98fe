/*
 * Converts a UTF-16LE value fetched through m_read into its 8-bit form one piece at a time,
 * holding only the current piece in m_utf16 and m_ansi. Converting the last known piece appends
 * the Mark for the next one, or sets m_size at the end. So seek, size, read and all first extend
 * m_marks forward, then jump back to any piece already noted.
 */
#include "mailhost/store/utf16ansireader.h"

#include <algorithm>
#include <cstring>

#include "mailhost/store/textprops.h"

namespace mailhost {

Utf16AnsiReader::Utf16AnsiReader(std::uint64_t utf16Size, ReadFn read, std::size_t piece)
    // Room for a surrogate pair and more, so that every piece converts something.
    : m_utf16Size(utf16Size), m_read(std::move(read)), m_piece(std::max<std::size_t>(piece, 8)) {
  // An empty value is known to be empty at once, so size() and all() never call m_read, which may
  // then be null.
  if (m_utf16Size == 0) m_size = 0;
}

void Utf16AnsiReader::convert(std::size_t k) {
  if (m_current == k) return;
  // Cleared before reading, so an m_read that throws leaves no piece claimed as held in m_ansi.
  m_current.reset();
  const Mark at = m_marks[k];
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(m_piece, m_utf16Size - at.utf16At));
  m_utf16.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const std::size_t n = m_read(at.utf16At + got, m_utf16.data() + got, want - got);
    if (n == 0) break;
    got += n;
  }
  // A value that ends early ends there.
  const bool last = at.utf16At + got == m_utf16Size || got < want;
  m_ansi.clear();
  // `left` counts the bytes of a pair cut at the piece's end, and the next Mark starts at them so
  // they are read again. For example, an 8-byte piece ending on a high surrogate leaves 2, and the
  // next piece starts at utf16At + 6.
  const std::size_t left = utf16ToAnsi(std::string_view(m_utf16).substr(0, got), m_ansi, last);
  m_current = k;
  // Marks are added only after the last one, and only once, so converting an earlier piece again
  // changes nothing.
  if (k + 1 < m_marks.size() || m_size) return;
  if (last)
    m_size = at.ansiAt + m_ansi.size();
  else
    m_marks.push_back({at.ansiAt + m_ansi.size(), at.utf16At + got - left});
}

bool Utf16AnsiReader::seek(std::uint64_t at) {
  while (!m_size && at >= m_marks.back().ansiAt) convert(m_marks.size() - 1);
  if (m_size && at >= *m_size) return false;
  // The last piece that begins at or before `at`.
  const auto next = std::upper_bound(m_marks.begin(), m_marks.end(), at,
                                     [](std::uint64_t a, const Mark& m) { return a < m.ansiAt; });
  // upper_bound finds the first piece starting after `at`; the one before it holds `at`.
  convert(static_cast<std::size_t>(next - m_marks.begin()) - 1);
  return true;
}

std::uint64_t Utf16AnsiReader::size() {
  while (!m_size) convert(m_marks.size() - 1);
  return *m_size;
}

std::size_t Utf16AnsiReader::read(std::uint64_t offset, char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n && seek(offset + done)) {
    const std::uint64_t pieceAt = m_marks[*m_current].ansiAt;
    const auto from = static_cast<std::size_t>(offset + done - pieceAt);
    const std::size_t count = std::min(n - done, m_ansi.size() - from);
    std::memcpy(out + done, m_ansi.data() + from, count);
    done += count;
  }
  return done;
}

std::string Utf16AnsiReader::all() {
  std::string out;
  out.reserve(static_cast<std::size_t>(m_size.value_or(m_utf16Size / 2)));
  // Converting the last piece known adds the next one.
  for (std::size_t k = 0; k < m_marks.size(); ++k) {
    convert(k);
    out += m_ansi;
  }
  return out;
}

}  // namespace mailhost
