/*
 * Measures the heap footprint of run-time values, builds typed and Variant values, and implements
 * the bit-string operations behind Pascal sets. MemoryWalk collects strings and heap cells as
 * values are reported, then total() drains its queue, with each cell reporting its own children in
 * turn. A set is a 32-byte string with one bit per ordinal 0..255. Shorter strings, the empty one
 * included, are padded with zero bytes before they are combined.
 */
#include "pascal/value.h"

namespace pascal {

// A string whose capacity fits within an empty string's own buffer counts as zero bytes. A longer
// one counts its capacity plus one byte for the terminator.
void MemoryWalk::string(const std::string& s) {
  // Short strings live inside the value.
  if (s.capacity() > std::string().capacity()) m_total += s.capacity() + 1;
}

void MemoryWalk::value(const Value& v) {
  string(v.s);
  // m_seen is keyed on the cell's address, so a cell shared by many values, or reached again
  // through a cycle, is queued and counted once.
  if (v.p && m_seen.insert(v.p.get()).second) m_pending.push_back(v.p.get());
}

std::size_t MemoryWalk::total() {
  while (!m_pending.empty()) {
    const HeapCell* cell = m_pending.back();
    m_pending.pop_back();
    // measure may queue further cells through value(), so the loop runs until no new cells appear.
    cell->measure(*this);
  }
  return m_total;
}

void Aggregate::measure(MemoryWalk& walk) const {
  walk.bytes(sizeof(*this) + items.capacity() * sizeof(Value));
  for (const Value& v : items) walk.value(v);
}

Value Value::ofInt(std::int64_t v) {
  Value r;
  r.i = v;
  return r;
}

Value Value::ofReal(double v) {
  Value r;
  r.d = v;
  return r;
}

Value Value::ofString(std::string v) {
  Value r;
  r.s = std::move(v);
  return r;
}

Value Value::ofBool(bool v) {
  Value r;
  r.i = v ? 1 : 0;
  return r;
}

Value Value::varInt(std::int64_t v) {
  Value r = ofInt(v);
  r.vt = VarType::Integer;
  return r;
}

Value Value::varReal(double v) {
  Value r = ofReal(v);
  r.vt = VarType::Real;
  return r;
}

Value Value::varString(std::string v) {
  Value r = ofString(std::move(v));
  r.vt = VarType::String;
  return r;
}

Value Value::varBool(bool v) {
  Value r = ofBool(v);
  r.vt = VarType::Boolean;
  return r;
}

Value Value::varDate(double v) {
  Value r = ofReal(v);
  r.vt = VarType::Date;
  return r;
}

Value Value::varNull() {
  Value r;
  r.vt = VarType::Null;
  return r;
}

namespace sets {

namespace {
constexpr std::size_t kBytes = 32;

std::string padded(const std::string& a) {
  std::string r = a;
  r.resize(kBytes, '\0');
  return r;
}
}  // namespace

bool contains(const std::string& bits, std::int64_t n) {
  if (n < 0 || n > 255 || bits.size() < kBytes) return false;
  // Ordinal n sits in byte n >> 3 at bit n & 7; for 10 that is byte 1, bit 2.
  return (static_cast<unsigned char>(bits[n >> 3]) >> (n & 7)) & 1;
}

void add(std::string& bits, std::int64_t n) {
  if (n < 0 || n > 255) return;
  // Growing the string to 32 bytes first lets an empty set take its first member.
  bits.resize(kBytes, '\0');
  bits[n >> 3] = static_cast<char>(bits[n >> 3] | (1 << (n & 7)));
}

void remove(std::string& bits, std::int64_t n) {
  if (n < 0 || n > 255 || bits.size() < kBytes) return;
  bits[n >> 3] = static_cast<char>(bits[n >> 3] & ~(1 << (n & 7)));
}

std::string unite(const std::string& a, const std::string& b) {
  std::string r = padded(a), o = padded(b);
  for (std::size_t k = 0; k < kBytes; ++k) r[k] = static_cast<char>(r[k] | o[k]);
  return r;
}

std::string intersect(const std::string& a, const std::string& b) {
  std::string r = padded(a), o = padded(b);
  for (std::size_t k = 0; k < kBytes; ++k) r[k] = static_cast<char>(r[k] & o[k]);
  return r;
}

std::string subtract(const std::string& a, const std::string& b) {
  std::string r = padded(a), o = padded(b);
  for (std::size_t k = 0; k < kBytes; ++k) r[k] = static_cast<char>(r[k] & ~o[k]);
  return r;
}

bool equal(const std::string& a, const std::string& b) {
  return padded(a) == padded(b);
}

bool subset(const std::string& a, const std::string& b) {
  std::string x = padded(a), y = padded(b);
  for (std::size_t k = 0; k < kBytes; ++k)
    if (x[k] & ~y[k]) return false;
  return true;
}

}  // namespace sets
}  // namespace pascal
