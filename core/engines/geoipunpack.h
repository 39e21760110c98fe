// Unpacking of the downloaded GeoIP city database (geoip/GeoLiteCity.dat.gz) into the
// plain file libGeoIP opens (geoip/GeoLiteCity.dat). The result is written to a temporary
// file and renamed over the .dat only when the whole stream was unpacked, so a failed
// unpack keeps the previous database and is tried again next time. One unpack runs at a
// time in the process.
#pragma once

#include <cstdint>
#include <string>

namespace vel {

// Largest unpacked database accepted.
constexpr uint64_t kMaxGeoIPDatabaseBytes = 512ull << 20;

constexpr const char* kGeoIPDatabase = "GeoLiteCity.dat";
constexpr const char* kGeoIPPacked = "GeoLiteCity.dat.gz";

// The first two bytes of every gzip file.
constexpr unsigned char kGzipMagic[2] = {0x1F, 0x8B};

// True when file begins with the gzip magic and holds one whole gzip stream that unpacks to
// at most maxBytes (a download is checked before it replaces the previous .gz).
bool IsCompleteGzipFile(const std::string& file, uint64_t maxBytes = kMaxGeoIPDatabaseBytes);

// Unpacks when the .gz exists and is newer than the .dat, or always when forced.
// Uses the data folder's geoip/ folder.
void UnpackGeoIPDatabase(bool forced);

// The same for a given folder (ending in '/'); returns true when a new .dat was written.
bool UnpackGeoIPDatabaseIn(const std::string& folder, bool forced,
                           uint64_t maxBytes = kMaxGeoIPDatabaseBytes);

}  // namespace vel
