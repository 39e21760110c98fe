/*
 * Checks the LZFu code against two fixed vectors byte for byte, both ways and by CRC, then on
 * round trips of both stored forms. It also checks that the streaming compressor gives the same
 * bytes however the text is cut, that damaged input is rejected, that piecewise decoding gives no
 * more than asked, and that output stays within its bounds. Helpers build byte strings from int
 * lists, seeded random text, and a stream whose end marker is cut off. The tests share no state;
 * each one builds its own inputs.
 */
#include "mailhost/store/lzfu.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace mailhost {
namespace {

// Each int becomes one char, so values above 127 land in char as their low byte.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// The two worked examples of the published compressed-RTF format description.
struct Vector {
  const char* name;
  std::string compressed;
  std::string rtf;
};

// Each entry pairs a compressed byte string with the text it must decode to. Entry 0 is also the
// base that the damaged inputs below are made from.
std::vector<Vector> publishedVectors() {
  return {
      {"simple",
       bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1,
              0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32,
              0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09, 0x00, 0x20, 0x62,
              0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0}),
       "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
      {"run through the write position",
       bytes({0x1a, 0x00, 0x00, 0x00, 0x1c, 0x00, 0x00, 0x00, 0x4c, 0x5a,
              0x46, 0x75, 0xe2, 0xd4, 0x4b, 0x51, 0x41, 0x00, 0x04, 0x20,
              0x57, 0x58, 0x59, 0x5a, 0x0d, 0x6e, 0x7d, 0x01, 0x0e, 0xb0}),
       "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"},
  };
}

TEST(Lzfu, DecompressesPublishedVectors) {
  for (const auto& v : publishedVectors()) EXPECT_EQ(lzfuDecompress(v.compressed), v.rtf) << v.name;
}

// Matching byte for byte means the encoder must pick the same matches, tie breaks included, not
// just any valid coding.
TEST(Lzfu, CompressesPublishedVectorsToTheSameBytes) {
  for (const auto& v : publishedVectors()) EXPECT_EQ(lzfuCompress(v.rtf), v.compressed) << v.name;
}

TEST(Lzfu, CrcOfPublishedVectors) {
  for (const auto& v : publishedVectors()) {
    // Header bytes 12 to 15 hold the stored CRC, little-endian; the CRC covers everything after
    // the 16-byte header.
    const auto stored =
        static_cast<std::uint32_t>(static_cast<unsigned char>(v.compressed[12])) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(v.compressed[13])) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(v.compressed[14])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(v.compressed[15])) << 24;
    EXPECT_EQ(lzfuCrc(std::string_view(v.compressed).substr(16)), stored) << v.name;
  }
}

// The mt19937 is seeded, so each case gives the same text on every run. Alphabet 256 puts zeros in
// the text, and a small alphabet such as 3 gives many repeats to match.
std::string randomText(std::size_t n, unsigned seed, int alphabet) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() % alphabet);
  return s;
}

TEST(Lzfu, RoundTrips) {
  // About 3000 lines run far past the 4096-byte dictionary, so writes wrap around it and
  // references read wrapped positions.
  std::string longRtf = "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0 ";
  for (int i = 0; i < 3000; ++i)
    longRtf += "line " + std::to_string(i) + " of a plain text body\\par\r\n";
  longRtf += "}";
  const struct {
    const char* name;
    std::string rtf;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"initial dictionary text", "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}"},
      {"repeated byte", std::string(10000, 'a')},
      {"published simple", "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"},
      {"published run", "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"},
      {"longer than the dictionary", longRtf},
      {"binary with zeros", randomText(20000, 7, 256)},
      {"small alphabet", randomText(50000, 11, 3)},
  };
  for (const auto& c : cases) {
    const std::string packed = lzfuCompress(c.rtf);
    EXPECT_EQ(lzfuDecompress(packed), c.rtf) << c.name;
    // The uncompressed form must give back the same text as the compressed one, the empty text
    // included.
    EXPECT_EQ(lzfuDecompress(lzfuStoreUncompressed(c.rtf)), c.rtf) << c.name;
  }
  // The repeated line shape must shrink the text below a quarter of its size.
  EXPECT_LT(lzfuCompress(longRtf).size(), longRtf.size() / 4);
}

