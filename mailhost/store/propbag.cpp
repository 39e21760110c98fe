/*
 * Keeps MAPI property values in a map keyed by property id, so setting a value of a new type under
 * an id replaces the old one, and lookups check the requested type against the stored one. encode
 * flattens the map into little-endian records behind a three-byte magic: each record is the tag,
 * one 64-bit scalar and length-prefixed bytes. decode rebuilds the bag from those records through
 * set. The free functions convert between 100-ns file times in UTC and DateTime day counts in the
 * process's local time zone, taking the offset from the C library's local-time rules.
 */
#include "mailhost/store/propbag.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "mailhost/api/hosterror.h"
#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

constexpr std::string_view kMagic = "PB1";
// The Unix epoch as a file time, and below it the same instant as a DateTime day count; the
// conversions shift between the two epochs through these.
constexpr std::int64_t kUnixEpochFileTime = 116444736000000000LL;
constexpr double kUnixEpochDays = 25569.0;

void putU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putI64(std::string& out, std::int64_t v) {
  auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
// Reads n bytes little-endian starting at pos; callers check the bounds before calling.
std::uint64_t getLe(std::string_view d, std::size_t pos, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(d[pos + i])) << (8 * i);
  return v;
}

bool isDoubleType(ULONG type) {
  return type == PT_DOUBLE || type == PT_R4 || type == PT_APPTIME;
}
bool isInt64Type(ULONG type) {
  return type == PT_I8 || type == PT_CURRENCY || type == PT_SYSTIME;
}

// Seconds east of UTC for a UTC instant.
long utcOffsetAt(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

const SPropValue* PropBag::find(ULONG tag) const {
  auto it = m_values.find(PROP_ID(tag));
  if (it == m_values.end()) return nullptr;
  ULONG want = PROP_TYPE(tag);
  // PT_UNSPECIFIED matches any stored type; otherwise a type mismatch counts as missing.
  if (want != PT_UNSPECIFIED && PROP_TYPE(it->second.ulPropTag) != want) return nullptr;
  return &it->second;
}

std::optional<SPropValue> PropBag::read(ULONG tag) const {
  if (const SPropValue* v = find(tag)) return *v;
  // Retries without a type, so a string stored as PT_STRING8 can be returned for a PT_UNICODE tag,
  // or the other way round, through stringAs; any other type mismatch stays missing.
  if (const SPropValue* v = find(CHANGE_PROP_TYPE(tag, PT_UNSPECIFIED))) {
    const ULONG have = PROP_TYPE(v->ulPropTag), want = PROP_TYPE(tag);
    const auto isText = [](ULONG type) { return type == PT_STRING8 || type == PT_UNICODE; };
    if (isText(have) && isText(want)) return stringAs(*v, want);
  }
  return std::nullopt;
}

void PropBag::set(const SPropValue& value) {
  // Keyed by id only, so a value of another type under the same id is replaced.
  m_values[PROP_ID(value.ulPropTag)] = value;
}

void PropBag::set(SPropValue&& value) {
  const ULONG id = PROP_ID(value.ulPropTag);
  m_values[id] = std::move(value);
}

bool PropBag::erase(ULONG tag) {
  return m_values.erase(PROP_ID(tag)) > 0;
}

std::string PropBag::string(ULONG tag) const {
  auto v = read(tag);
  // Returns bin of whatever value read found.
  return v ? std::move(v->bin) : std::string();
}

std::int32_t PropBag::integer(ULONG tag, std::int32_t fallback) const {
  auto v = find(tag);
  // Needs the exact type or PT_UNSPECIFIED; a value of another type yields fallback.
  return v ? v->l : fallback;
}

std::int64_t PropBag::time(ULONG tag) const {
  auto v = find(tag);
  return v ? v->li : 0;
}

std::size_t PropBag::byteSize() const {
  std::size_t n = 0;
  // Counts 16 header bytes per record (tag, scalar, length) plus its bytes; encode adds the magic
  // and the count to this when it reserves.
  for (const auto& [id, v] : m_values) n += 16 + v.bin.size();
  return n;
}

std::string PropBag::encode() const {
  std::string out;
  out.reserve(kMagic.size() + 4 + byteSize());
  out += kMagic;
  putU32(out, static_cast<std::uint32_t>(m_values.size()));
  for (const auto& [id, v] : m_values) {
    ULONG type = PROP_TYPE(v.ulPropTag);
    putU32(out, v.ulPropTag);
    // Each record has one 64-bit scalar: the 32-bit l widened by default, li for the 64-bit types,
    // and the bit pattern of dbl for the floating types, PT_R4 included.
    std::int64_t scalar = v.l;
    if (isInt64Type(type)) scalar = v.li;
    if (isDoubleType(type)) std::memcpy(&scalar, &v.dbl, sizeof scalar);
    putI64(out, scalar);
    putU32(out, static_cast<std::uint32_t>(v.bin.size()));
    out += v.bin;
  }
  return out;
}

PropBag PropBag::decode(std::string_view data) {
  auto corrupt = [] { return HostError(MAPI_E_CORRUPT_DATA, "damaged property bag"); };
  PropBag bag;
  if (data.empty()) return bag;
  // Empty input was an empty bag above; any other input needs the magic and a four-byte count, so
  // at least 3 + 4 = 7 bytes.
  if (data.substr(0, 3) != kMagic || data.size() < 7) throw corrupt();
  std::size_t pos = 3;
  std::uint32_t count = static_cast<std::uint32_t>(getLe(data, pos, 4));
  pos += 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    // pos never exceeds size here, so the subtraction cannot wrap; each record needs 16 header
    // bytes.
    if (data.size() - pos < 16) throw corrupt();
    SPropValue v;
    v.ulPropTag = static_cast<ULONG>(getLe(data, pos, 4));
    auto scalar = static_cast<std::int64_t>(getLe(data, pos + 4, 8));
    auto len = static_cast<std::size_t>(getLe(data, pos + 12, 4));
    pos += 16;
    // len comes from the data, so it is checked against the remaining bytes before substr.
    if (data.size() - pos < len) throw corrupt();
    v.bin.assign(data.substr(pos, len));
    pos += len;
    ULONG type = PROP_TYPE(v.ulPropTag);
    if (isInt64Type(type))
      v.li = scalar;
    else if (isDoubleType(type))
      std::memcpy(&v.dbl, &scalar, sizeof scalar);
    else
      v.l = static_cast<std::int32_t>(scalar);
    // If the data holds an id twice, the later record wins.
    bag.set(v);
  }
  // Bytes left after the counted records also mean damaged data.
  if (pos != data.size()) throw corrupt();
  return bag;
}

