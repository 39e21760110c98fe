// A tiny GeoIP city database for tests.
#pragma once

#include <GeoIP.h>

#include <string>

namespace vel::test {

// The smallest city database libGeoIP reads: one trie node whose two branches both lead to
// one record (every address is in that record's country), then the structure info.
inline std::string tinyCityDatabase(const char* countryCode) {
  std::string db;
  db += std::string("\x02\x00\x00\x02\x00\x00", 6);  // node 0: left and right -> record 2
  db += '\0';                                         // the record lies at 2 + 5 * 1 = 7
  db += static_cast<char>(GeoIP_id_by_code(countryCode));
  db += std::string("\0\0\0", 3);           // region, city, postal code
  db += std::string(6, '\0');               // latitude, longitude
  db += std::string(40, '\0');              // room for the fixed-size record read
  db += std::string("\xff\xff\xff", 3);     // structure info
  db += static_cast<char>(GEOIP_CITY_EDITION_REV1);
  db += std::string("\x01\x00\x00", 3);     // one trie node
  return db;
}

}  // namespace vel::test