// The compressed form of a text does not depend on how it is cut: pieces of one byte, pieces
// around the window and the dictionary size, and a cut right after the dictionary's last byte.
TEST(Lzfu, CompressesPiecesAsTheWhole) {
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0 ";
  for (int i = 0; i < 2000; ++i) rtf += "line " + std::to_string(i % 97) + " of a body\\par\r\n";
  // The text mixes repeated lines, random 4-symbol text and a 20000-byte run, so every kind of
  // token crosses the piece borders.
  rtf += randomText(30000, 5, 4) + std::string(20000, 'x') + "}";
  const std::string whole = lzfuCompress(rtf);
  // 1 is the smallest cut and 17 the longest match; 4095 and 4096 sit around the dictionary size,
  // 8192 is the window size, and 100000 takes the text in a few large pieces.
  for (std::size_t piece : {std::size_t{1}, std::size_t{17}, std::size_t{4095}, std::size_t{4096},
                            std::size_t{8192}, std::size_t{100000}}) {
    LzfuCompressor c;
    // substr clamps the last piece, so it may be shorter than the others.
    for (std::size_t at = 0; at < rtf.size(); at += piece)
      c.add(std::string_view(rtf).substr(at, piece));
    EXPECT_EQ(c.finish(), whole) << "pieces of " << piece;
  }
  LzfuCompressor empty;
  empty.add("");
  // An empty add followed by finish must give the same bytes as compressing the empty text.
  EXPECT_EQ(empty.finish(), lzfuCompress(""));
  // Once finish has run, any further add throws.
  EXPECT_THROW(empty.add("x"), LzfuError);
}

TEST(Lzfu, UncompressedFormHeader) {
  const std::string stored = lzfuStoreUncompressed("{\\rtf1}");
  // The uncompressed form is the 16-byte header followed by the 7 raw text bytes.
  EXPECT_EQ(stored.size(), 16u + 7u);
  EXPECT_EQ(stored.substr(8, 4), "MELA");
  // The first size field is the text length plus 12 (7 + 12 = 19), since it counts every header
  // byte after itself. Only the low byte is checked. The raw size of 7 is at byte 4, and the CRC
  // field is all zero.
  EXPECT_EQ(stored[0], char(7 + 12));
  EXPECT_EQ(stored[4], char(7));
  EXPECT_EQ(stored.substr(12, 4), std::string(4, '\0'));
}

// Drops the end marker and promises one byte more than the tokens give.
std::string endsEarlyWithoutMarker(std::string data) {
  // The end marker is the last token the compressor writes, so dropping two bytes removes just
  // that marker.
  data.resize(data.size() - 2);
  // Raising the raw size by one makes the decoder expect a byte that never comes. For the 11-byte
  // text used below, the low byte cannot overflow.
  data[4] = static_cast<char>(data[4] + 1);
  // The size field and the CRC are recomputed, so the missing marker is the only fault the decoder
  // meets.
  const auto comp = static_cast<std::uint32_t>(data.size() - 4);
  const std::uint32_t crc = lzfuCrc(std::string_view(data).substr(16));
  for (int i = 0; i < 4; ++i) {
    data[i] = static_cast<char>((comp >> (8 * i)) & 0xFF);
    data[12 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
  return data;
}

TEST(Lzfu, RejectsBadInput) {
  const std::string good = publishedVectors()[0].compressed;
  // Copies the good vector with one byte replaced.
  auto with = [&](std::size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"short header", good.substr(0, 15)},
      {"truncated body", good.substr(0, good.size() - 3)},
      {"size field below header", with(0, 2)},
      {"unknown type", with(8, 'X')},
      {"crc mismatch", with(20, 0x71)},
      {"ends early without end marker", endsEarlyWithoutMarker(lzfuCompress("{\\rtf1 abc}"))},
      {"uncompressed form shorter than raw size",
       lzfuStoreUncompressed("abc").replace(4, 1, 1, char(9))},
  };
  for (const auto& c : cases) EXPECT_THROW(lzfuDecompress(c.data), LzfuError) << c.name;
}

TEST(Lzfu, DecodesAsFarAsAskedAndInPiecesAsAWhole) {
  std::string text;
  // The line numbers cycle through 1000 values, so the text both repeats and varies.
  for (int i = 0; i < 3000; ++i) text += "{\\par line " + std::to_string(i * 37 % 1000) + "}";
  std::string shortRaw = lzfuCompress(text);
  // A raw size of 10 makes the decoder drop every byte after the first ten.
  shortRaw[4] = 10;
  shortRaw[5] = shortRaw[6] = shortRaw[7] = 0;
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"published", publishedVectors()[0].compressed},
      {"long text", lzfuCompress(text)},
      {"uncompressed form", lzfuStoreUncompressed(text)},
      {"raw size below the text", shortRaw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string whole = lzfuDecompress(c.data);
    for (std::size_t piece : {1u, 7u, 4096u}) {
      LzfuDecoder decoder(c.data);
      std::string out;
      // want grows by one piece per step. The loop ends once the text has ended or all of it is
      // out.
      for (std::size_t want = piece; !decoder.done() && out.size() < whole.size(); want += piece) {
        decoder.decodeTo(out, want);
        // Each call must stop at exactly want bytes, or at the end of the text if that comes
        // first.
        EXPECT_EQ(out.size(), std::min(want, whole.size())) << "no more than asked";
      }
      // SIZE_MAX is past any text, so this call reads on to the end marker. The pieces must then
      // add up to the whole decode.
      decoder.decodeTo(out, SIZE_MAX);
      EXPECT_EQ(out, whole) << piece;
    }
  }
}

