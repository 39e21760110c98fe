/*
 * Reads and writes the rule file's fixed-width numbers and int32-length-prefixed text over a
 * TBufStream, copying the host's raw bytes. The reader counts its own position against the stream
 * size so that text lengths can be checked before any allocation.
 */
#include "core/engines/recordio.h"

#include <bit>
#include <cstring>
#include <limits>

#include "core/base/bufstream.h"

namespace vel {

// Values are copied in native byte order, so the file layout matches only on little-endian hosts.
static_assert(std::endian::native == std::endian::little, "the rule file is little-endian");

RecordReader::RecordReader(TBufStream& stream)
    : m_stream(stream), m_pos(stream.Position()), m_size(stream.GetSize()) {}

void RecordReader::read(void* buffer, int64_t count) {
  m_stream.ReadBuffer(buffer, count);
  // m_pos advances only through reads made by this reader; reads done directly on the stream leave
  // it stale.
  m_pos += count;
}

uint8_t RecordReader::byte() {
  uint8_t v = 0;
  read(&v, 1);
  return v;
}

uint16_t RecordReader::uint16() {
  uint16_t v = 0;
  read(&v, 2);
  return v;
}

int32_t RecordReader::int32() {
  int32_t v = 0;
  read(&v, 4);
  return v;
}

double RecordReader::float64() {
  double v = 0;
  read(&v, 8);
  return v;
}

std::string RecordReader::text() {
  const int32_t n = int32();
  if (n < 0) throw ERecordFormat("negative text length");
  // Checked before allocating, so a corrupt length cannot request a huge string.
  if (n > bytesLeft()) throw ERecordFormat("text length past the end of the file");
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) read(s.data(), n);
  return s;
}

void RecordWriter::byte(uint8_t v) { m_stream.WriteBuffer(&v, 1); }
void RecordWriter::uint16(uint16_t v) { m_stream.WriteBuffer(&v, 2); }
void RecordWriter::int32(int32_t v) { m_stream.WriteBuffer(&v, 4); }
void RecordWriter::float64(double v) { m_stream.WriteBuffer(&v, 8); }

void RecordWriter::text(const std::string& v) {
  if (v.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw ERecordFormat("text too long for the rule file");
  }
  // No terminator follows the bytes; "ab" is written as 02 00 00 00 'a' 'b'.
  int32(static_cast<int32_t>(v.size()));
  m_stream.WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
}

}  // namespace vel
