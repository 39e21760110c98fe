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

template <class Lines>
void writeLines(const std::string& fileName, const Lines& lines) {
  size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  WriteFileAtomic(fileName, text);
}

}  // namespace

void writeTextLines(const std::string& fileName, const std::vector<std::string>& lines) {
  writeLines(fileName, lines);
}

void writeTextLineViews(const std::string& fileName, const std::vector<std::string_view>& lines) {
  writeLines(fileName, lines);
}

}  // namespace vel
