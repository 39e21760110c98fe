// Where the program's files lie: the per-user data folder, the program folder (read-only
// data beside the add-in library, overridable by [inilinking] hackpod of user.ini and by
// tests), the log folder, the fixed file names, and the openers of the four ini files with
// their [inilinking] ininame redirect. All functions may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/inifiles.h"
#include "core/base/pathutil.h"

namespace vel {

// Name of the data folder under the user's data folder.
constexpr const char* DataFolderName = "velmorant ol/";

// Fixed file and folder names. Data folder:
constexpr const char* kUserIni = "user.ini";
constexpr const char* kPendingEnt = "pending.ent";
constexpr const char* kForceAddEnt = "forceadd.ent";
constexpr const char* kFilterDat = "filter.dat";
constexpr const char* kWhitelistOn = "whitelist.on";
constexpr const char* kWhitelistOff = "whitelist.off";
constexpr const char* kBlacklistOn = "blacklist.on";
constexpr const char* kBlacklistOff = "blacklist.off";
constexpr const char* kNeverWhitelistOn = "neverwhitelist2.on";
constexpr const char* kNeverWhitelistOff = "neverwhitelist2.off";
// The automatic white-list files lists.wbd and lists.wbc (and their lock) share this base.
constexpr const char* kListsBase = "lists";
constexpr const char* kListsWbd = "lists.wbd";
constexpr const char* kListsWbc = "lists.wbc";
constexpr const char* kWhitelistFilesFolder = "whitelistfiles/";
constexpr const char* kBlacklistFilesFolder = "blacklistfiles/";
constexpr const char* kDnsblHit = "dnsbllist.hit";
constexpr const char* kDnsblMiss = "dnsbllist.miss";
constexpr const char* kDnsblPro = "dnsbllist.pro";
constexpr const char* kDnsblNeutrals = "dnsblneutrals.txt";
constexpr const char* kMidsFolder = "mids/";
constexpr const char* kLsfFolder = "lsf/";
constexpr const char* kBlastDat = "lsf/blast.dat";
constexpr const char* kFoodFolder = "lsf/food/";
constexpr const char* kRottenFolder = "lsf/rotten/";
constexpr const char* kGeoipFolder = "geoip/";
constexpr const char* kGeoLiteCityDat = "geoip/GeoLiteCity.dat";
constexpr const char* kScriptsFolder = "scripts/";
constexpr const char* kOrgMsgsFolder = "orgmsgs/";
constexpr const char* kStatisticsFolder = "statistics/";
constexpr const char* kStatisticsAlles = "statistics/alles.ini";
constexpr const char* kStatisticsGeoipFolder = "statistics/geoip/";
constexpr const char* kFilesFolder = "files/";
constexpr const char* kExportsFolder = "exports/";
constexpr const char* kTldTxt = "tld.txt";
// Program folder:
constexpr const char* kDnsblIni = "dnsbl.ini";
constexpr const char* kSecureIni = "secure.ini";
constexpr const char* kLanguagesDef = "languages.def";
constexpr const char* kLangFolder = "lang/";
constexpr const char* kTranslateTxt = "lang/translate.txt";
constexpr const char* kHtmlHelpFolder = "htmlhelp/";
// Beside the add-in library:
constexpr const char* kLogsFolder = "logs/";

// The file of the module that holds this code (the add-in library; in a test, the test
// program). Not affected by SetProgramFileName.
std::string GetModuleFileName();
// logs/ beside the module file.
std::string GetLogFolder();
// Where the log goes when logs/ beside the module can not be written: $XDG_STATE_HOME
// (default ~/.local/state) + "velmorant ol/logs/"; "" when neither is known.
std::string GetStateLogFolder();
// beside when it can be made and written, else fallback (made with its parents) when that
// can; beside when neither can (the logger then loses its lines, as it always did).
std::string ChooseLogFolder(const std::string& beside, const std::string& fallback);

// The program file name: the module file unless replaced by SetProgramFileName.
std::string GetProgramFileName();
// Replaces the program file name; an empty name changes nothing.
void SetProgramFileName(const std::string& name);
// Folder of GetProgramFileName, ending in '/'.
std::string GetProgramFolder();

// The user's application-data folder (the only special folder the system uses).
constexpr int CSIDL_APPDATA = 26;
// $XDG_DATA_HOME, else ~/.local/share, ending in '/'; "" when unknown or not CSIDL_APPDATA.
std::string GetSpecialFolder(int id);
// The data folder (created with its parents on the first call, then cached).
std::string GetDataFolder();
// The data folder's orgmsgs/ (created on each call).
std::string GetOrgMsgsFolder();
void CreateDataFolders();
// Copies the program folder's filter.dat into the data folder when that has none.
void CopyDefaultFilterFile();

// Flags of DeleteFolderContents.
constexpr int dfcRecurse = 1;        // descend into matching sub-folders
constexpr int dfcRemoveFolders = 2;  // remove the matching sub-folders too
// Deletes the files of folder that match mask (see the flags). Symbolic links are removed
// as links and never followed. Failures are ignored; always true.
bool DeleteFolderContents(const std::string& folder, std::string_view mask, int flags);

// Forgets the cached program file name and data folder (tests that change XDG_DATA_HOME).
void ResetFolderCaches();

// Small tools.
int IntMax(int a, int b);
// "1.2.3.4" -> "4.3.2.1"; empty parts keep their reversed places.
std::string ReverseDottedParts(std::string_view text);
// Digits and dots only (outer blanks ignored), exactly three dots, no digit run longer than
// three before a dot.
bool IsIPv4Address(std::string_view text);

// Ini openers; the caller owns the object and calls UpdateFile after changes.
// user.ini of the data folder, redirected by [inilinking] ininame; its [inilinking] hackpod
// replaces the program file name; duplicate sections are logged.
std::unique_ptr<TMemIniFile> OpenUserIni();
// statistics/yyyy-mm.ini of the current month (folder created).
std::unique_ptr<TMemIniFile> OpenStatisticsIni();
// dnsbl.ini of the program folder, never written back (TMergeIniFile).
std::unique_ptr<TMemIniFile> OpenDnsblIni();
// secure.ini of the program folder.
std::unique_ptr<TMemIniFile> OpenSecureIni();

}  // namespace vel
