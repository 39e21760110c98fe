/*
 * Wraps a libGeoIP city database for country lookups. The constructor either opens the file or
 * stores one failure text. Describe answers each address with that failure text or with "CODE
 * Name". Handle owns the GeoIP pointer, so it is deleted together with the lookup.
 */
#include "dialogs/info/geolocationlookup.h"

#include <GeoIP.h>
#include <GeoIPCity.h>
#include <arpa/inet.h>

#include <filesystem>

#include "core/base/ansitext.h"

namespace vel {

struct TGeoLocationLookup::Handle {
  GeoIP* gi = nullptr;
  // Only an opened database is deleted; a lookup that failed early holds a null pointer.
  ~Handle() {
    if (gi) GeoIP_delete(gi);
  }
};

TGeoLocationLookup::TGeoLocationLookup(const std::string& FileName)
    : m_handle(std::make_unique<Handle>()) {
  std::error_code ec;
  // The error_code overload does not throw, so an unreadable path is treated like a missing file.
  if (!std::filesystem::is_regular_file(FileName, ec)) {
    m_failure = "no database";
    return;
  }
  m_handle->gi = GeoIP_open(FileName.c_str(), GEOIP_STANDARD | GEOIP_SILENCE);
  if (!m_handle->gi) {
    m_failure = "Error: file read problem";
    return;
  }
  // Only the two city editions carry the records Describe reads; any other edition fails every
  // lookup.
  const int edition = GeoIP_database_edition(m_handle->gi);
  if (edition != GEOIP_CITY_EDITION_REV0 && edition != GEOIP_CITY_EDITION_REV1)
    m_failure = "Error: wrong database";
}

TGeoLocationLookup::~TGeoLocationLookup() = default;

std::string TGeoLocationLookup::Describe(const std::string& Address) const {
  // A stored failure wins, so every address gets the same text without touching the handle.
  if (!m_failure.empty()) return m_failure;
  in_addr parsed{};
  // Only dotted IPv4 text passes, so "::1" or a host name gives "Error: not an IP".
  if (inet_pton(AF_INET, Address.c_str(), &parsed) != 1) return "Error: not an IP";
  GeoIPRecord* record = GeoIP_record_by_addr(m_handle->gi, Address.c_str());
  if (!record) return "Notice: no data about IP";
  std::string text;
  if (record->country_code) {
    text = AnsiUpperCase(record->country_code);
    const char* name = record->country_name;
    // A record without a name falls back to the table name for its code. If that is also missing
    // the text ends with the blank, as in "DE ".
    if (!name)
      name = GeoIP_country_name_by_id(m_handle->gi, GeoIP_id_by_code(record->country_code));
    text += " ";
    if (name) text += name;
  }
  // The record is freed on every path after a successful lookup.
  GeoIPRecord_delete(record);
  // A record with no country code leaves text empty and reports no data.
  return text.empty() ? "Notice: no data about IP" : text;
}

}  // namespace vel
