/*
 * Holds the one table of the settings dialog's tabs, built on the first call as a function-local
 * static and returned by reference. Each row names a tab sheet, its parent sheet, caption, text
 * id, help id, the two colours of its top strip and a factory. page<T>() turns a page type into a
 * factory that constructs it with the dialog's context. The two rows with a null factory,
 * Spam-Detectors and Extras, are parents of inner rows.
 */
#include "dialogs/settings/settingspagetable.h"

#include "dialogs/settings/settingspageblacklist.h"
#include "dialogs/settings/settingspageblast.h"
#include "dialogs/settings/settingspagecompatibility.h"
#include "dialogs/settings/settingspagednsbl.h"
#include "dialogs/settings/settingspageduplicates.h"
#include "dialogs/settings/settingspagefilter.h"
#include "dialogs/settings/settingspagegeneral.h"
#include "dialogs/settings/settingspagegeoip.h"
#include "dialogs/settings/settingspageinterface.h"
#include "dialogs/settings/settingspagejobs.h"
#include "dialogs/settings/settingspagelanguages.h"
#include "dialogs/settings/settingspagemorefolders.h"
#include "dialogs/settings/settingspagemsgsecurity.h"
#include "dialogs/settings/settingspagescoring.h"
#include "dialogs/settings/settingspagescripting.h"
#include "dialogs/settings/settingspagespecial.h"
#include "dialogs/settings/settingspagestatistics.h"
#include "dialogs/settings/settingspagewhitelist.h"

namespace vel {

namespace {

// The captureless lambda converts to the std::function factory; each call builds a new page owned
// by the returned unique_ptr.
template <class Page>
TSettingsPageFactory page() {
  return [](TSettingsPageContext& context) { return std::make_unique<Page>(context); };
}

}  // namespace

// Row order matters: each parent row comes before its inner rows, and rows follow tab order. The
// Extras inner rows carry text ids 13270, 13250, 13240 and 13260, so their order here, not their
// ids, sets the tab sequence.
const std::vector<TSettingsPageSlot>& SettingsPageSlots() {
  // clang-format off
  static const std::vector<TSettingsPageSlot> table = {
      {"tsgeneral", "", " General ", 1000, 1502, clBlue, clBtnFace, page<TGeneralPage>()},
      {"tsspamdetectors", "", " Spam-Detectors ", 2000, 0, 16711808, clBtnFace, nullptr},
      {"tsdnsbl", "tsspamdetectors", " DNSBL ", 3000, 1510, clRed, clBtnFace, page<TDnsblPage>()},
      {"tssearchfilter", "tsspamdetectors", " Searchfilter ", 4020, 1512, clLime, clBtnFace, page<TFilterPage>()},
      {"tslanguages", "tsspamdetectors", " Languages ", 5000, 1514, 16744703, clBtnFace, page<TLanguagesPage>()},
      {"tsblast", "tsspamdetectors", " BLAST ", 6000, 1516, 11447889, clBtnFace, page<TBlastPage>()},
      {"tsgeoip", "tsspamdetectors", " GeoIP ", 0, 1524, 8421631, clBtnFace, page<TGeoipPage>()},
      {"tsscoring", "tsspamdetectors", " Scoring ", 7000, 1518, 10206399, clBtnFace, page<TScoringPage>()},
      {"tsscripting", "tsspamdetectors", " Scripting ", 0, 1526, clGray, clBtnFace, page<TScriptingPage>()},
      {"tsduplicates", "tsspamdetectors", " Duplicates ", 8000, 1520, 16777088, clBtnFace, page<TDuplicatesPage>()},
      {"tsspecial", "tsspamdetectors", " Special settings ", 9000, 1522, clOlive, clBtnFace, page<TSpecialPage>()},
      {"tswhitelist", "", " Whitelist ", 10000, 0, clWhite, clBtnFace, page<TWhitelistPage>()},
      {"tsblacklist", "", " Blacklist ", 11000, 0, clBlack, clBtnFace, page<TBlacklistPage>()},
      {"tsmessagesecurity", "", " Message Security ", 12000, 1550, clYellow, clBtnFace, page<TMsgSecurityPage>()},
      {"tsextras", "", " Extras ", 13000, 0, 8421440, 16761343, nullptr},
      {"tsextrasmorefolderoptions", "tsextras", " more Spam folders options ", 13270, 1560, 16711808, clBtnFace, page<TMoreFoldersPage>()},
      {"tsextrasinterface", "tsextras", " Interface ", 13250, 1562, 8388863, clBtnFace, page<TInterfacePage>()},
      {"tsextrascompatibility", "tsextras", " Compatibility ", 13240, 1564, clFuchsia, clBtnFace, page<TCompatibilityPage>()},
      {"tsextrasjobs", "tsextras", " Jobs ", 13260, 1566, 16744703, clBtnFace, page<TJobsPage>()},
      {"tsstatistics", "", " Statistics ", 14000, 1570, clGreen, clBtnFace, page<TStatisticsPage>()},
  };
  // clang-format on
  return table;
}

}  // namespace vel
