// Plain text files of one entry per line, as the list, cache and duplicate files are kept:
// read in any line-ending style with a size bound, written whole with CR LF line ends and
// replaced atomically, so another thread never reads half a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engines/sortedlines.h"

namespace vel {

// Largest list or cache file read (part of the loading bounds, not of the file format).
constexpr uint64_t kMaxListFileBytes = 64ull << 20;

// The lines of a file; nothing when it is missing, cannot be read, or is larger than maxBytes.
std::optional<std::vector<std::string>> readTextLines(const std::string& fileName,
                                                      uint64_t maxBytes = kMaxListFileBytes);

// Writes every line followed by CR LF, replacing the file atomically. Raises EFileError.
void writeTextLines(const std::string& fileName, const std::vector<std::string>& lines);
void writeTextLineViews(const std::string& fileName, const std::vector<std::string_view>& lines);
void writeSortedLines(const std::string& fileName, const SortedLines& lines);

}  // namespace vel
