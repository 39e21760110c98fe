// The 8-bit form (utf16ToAnsi) of a UTF-16LE value that is read from elsewhere in
// pieces, in bounded memory and with random access: the value is converted a piece at a time,
// and where each piece began in both forms is noted, so that a read further back starts at the
// piece it lies in rather than at the beginning.
//
// Not locked: one user at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mailhost {

class Utf16AnsiReader {
 public:
  // Up to n bytes of the UTF-16 value from offset (fewer only at its end); may throw.
  using ReadFn = std::function<std::size_t(std::uint64_t offset, char* out, std::size_t n)>;
  static constexpr std::size_t kPiece = 1 << 20;  // UTF-16 bytes converted at a time

  Utf16AnsiReader(std::uint64_t utf16Size, ReadFn read, std::size_t piece = kPiece);

  // The size of the 8-bit form; the first call converts what has not been converted yet.
  std::uint64_t size();
  // Up to n bytes of the 8-bit form from offset (fewer only at its end).
  std::size_t read(std::uint64_t offset, char* out, std::size_t n);
  // The whole 8-bit form.
  std::string all();

 private:
  // Where a piece begins, in the 8-bit form and in the value.
  struct Mark {
    std::uint64_t ansiAt = 0;
    std::uint64_t utf16At = 0;
  };
  // Converts piece k (k < m_marks.size()) into m_ansi; converting the last piece known notes
  // where the next one begins, or the size when it was the last one.
  void convert(std::size_t k);
  // The piece holding 8-bit offset `at`, converted; false when `at` lies past the end.
  bool seek(std::uint64_t at);

  const std::uint64_t m_utf16Size;
  const ReadFn m_read;
  const std::size_t m_piece;
  std::vector<Mark> m_marks{Mark{}};  // the pieces converted so far and the next one
  std::optional<std::uint64_t> m_size;
  std::optional<std::size_t> m_current;  // the piece in m_ansi
  std::string m_utf16;                   // the bytes read of the current piece
  std::string m_ansi;                    // its 8-bit form
};

}  // namespace mailhost
