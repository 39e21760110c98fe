// The messages of an mbox file, one at a time, as GMime's mbox parser splits them at their
// "From " lines. The text of each message is taken from the file as it stands (from its
// "From " line to the next one), so the importer sees the same bytes as in a message file.
//
// Not thread-safe: one reader per thread. GMime stays inside mboxreader.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mailhost {

class MboxReader {
 public:
  // Throws MimeImportError when the file cannot be opened.
  explicit MboxReader(const std::filesystem::path& file);
  ~MboxReader();
  MboxReader(const MboxReader&) = delete;
  MboxReader& operator=(const MboxReader&) = delete;

  // The next message, or nullopt at the end. Throws MimeImportError when the file cannot be
  // read any further.
  std::optional<std::string> next();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// Whether the text starts as an mbox file does (a "From " line).
bool looksLikeMbox(std::string_view start);

}  // namespace mailhost
