// A file kept open for appending: each Append reaches the file at once (one write, no sync;
// the page cache keeps it when the process is killed), as AppendToFile does, without opening
// and closing the file every time. Whoever replaces or removes the file calls Close first, so
// that the next Append opens the new one. Every file operation goes through files().
// Not thread-safe: the owner serialises use.
#pragma once

#include <string>
#include <string_view>

namespace vel {

class AppendFile {
 public:
  explicit AppendFile(std::string FileName);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Appends Data (the file is created when missing). Raises EFileError on failure, after
  // cutting off what was written, and closes the file.
  void Append(std::string_view Data);
  // Closes the file; the next Append opens it again.
  void Close() noexcept;
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& FileName() const { return m_fileName; }

 private:
  const std::string m_fileName;
  int m_fd = -1;
};

}  // namespace vel
