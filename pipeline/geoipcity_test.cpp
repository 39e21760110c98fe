/*
 * Checks that a lookup in the one-record test database returns its country. It also checks that
 * construction throws both for a missing file and for a file whose bytes are no city database.
 */
#include "pipeline/geoipcity.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/testutil.h"
#include "pipeline/geoiptestutil.h"

namespace vel {
namespace {

TEST(GeoIPCity, CountryOfAnAddress) {
  test::TempDir dir;
  const std::string file = dir.file("GeoLiteCity.dat");
  test::writeFile(file, test::tinyCityDatabase("CN"));
  TGeoIPCity city(file);
  std::string code;
  ASSERT_TRUE(city.CountryCode("203.0.113.5", code));
  EXPECT_EQ(code, "CN");
}

TEST(GeoIPCity, OnlyReadableCityDatabasesOpen) {
  test::TempDir dir;
  EXPECT_THROW(TGeoIPCity(dir.file("missing.dat")), std::runtime_error);
  // Filler bytes that libGeoIP either cannot open or does not report as a city edition.
  test::writeFile(dir.file("junk.dat"), std::string(4096, '\x55'));
  EXPECT_THROW(TGeoIPCity(dir.file("junk.dat")), std::runtime_error);
}

}  // namespace
}  // namespace vel
