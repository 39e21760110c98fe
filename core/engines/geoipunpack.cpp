#include "core/engines/geoipunpack.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

constexpr int kWindowBitsAuto = 15 + 32;  // 47: gzip or zlib header, found automatically
constexpr size_t kChunk = 64 * 1024;

struct InflateStream {
  z_stream z{};
  InflateStream() {
    if (inflateInit2(&z, kWindowBitsAuto) != Z_OK) throw std::runtime_error("inflateInit2");
  }
  ~InflateStream() { inflateEnd(&z); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

void unpack(const std::string& source, const std::string& target, uint64_t maxBytes) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error("can't open " + source);
  AtomicFileWriter out(target);
  InflateStream s;
  std::vector<unsigned char> inBuf(kChunk), outBuf(kChunk);
  uint64_t written = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    in.read(reinterpret_cast<char*>(inBuf.data()), static_cast<std::streamsize>(inBuf.size()));
    const auto got = static_cast<uInt>(in.gcount());
    if (got == 0) throw std::runtime_error("truncated stream");
    s.z.next_in = inBuf.data();
    s.z.avail_in = got;
    do {
      s.z.next_out = outBuf.data();
      s.z.avail_out = static_cast<uInt>(outBuf.size());
      rc = inflate(&s.z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        throw std::runtime_error(std::string("inflate: ") + (s.z.msg ? s.z.msg : "error"));
      }
      const size_t n = outBuf.size() - s.z.avail_out;
      written += n;
      if (written > maxBytes) throw std::runtime_error("unpacked database too large");
      out.write(outBuf.data(), n);
    } while (s.z.avail_out == 0 && rc != Z_STREAM_END);
  }
  out.commit();
}

}  // namespace

bool UnpackGeoIPDatabaseIn(const std::string& folder, bool forced, uint64_t maxBytes) {
  static std::mutex unpacking;  // one unpack at a time (worker and download dialog)
  std::lock_guard lock(unpacking);
  const std::string packed = folder + kGeoIPPacked;
  const std::string plain = folder + kGeoIPDatabase;
  std::error_code ec;
  if (!fs::exists(packed, ec)) return false;
  const auto packedTime = fs::last_write_time(packed, ec);
  if (ec) return false;
  if (!forced) {
    const auto plainTime = fs::last_write_time(plain, ec);
    if (!ec && plainTime >= packedTime) return false;  // a missing .dat is older than all
  }
  try {
    unpack(packed, plain, maxBytes);
    return true;
  } catch (const std::exception& e) {
    Log(std::string("UnpackGeoIPDatabase failed, database kept: ") + e.what());
    return false;
  }
}

void UnpackGeoIPDatabase(bool forced) {
  UnpackGeoIPDatabaseIn(GetDataFolder() + kGeoipFolder, forced);
}

}  // namespace vel