TEST(Lzfu, EndMarkerEndsShortStream) {
  // A raw size larger than the data: the end marker is authoritative.
  std::string longRaw = publishedVectors()[0].compressed;
  // Byte 4 is the raw size's low byte, and 0x7f is larger than the text. Decoding still stops at
  // the end marker and gives the text unchanged.
  longRaw[4] = 0x7f;
  EXPECT_EQ(lzfuDecompress(longRaw), publishedVectors()[0].rtf);
}

TEST(Lzfu, OutputIsBounded) {
  // A raw size of 4 GB must not be trusted for allocation.
  std::string huge = publishedVectors()[0].compressed;
  // All four raw-size bytes set to 0xff put the size above the default cap, so the header is
  // refused before any output is reserved.
  huge.replace(4, 4, std::string(4, char(0xff)));
  EXPECT_THROW(lzfuDecompress(huge), LzfuError);
  // A raw size of 5000 against a cap of 4000 is refused the same way.
  EXPECT_THROW(lzfuDecompress(lzfuCompress(std::string(5000, 'a')), 4000), LzfuError);
  // Output never exceeds the raw size, whatever the tokens say.
  std::string shortRaw = lzfuCompress(std::string(100, 'b'));
  // The tokens give 100 bytes, but a raw size of 10 caps the output at ten.
  shortRaw[4] = 10;
  EXPECT_EQ(lzfuDecompress(shortRaw), std::string(10, 'b'));
}

TEST(Lzfu, RandomGarbageNeverCrashes) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    // Each round compresses up to 299 random bytes from a 20-symbol alphabet with its own seed.
    std::string data = lzfuCompress(randomText(rng() % 300, rng(), 20));
    const int flips = 1 + static_cast<int>(rng() % 4);
    // Only bytes after the 16-byte header are changed, so the header checks pass.
    for (int i = 0; i < flips; ++i)
      data[16 + rng() % (data.size() - 16)] = static_cast<char>(rng());
    // Keep the CRC valid so the token decoder itself meets the garbage.
    const std::uint32_t crc = lzfuCrc(std::string_view(data).substr(16));
    // The recomputed CRC is written back in little-endian order.
    for (int i = 0; i < 4; ++i) data[12 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    try {
      // With a cap of 1000, a damaged stream must either throw LzfuError or give at most 1000
      // bytes.
      const std::string out = lzfuDecompress(data, 1000);
      EXPECT_LE(out.size(), 1000u);
    } catch (const LzfuError&) {
    }
  }
}

}  // namespace
}  // namespace mailhost
