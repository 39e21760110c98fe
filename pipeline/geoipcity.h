// The libGeoIP city database the worker opens for the GeoIP check: one handle, closed with
// the object. Used by the worker thread only.
#pragma once

#include <memory>
#include <string>

namespace vel {

class TGeoIPCity {
 public:
  // Opens fileName; raises std::runtime_error when it cannot be opened or is no city
  // database.
  explicit TGeoIPCity(const std::string& fileName);
  ~TGeoIPCity();
  TGeoIPCity(const TGeoIPCity&) = delete;
  TGeoIPCity& operator=(const TGeoIPCity&) = delete;

  // Country code of the city record of an IPv4 address; false when there is none.
  bool CountryCode(const std::string& ip, std::string& code) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};

}  // namespace vel
