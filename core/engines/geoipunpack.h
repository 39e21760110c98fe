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

// Unpacks when the .gz exists and is newer than the .dat, or always when forced.
// Uses the data folder's geoip/ folder.
void UnpackGeoIPDatabase(bool forced);

// The same for a given folder (ending in '/'); returns true when a new .dat was written.
bool UnpackGeoIPDatabaseIn(const std::string& folder, bool forced,
                           uint64_t maxBytes = kMaxGeoIPDatabaseBytes);

}  // namespace vel
