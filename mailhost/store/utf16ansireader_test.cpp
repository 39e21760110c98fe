#include "mailhost/store/utf16ansireader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "mailhost/store/textprops.h"

namespace mailhost {
namespace {

// A UTF-16 text whose pieces end inside surrogate pairs for many piece sizes, with a lone
// surrogate and a last odd byte.
std::string sampleUtf16() {
  std::string utf8;
  for (int i = 0; i < 40; ++i)
    utf8 += "ab\xF0\x9F\x93\xA7\xC3\xBC\r\n\xE6\x97\xA5" + std::string(i % 3, 'x');
  return utf8ToUtf16(utf8) + std::string("\x00\xDC", 2) + utf8ToUtf16("end") + "z";
}

}  // namespace

TEST(Utf16AnsiReader, ReadsTheOneGoFormAtAnyOffsetForEveryPieceSize) {
  const std::string utf16 = sampleUtf16();
  std::string expected;
  utf16ToAnsi(utf16, expected);
  for (std::size_t piece : {8, 9, 10, 11, 16, 37, 1000, 1 << 20}) {
    int reads = 0;
    const Utf16AnsiReader::ReadFn source = [&](std::uint64_t at, char* out, std::size_t n) {
      ++reads;
      const std::size_t count = std::min<std::size_t>(n, utf16.size() - at);
      std::memcpy(out, utf16.data() + at, count);
      return count;
    };
    EXPECT_EQ(Utf16AnsiReader(utf16.size(), source, piece).all(), expected) << piece;
    Utf16AnsiReader reader(utf16.size(), source, piece);
    // Forward, back to the start, into the middle and past the end.
    for (std::uint64_t at :
         {std::uint64_t{0}, std::uint64_t{expected.size() / 2}, std::uint64_t{1},
          std::uint64_t{expected.size() - 3}, std::uint64_t{7}, std::uint64_t{expected.size()}}) {
      std::string got(25, '\0');
      got.resize(reader.read(at, got.data(), got.size()));
      EXPECT_EQ(got, expected.substr(at, 25)) << "piece " << piece << ", offset " << at;
    }
    EXPECT_EQ(reader.size(), expected.size()) << piece;
    reads = 0;
    std::string got(expected.size(), '\0');
    ASSERT_EQ(reader.read(0, got.data(), got.size()), expected.size());
    EXPECT_EQ(got, expected);
    // A piece leaves at most the three bytes of a cut pair for the next one.
    EXPECT_LE(reads, static_cast<int>(utf16.size() / (std::max<std::size_t>(piece, 8) - 3) + 2))
        << "read again once, piece by piece";
  }
  EXPECT_EQ(Utf16AnsiReader(0, nullptr).all(), "");
  EXPECT_EQ(Utf16AnsiReader(0, nullptr).size(), 0u);
}

}  // namespace mailhost
