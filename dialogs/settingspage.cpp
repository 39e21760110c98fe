#include "dialogs/settingspage.h"

#include "dialogs/fbasesettings.h"

namespace vel {

// The page keeps a reference to the form, so the form must outlive the page.
TSettingsPage::TSettingsPage(TBaseFormSettings& Form, QWidget* Parent)
    : QWidget(Parent), m_form(Form) {}

// The table is a function-local static built on the first call and kept for the rest of the
// process, so the returned reference stays valid. Rows keep this order. In each row the second
// field is either empty or the first field of an earlier row: the entries under tsspamdetectors
// and tsextras follow their parent row. The first field of every row is a lower-case name starting
// with "ts", and the third field is text padded with a space on each side. Numeric and colour
// fields are taken as they stand, and the last field of every row is nullptr.
const std::vector<TSettingsPageSlot>& SettingsPageSlots() {
  // clang-format off
  static const std::vector<TSettingsPageSlot> table = {
      {"tsgeneral", "", " General ", 1000, 1502, clBlue, clBtnFace, nullptr},
      {"tsspamdetectors", "", " Spam-Detectors ", 2000, 0, 16711808, clBtnFace, nullptr},
      {"tsdnsbl", "tsspamdetectors", " DNSBL ", 3000, 1510, clRed, clBtnFace, nullptr},
      {"tssearchfilter", "tsspamdetectors", " Searchfilter ", 4020, 1512, clLime, clBtnFace, nullptr},
      {"tslanguages", "tsspamdetectors", " Languages ", 5000, 1514, 16744703, clBtnFace, nullptr},
      {"tsblast", "tsspamdetectors", " BLAST ", 6000, 1516, 11447889, clBtnFace, nullptr},
      {"tsgeoip", "tsspamdetectors", " GeoIP ", 0, 0, 8421631, clBtnFace, nullptr},
      {"tsscoring", "tsspamdetectors", " Scoring ", 7000, 1518, 10206399, clBtnFace, nullptr},
      {"tsscripting", "tsspamdetectors", " Scripting ", 0, 0, clGray, clBtnFace, nullptr},
      {"tsduplicates", "tsspamdetectors", " Duplicates ", 8000, 1520, 16777088, clBtnFace, nullptr},
      {"tsspecial", "tsspamdetectors", " Special settings ", 9000, 1522, clOlive, clBtnFace, nullptr},
      {"tswhitelist", "", " Whitelist ", 10000, 0, clWhite, clBtnFace, nullptr},
      {"tsblacklist", "", " Blacklist ", 11000, 0, clBlack, clBtnFace, nullptr},
      {"tsmessagesecurity", "", " Message Security ", 12000, 1550, clYellow, clBtnFace, nullptr},
      {"tsextras", "", " Extras ", 13000, 1532, 8421440, 16761343, nullptr},
      {"tsextrasmorefolderoptions", "tsextras", " more Spam folders options ", 13270, 1560, 16711808, clBtnFace, nullptr},
      {"tsextrasinterface", "tsextras", " Interface ", 13250, 1562, 8388863, clBtnFace, nullptr},
      {"tsextrascompatibility", "tsextras", " Compatibility ", 13240, 1564, clFuchsia, clBtnFace, nullptr},
      {"tsextrasjobs", "tsextras", " Jobs ", 13260, 1566, 16744703, clBtnFace, nullptr},
      {"tsstatistics", "", " Statistics ", 14000, 1570, clGreen, clBtnFace, nullptr},
  };
  // clang-format on
  return table;
}

}  // namespace vel
