// The country of relay addresses for the spam information window: the libGeoIP city
// database opened once, one text per address ("DE Germany", or what went wrong).
// GUI thread only (one handle, no locks).
#pragma once

#include <memory>
#include <string>

namespace vel {

class TGeoLocationLookup {
 public:
  // Opens the database file; a missing file makes every answer "no database".
  explicit TGeoLocationLookup(const std::string& FileName);
  ~TGeoLocationLookup();
  TGeoLocationLookup(const TGeoLocationLookup&) = delete;
  TGeoLocationLookup& operator=(const TGeoLocationLookup&) = delete;

  // The country code in upper case, a blank and the country name; or "no database",
  // "Notice: no data about IP", "Error: not an IP", "Error: wrong database",
  // "Error: file read problem".
  std::string Describe(const std::string& Address) const;

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
  std::string m_failure;  // the answer to every address when the file can't be used
};

}  // namespace vel
