// Packs text with zlib for tests of the GeoIP database unpacking and download.
// Header only: linked into test programs, never into the add-in.
#pragma once

#include <zlib.h>

#include <string>

namespace vel::test {

// windowBits 15 + 16 gives a gzip stream, 15 a zlib stream.
inline std::string deflatePacked(const std::string& data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string gzipPacked(const std::string& data) {
  return deflatePacked(data, 15 + 16);
}

}  // namespace vel::test
