/*
 * Pins the checksum values that rule ids rest on, including the length quirk.
 */
#include "core/base/crc16.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

TEST(Crc16, KnownValuesAndTheLengthQuirk) {
  EXPECT_EQ(Crc16(""), 0x0000);
  EXPECT_EQ(Crc16("abc"), 0x2D87);
  std::string s300(300, '\0');
  for (int i = 0; i < 300; ++i) s300[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(Crc16(s300), Crc16(s300.substr(0, 44)));  // only length mod 256 bytes count
  // No byte counts here, so 0xFFFF complemented gives 0, as for the empty text.
  EXPECT_EQ(Crc16(std::string(256, 'q')), 0x0000);
  EXPECT_NE(Crc16("abd"), Crc16("abc"));
}

}  // namespace
}  // namespace vel
