// Whole-file writes that readers never see half done (temporary file of a unique name in the
// same folder, fsync, rename), appends, and whole-file reads with a size bound. Every file
// operation goes through files() (core/base/fileservice.h).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base/fileservice.h"

namespace vel {

class TSyncBatch;

// Raised on a failed file operation; what() names the file and the system error, error()
// is that error's number (0 when no system call failed).
class EFileError : public std::runtime_error {
 public:
  explicit EFileError(const std::string& what, int error = 0)
      : std::runtime_error(what), m_error(error) {}
  int error() const { return m_error; }

 private:
  int m_error;
};

// Writes data as the whole new content of fileName (synced before the rename, unless it joins
// a batch). Raises EFileError on failure; the old file then stays as it was.
void WriteFileAtomic(const std::string& fileName, std::string_view data,
                     TSyncBatch* batch = nullptr);
// Same, reporting failure by the result instead.
bool TryWriteFileAtomic(const std::string& fileName, std::string_view data) noexcept;

// Appends data to fileName (created when missing) without sync: the page cache keeps it when
// the process is killed. Raises EFileError on failure, and then cuts off what was written.
void AppendToFile(const std::string& fileName, std::string_view data);

// Reads a whole file of at most maxBytes. Returns nothing when it is missing, unreadable or
// larger than maxBytes.
std::optional<std::string> ReadWholeFile(const std::string& fileName,
                                         uint64_t maxBytes = 256ull << 20);

// Copies the regular file from into the new file to, with from's permissions. False with
// errno set when to exists already or a step fails; a failed copy leaves no file at to.
bool CopyNewFile(const std::string& from, const std::string& to) noexcept;

// A temporary file beside the target (or in another folder of the same file system),
// renamed over it by Commit. Without Commit the temporary file is removed. Not thread-safe;
// one writer per object.
class AtomicFileWriter {
 public:
  // Creates the temporary file in tempFolder (ending in '/'; the target's folder when empty);
  // raises EFileError when it cannot. With a batch, commit does not sync: the file joins the
  // batch, whose Sync makes it durable.
  explicit AtomicFileWriter(std::string fileName, const std::string& tempFolder = {},
                            TSyncBatch* batch = nullptr);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends bytes; raises EFileError on a failed write (a full disk, for example).
  void write(const void* data, size_t size);
  void write(std::string_view data) { write(data.data(), data.size()); }
  // Flushes, syncs (unless batched) and renames the temporary file over the target; raises
  // EFileError.
  void commit();
  const std::string& fileName() const { return m_fileName; }
  const std::string& tempName() const { return m_tempName; }
  // The open temporary file (-1 after commit), for callers that also seek (through files()).
  int fd() const { return m_fd; }

 private:
  const std::string m_fileName;
  TSyncBatch* const m_batch;
  std::string m_tempName;
  int m_fd = -1;
  bool m_committed = false;
};

// Opens fileName for appending (made when missing); raises EFileError.
int OpenForAppend(const std::string& fileName);
// Appends data to fd, a file opened for appending; when that fails, nothing of data stays (a
// full disk may take part of it) and EFileError naming fileName is raised.
void AppendAllToFd(int fd, std::string_view data, const std::string& fileName);

// Writes exactly size bytes to fd (retrying short writes) through files; raises EFileError
// naming fileName.
void WriteAllToFd(int fd, const void* data, size_t size, const std::string& fileName,
                  FileService& files = vel::files());

}  // namespace vel
