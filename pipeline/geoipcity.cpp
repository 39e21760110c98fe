/*
 * Wraps one libGeoIP handle. The constructor opens the file and accepts only the two city
 * editions, the private Handle frees it on destruction, and CountryCode fetches one address
 * record, copies its country code and frees the record.
 */
#include "pipeline/geoipcity.h"

#include <GeoIP.h>
#include <GeoIPCity.h>

#include <stdexcept>

namespace vel {

struct TGeoIPCity::Handle {
  GeoIP* gi = nullptr;
  ~Handle() {
    if (gi) GeoIP_delete(gi);
  }
};

TGeoIPCity::TGeoIPCity(const std::string& fileName) : m_handle(std::make_unique<Handle>()) {
  m_handle->gi = GeoIP_open(fileName.c_str(), GEOIP_STANDARD | GEOIP_SILENCE);
  if (!m_handle->gi) throw std::runtime_error("GeoIP: can't open " + fileName);
  const int edition = GeoIP_database_edition(m_handle->gi);
  if (edition != GEOIP_CITY_EDITION_REV0 && edition != GEOIP_CITY_EDITION_REV1)
    throw std::runtime_error("GeoIP: not a city database " + fileName);
}

TGeoIPCity::~TGeoIPCity() = default;

bool TGeoIPCity::CountryCode(const std::string& ip, std::string& code) const {
  GeoIPRecord* r = GeoIP_record_by_addr(m_handle->gi, ip.c_str());
  if (!r) return false;
  // A record can exist without a country code, and that counts as not found.
  const bool found = r->country_code != nullptr;
  if (found) code = r->country_code;
  GeoIPRecord_delete(r);
  return found;
}

}  // namespace vel
