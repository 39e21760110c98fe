// The messages of an mbox file, one at a time. A message starts at the start of the file or at
// a separator line that follows an empty line: "From ", a sender and a date as mbox writers
// write it (asctime, "Mon Jan  1 00:00:00 2024", with or without seconds and a time zone). A
// separator line without the empty line before it starts a message only when a header follows
// it (a writer left out the empty line after a mail without a last line end); the line right
// after a separator (the mail's own envelope line) never does. Every other line belongs to the
// message, "From " and ">From " lines of a body too. The text of
// a message is what lies between its separator line and the empty line before the next one (or
// the end of the file), so the importer sees the bytes of the mail as the writer got them.
//
// The file is read piece by piece: a message larger than kMimeMaxMessageSize is cut after
// kMimeMaxMessageSize + 1 bytes (the importer notes the cut), and a line of any length is read
// in pieces.
//
// Not thread-safe: one reader per thread.
#pragma once

#include <cstddef>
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
  // read any further; line() then tells where.
  std::optional<std::string> next();

  // The line of the file (from 1) where the message given last starts: its separator line, or
  // line 1 for a file that starts without one. After a read error, the line it stopped at.
  std::size_t line() const;

 private:
  class Impl;
  std::unique_ptr<Impl> m;
};

// Whether the text starts as an mbox file does (a "From " line).
bool looksLikeMbox(std::string_view start);

// Whether a line (its line end taken off) has the shape of an mbox separator: "From ", a
// sender, and a date with weekday, month, day, time (hh:mm or hh:mm:ss) and year, a time zone
// before or after the year, blanks or tabs between them.
bool isMboxSeparator(std::string_view line);

}  // namespace mailhost