DateTime fileTimeToDateTime(std::int64_t fileTime) {
  // Zero maps to zero in both directions, not to the epoch.
  if (fileTime == 0) return DateTime{0};
  // Division truncates toward zero, so before the Unix epoch the remainder is negative and frac
  // carries the sign: one tick before gives seconds 0 and frac -1e-7.
  std::int64_t unixSecs = (fileTime - kUnixEpochFileTime) / 10000000;
  double frac = static_cast<double>((fileTime - kUnixEpochFileTime) % 10000000) / 1e7;
  // Takes the offset in force at that UTC instant, so times in summer and winter get different
  // shifts.
  long offset = utcOffsetAt(static_cast<std::time_t>(unixSecs));
  return DateTime{kUnixEpochDays + (static_cast<double>(unixSecs + offset) + frac) / 86400.0};
}

std::int64_t dateTimeToFileTime(DateTime value) {
  if (value.value == 0) return 0;
  double localSecs = (value.value - kUnixEpochDays) * 86400.0;
  auto approx = static_cast<std::time_t>(std::llround(localSecs));
  // Local seconds are not a UTC instant, so the offset at approx first gives a guess at the UTC
  // instant, and the offset there is the one used. Example: local 12:00 in a zone at +3600 looks
  // up the offset at 11:00 UTC, gets +3600 again and yields 11:00 UTC.
  long offset = utcOffsetAt(approx - utcOffsetAt(approx));
  double utc = localSecs - static_cast<double>(offset);
  return kUnixEpochFileTime + static_cast<std::int64_t>(std::llround(utc * 1e7));
}

std::int64_t unixToFileTime(std::int64_t unixSeconds) {
  // One second is 10,000,000 file-time units.
  return kUnixEpochFileTime + unixSeconds * 10000000;
}

}  // namespace mailhost
