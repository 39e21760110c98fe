/*
 * Reads list files whole under a size bound and writes line collections through one atomic writer.
 * Output is gathered into pieces of about 64 KiB, so a large list never becomes a single string.
 * The file changes only at commit, after every piece has been written.
 */
#include "core/engines/listfiles.h"

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"

namespace vel {

std::optional<std::vector<std::string>> readTextLines(const std::string& fileName,
                                                      uint64_t maxBytes) {
  std::optional<std::string> text = ReadWholeFile(fileName, maxBytes);
  if (!text) return std::nullopt;
  return SplitLines(*text);
}

namespace {

// Written in pieces of about this size, not as one text: a list can be large.
constexpr size_t kWritePiece = 64 * 1024;

// One template serves the vector, string_view and SortedLines writers; any range whose elements
// can be appended to a std::string fits.
template <class Lines>
void writeLines(const std::string& fileName, const Lines& lines) {
  AtomicFileWriter out(fileName);
  std::string piece;
  piece.reserve(kWritePiece);
  for (const auto& l : lines) {
    piece += l;
    piece += "\r\n";
    if (piece.size() >= kWritePiece) {
      out.write(piece);
      piece.clear();
    }
  }
  // The last piece, which may be empty, is written before commit, so every line reaches the file
  // before it is replaced.
  out.write(piece);
  out.commit();
}

}  // namespace

void writeTextLines(const std::string& fileName, const std::vector<std::string>& lines) {
  writeLines(fileName, lines);
}

void writeTextLineViews(const std::string& fileName, const std::vector<std::string_view>& lines) {
  writeLines(fileName, lines);
}

void writeSortedLines(const std::string& fileName, const SortedLines& lines) {
  writeLines(fileName, lines);
}

}  // namespace vel
