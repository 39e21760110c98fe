// A MAPI property bag in memory and its stored form, plus the time conversions of the store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mailhost/api/mapi.h"
#include "mailhost/api/variant.h"

namespace mailhost {

// Keyed by property id: one id has one type at a time.
class PropBag {
 public:
  // The value for `tag`: exact type, or any type when tag's type is PT_UNSPECIFIED. Null when
  // missing or of another type.
  const SPropValue* find(ULONG tag) const;
  // The value for `tag` as find gives it, or a string kept in the other form read as tag's
  // type (PT_STRING8 in the process's code page, PT_UNICODE). Nothing when missing.
  std::optional<SPropValue> read(ULONG tag) const;
  void set(const SPropValue& value);
  void set(SPropValue&& value);
  bool erase(ULONG tag);
  bool has(ULONG tag) const { return find(tag) != nullptr; }
  std::string string(ULONG tag) const;  // as read gives it; empty when missing
  std::int32_t integer(ULONG tag, std::int32_t fallback = 0) const;
  std::int64_t time(ULONG tag) const;  // 0 when missing
  std::size_t byteSize() const;
  const std::map<ULONG, SPropValue>& values() const { return m_values; }

  // Stored form (part of the store's file format): "PB1" then per value the tag (u32 LE), the
  // scalar (i64 LE) and the byte length (u32 LE) followed by the bytes. Doubles are stored as
  // their bit pattern in the scalar.
  std::string encode() const;
  // Throws HostError(MAPI_E_CORRUPT_DATA) for damaged data.
  static PropBag decode(std::string_view data);

 private:
  std::map<ULONG, SPropValue> m_values;  // by property id
};

// 100-ns units since 1601-01-01 UTC <-> days since 1899-12-30 local time.
DateTime fileTimeToDateTime(std::int64_t fileTime);
std::int64_t dateTimeToFileTime(DateTime value);
std::int64_t unixToFileTime(std::int64_t unixSeconds);

}  // namespace mailhost
