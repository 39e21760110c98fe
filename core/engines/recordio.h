// Little-endian field reader and writer of the rule file's records over TBufStream.
//
// A text is a signed 32-bit length N and N bytes. The reader checks every length against the
// bytes left in the stream: a negative length or one past the end raises ERecordFormat before
// anything is allocated. Short reads raise EStreamError (from the stream).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vel {

class TBufStream;

class ERecordFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tag bytes of the rule file; part of the file format.
struct RecordTag {
  static constexpr uint8_t kRecord = 1;        // file tag, record open and close
  static constexpr uint8_t kSubFilters = 2;    // block of sub-rule records
  static constexpr uint8_t kReservedDate = 3;  // block of the reserved date
};

class RecordReader {
 public:
  explicit RecordReader(TBufStream& stream);
  uint8_t byte();
  uint16_t uint16();
  int32_t int32();
  double float64();
  std::string text();
  int64_t bytesLeft() const { return m_size - m_pos; }

 private:
  void read(void* buffer, int64_t count);

  TBufStream& m_stream;
  int64_t m_pos;
  const int64_t m_size;
};

class RecordWriter {
 public:
  explicit RecordWriter(TBufStream& stream) : m_stream(stream) {}
  void byte(uint8_t v);
  void uint16(uint16_t v);
  void int32(int32_t v);
  void float64(double v);
  void text(const std::string& v);

 private:
  TBufStream& m_stream;
};

}  // namespace vel
