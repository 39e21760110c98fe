// Fuzz target for the readers of the list, automatic-entry, DNSBL cache and duplicate files
// and for the GeoIP unpacking. The first byte picks the reader; the rest is the file. List
// look-ups are checked against a walk over the list entry by entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/testutil.h"
#include "core/engines/dnsbl.h"
#include "core/engines/dupechecker.h"
#include "core/engines/geoipunpack.h"
#include "core/engines/wblist.h"
#include "core/engines/wbmaskindex.h"

namespace {

// One temporary folder is shared by every input for the whole process; each run overwrites the
// files in it.
const vel::test::TempDir& dir() {
  static vel::test::TempDir d;
  return d;
}

void lists(const std::string& text) {
  vel::test::writeFile(dir().file("list.on"), text);
  // The second list file gets the second half of the input.
  vel::test::writeFile(dir().file("never.on"), text.substr(text.size() / 2));
  vel::test::writeFile(dir().file("lists.wbd"), text);
  // The cache file gets the first third of the input.
  vel::test::writeFile(dir().file("lists.wbc"), text.substr(0, text.size() / 3));
  vel::TWBList list(dir().file("list.on"), dir().file("never.on"), "", dir().file("lists"), true,
                    2, 30);
  // probe with pieces of the input
  for (size_t at = 0; at < text.size() && at < 4096; at += 97) {
    // Probes start every 97 bytes, within the first 4096 bytes, and are up to 40 bytes long.
    const std::string probe = text.substr(at, 40);
    const bool listed = list.IsListed(probe) != vel::TWBnotlisted;
    const std::string e = vel::TWBList::NormalizeEntry(probe);
    bool walked = false;
    // A linear walk over all entries is the reference; any disagreement with IsListed aborts.
    for (const auto& m : list.Items()) walked = walked || vel::WBMaskIndex::matches(m, e);
    if (listed != walked) std::abort();
    list.AddAutoWhiteCandidate(probe);
  }
  list.RemoveItem(text.substr(0, 20));
}

void cache(const std::string& text) {
  for (const char* ext : {".hit", ".miss", ".pro"}) {
    vel::test::writeFile(dir().file("dnsbllist") + ext, text);
  }
  vel::TDNSBLCache c(dir().file("dnsbllist"), 4, 2, true);
  // The probe is the text up to the first '|', or all of it when there is none.
  const std::string probe = text.substr(0, text.find('|'));
  c.Lookup(probe);
  c.GetHitDNSBLs(probe);
  c.add(true, probe, "BL");
  c.add(true, probe, "BL2");
  c.Remove(text.substr(0, 8));
}

void mids(const std::string& text) {
  const std::string folder = dir().path() + "mids/";
  vel::test::writeFile(folder + "99999", text);
  vel::test::writeFile(folder + "x", text);
  vel::TDupeChecker d(folder, 100000);
  // Same probe rule as the DNSBL cache: the text up to the first '|'.
  d.MsgIDInDupeDB(text.substr(0, text.find('|')), "E", false);
}

void geoip(const std::string& text) {
  vel::test::writeFile(dir().file("GeoLiteCity.dat.gz"), text);
  vel::UnpackGeoIPDatabaseIn(dir().path(), true, 1 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty inputs and inputs over 64 KiB are skipped; the first byte only selects the reader.
  if (size == 0 || size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The selector byte modulo 4 picks one of four readers.
  switch (data[0] % 4) {
    case 0:
      lists(text);
      break;
    case 1:
      cache(text);
      break;
    case 2:
      mids(text);
      break;
    default:
      geoip(text);
      break;
  }
  return 0;
}
