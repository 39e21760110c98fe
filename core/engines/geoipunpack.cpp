/*
 * Inflates the GeoIP .gz into the plain .dat and checks downloaded gzip files. inflateFile is the
 * one inflation loop: it feeds 64 KiB input chunks to zlib and passes each output chunk to a sink.
 * In unpack the sink writes to an AtomicFileWriter, and in IsCompleteGzipFile it discards the
 * bytes. UnpackGeoIPDatabaseIn compares file times under a process-wide mutex before it unpacks,
 * and turns any raised error into a false result.
 */
#include "core/engines/geoipunpack.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Owns one zlib inflate state from inflateInit2 to inflateEnd; copying is deleted, so the state is
// never ended twice.
struct InflateStream {
  z_stream z{};
  InflateStream() {
    if (inflateInit2(&z, kWindowBitsAuto) != Z_OK) throw std::runtime_error("inflateInit2");
  }
  ~InflateStream() { inflateEnd(&z); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

// Inflates the whole stream of source into sink; raises when it is damaged, ends early or
// unpacks to more than maxBytes.
void inflateFile(const std::string& source, uint64_t maxBytes,
                 const std::function<void(const unsigned char*, size_t)>& sink) {
  std::ifstream in(source, std::ios::binary);
  if (!in) throw std::runtime_error("can't open " + source);
  InflateStream s;
  std::vector<unsigned char> inBuf(kChunk), outBuf(kChunk);
  uint64_t written = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    in.read(reinterpret_cast<char*>(inBuf.data()), static_cast<std::streamsize>(inBuf.size()));
    const auto got = static_cast<uInt>(in.gcount());
    // The outer loop runs until zlib reports the stream end, so running out of input first means
    // the archive was cut off; an empty file fails here too.
    if (got == 0) throw std::runtime_error("truncated stream");
    s.z.next_in = inBuf.data();
    s.z.avail_in = got;
    do {
      s.z.next_out = outBuf.data();
      s.z.avail_out = static_cast<uInt>(outBuf.size());
      rc = inflate(&s.z, Z_NO_FLUSH);
      // Z_BUF_ERROR only means no progress was possible with the current buffers, so it is not
      // treated as damage; the loop then reads more input.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        throw std::runtime_error(std::string("inflate: ") + (s.z.msg ? s.z.msg : "error"));
      }
      const size_t n = outBuf.size() - s.z.avail_out;
      written += n;
      // The cap is checked before the sink is called, so no more than maxBytes ever reach the
      // sink.
      if (written > maxBytes) throw std::runtime_error("unpacked database too large");
      sink(outBuf.data(), n);
    } while (s.z.avail_out == 0 && rc != Z_STREAM_END);
  }
}

void unpack(const std::string& source, const std::string& target, uint64_t maxBytes) {
  AtomicFileWriter out(target);
  inflateFile(source, maxBytes,
              [&out](const unsigned char* data, size_t n) { out.write(data, n); });
  // commit is reached only after inflateFile returned without raising.
  out.commit();
}

}  // namespace

bool UnpackGeoIPDatabaseIn(const std::string& folder, bool forced, uint64_t maxBytes) {
  static std::mutex unpacking;  // one unpack at a time (worker and download dialog)
  std::lock_guard lock(unpacking);
  const std::string packed = folder + kGeoIPPacked;
  const std::string plain = folder + kGeoIPDatabase;
  std::error_code ec;
  // A missing .gz leaves nothing to unpack; passing ec keeps filesystem errors from raising.
  if (!fs::exists(packed, ec)) return false;
  const auto packedTime = fs::last_write_time(packed, ec);
  if (ec) return false;
  if (!forced) {
    // ec is set when the .dat is missing, and that falls through to unpacking; equal times count
    // as up to date.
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

bool IsCompleteGzipFile(const std::string& file, uint64_t maxBytes) {
  unsigned char magic[2] = {};
  {
    // The stream is closed at the end of this block, before inflateFile opens the file again.
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(magic), sizeof magic)) return false;
  }
  // Only a gzip header passes: a zlib stream, which inflateFile would accept through its automatic
  // header detection, is rejected here.
  if (magic[0] != kGzipMagic[0] || magic[1] != kGzipMagic[1]) return false;
  try {
    inflateFile(file, maxBytes, [](const unsigned char*, size_t) {});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void UnpackGeoIPDatabase(bool forced) {
  // The result is dropped, and the default size cap applies.
  UnpackGeoIPDatabaseIn(GetDataFolder() + kGeoipFolder, forced);
}

}  // namespace vel
