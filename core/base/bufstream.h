// A file stream with one buffer of up to 32767 bytes for the many small reads and writes of
// the record files (filter.dat, BLAST files, languages.def).
//
// Read errors and short reads raise EStreamError as Delphi's streams do; write errors raise
// too (a full disk must not truncate a file silently). Whole-file rewrites use
// fmCreateAtomic: the data goes to a temporary file that Commit renames into place; without
// Commit (an exception on the way) the old file stays untouched. One thread per stream.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class AtomicFileWriter;

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Open modes (share flags are accepted and have no effect on Linux).
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareDenyNone = 0x0040;
constexpr uint32_t fmCreate = 0xFFFF;
// Create through a temporary file; Commit replaces the target.
constexpr uint32_t fmCreateAtomic = 0x10000;

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TBufStream {
 public:
  static constexpr int kMaxBufSize = 32767;

  // Opens fileName (EFOpenError "Cannot open file <name>" / EFCreateError "Cannot create file
  // <name>"); bufSize above 32767 is cut to 32767; 0 raises "STREAMS: Zero size not allowed
  // here!".
  TBufStream(std::string fileName, uint32_t mode, int bufSize = 32768);
  // A whole-file rewrite through a writer the caller set up (temporary folder, batch): as
  // fmCreateAtomic, Commit renames it into place.
  TBufStream(std::unique_ptr<AtomicFileWriter> writer, int bufSize = 32768);
  // Writes pending bytes (a failure is logged; call Flush or Commit to see it raised) and
  // closes. In fmCreateAtomic mode without Commit the temporary file is removed.
  ~TBufStream();
  TBufStream(const TBufStream&) = delete;
  TBufStream& operator=(const TBufStream&) = delete;

  // Copies up to count bytes; raises "STREAMS: Stream read error." when the file ends first.
  int64_t Read(void* buffer, int64_t count);
  // Buffers count bytes; raises "STREAMS: Stream write error." when the file write fails.
  int64_t Write(const void* buffer, int64_t count);
  // Seek(0, soCurrent) gives the logical position; other seeks write pending bytes first.
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  int64_t Position() { return Seek(0, soCurrent); }
  // File size, plus pending bytes when the last operation was a write.
  int64_t GetSize();

  // Read exactly count bytes or raise (Delphi's ReadBuffer/WriteBuffer).
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  void WriteString(std::string_view s) { WriteBuffer(s.data(), static_cast<int64_t>(s.size())); }

  // Writes pending bytes to the file; raises EStreamError on failure.
  void Flush();
  // fmCreateAtomic: Flush, sync and rename over the target; raises EStreamError on failure.
  // For other modes the same as Flush.
  void Commit();

  const std::string& FileName() const { return m_fileName; }

 private:
  void initBuffer(int bufSize);
  void prepareRead();
  void prepareWrite();
  int refill(int wanted);
  void writeOut(const char* data, size_t size);

  const std::string m_fileName;
  int m_fd = -1;
  bool m_ownsFd = true;
  std::unique_ptr<AtomicFileWriter> m_atomic;
  std::vector<char> m_buffer;
  int m_bufSize = 0;
  int m_bufPos = 0;
  int m_validBytes = 0;
  bool m_lastWasWrite = false;
  bool m_eof = false;
  const bool m_raiseOnReadError = true;
};

}  // namespace vel
