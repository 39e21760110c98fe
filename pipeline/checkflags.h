// The bits of [special] checkflags: kinds of messages the worker does not check. The values
// are part of user.ini; bits of no kind are kept (and logged) but mean nothing.
#pragma once

#include <cstdint>

namespace vel {

enum class TCheckFlag : int32_t {
  Unread = 0x01,
  Read = 0x02,
  Private = 0x04,
  Confidential = 0x08,
  HighImportance = 0x10,
  LowImportance = 0x20,
  NormalImportance = 0x40,
  Personal = 0x80,
};

// Whether Flag is among the bits of Flags (the key's value).
constexpr bool HasCheckFlag(int32_t Flags, TCheckFlag Flag) {
  return (Flags & static_cast<int32_t>(Flag)) != 0;
}

}  // namespace vel
