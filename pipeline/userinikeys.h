// The keys of user.ini with every reader's default: the one table that the worker, the
// clean-up, the add-in and the settings dialog read. Readers apply their own default when a
// key is missing and the defaults differ (the settings dialog's are the ones a first start
// writes; the others apply to files written otherwise). The dialog's range is the range its
// spin edit or list enforces: loaded values are clamped into it.
//
// Sections whose key names are data (the active blocklists, the spam languages, the blocked
// countries' set keys, the debug categories, ordered lists) are named below the table; their
// readers and writers live with their users.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vel {

class TMemIniFile;

// Which default a reader applies: the dialog's, or the program's (the worker, the BLAST
// thread, the clean-up and the add-in; where they read a key they agree on its default).
enum class TIniReader { Dialog, Worker };

enum class TIniType : uint8_t { Bool, Int, Text, Float };

// Who reads a key (bits).
enum TIniReaders : uint16_t {
  irDialog = 1,     // loaded and saved by the settings dialog
  irWorker = 2,     // the worker's configuration
  irBlast = 4,      // the BLAST thread's daily step
  irCleanup = 8,    // the old-spam clean-up
  irAddin = 16,     // the add-in's start-up, host options and commands
  irSpamInfo = 32,  // the spam information window
  irScriptEditor = 64,
};

// One key. Defaults are the text the ini file would hold ("1"/"0" for booleans); null where
// that reader has no default (it does not read the key). Min == Max: any value.
struct TUserIniKey {
  const char* Section;
  const char* Ident;
  const char* DialogDefault;
  const char* WorkerDefault;
  TIniType Type = TIniType::Text;
  uint16_t Readers = 0;
  int32_t Min = 0;
  int32_t Max = 0;

  bool HasRange() const { return Min != Max; }
  // Read by the dialog and by no other part of the program: the dialog only carries it.
  bool DialogOnly() const { return Readers == irDialog; }
};

// A default that stands for the data folder followed by the rest of the text.
constexpr const char* kDataFolderDefault = "<data>";

namespace userini {
constexpr auto B = TIniType::Bool;
constexpr auto I = TIniType::Int;
constexpr auto T = TIniType::Text;
constexpr auto F = TIniType::Float;
constexpr uint16_t D = irDialog;
constexpr uint16_t W = irWorker;
// Every key, once: K(Name, Section, Ident, DialogDefault, WorkerDefault, Type, Readers
// [, Min, Max]). The declarations below and the list of all keys are made from it.
// clang-format off
#define VEL_USER_INI_KEYS(K) \
  /* [usermain] */ \
  K(UsermainEnabled,         "usermain", "enabled", "0", "0", B, D | W) \
  K(UsermainMarkSubject,     "usermain", "marksubject", "1", "1", B, D | W) \
  K(UsermainSpamId,          "usermain", "spamid", "**SPAM**", "**SPAM**", T, D | W | irAddin) \
  K(UsermainMarkRead,        "usermain", "markread", "0", "0", B, D | W) \
  K(UsermainMoveToFolder,    "usermain", "movetofolder", "0", "0", B, D | W) \
  K(UsermainInstantDelete,   "usermain", "instantdelete", "0", "0", B, D | W) \
  K(UsermainTargetFolder,    "usermain", "targetfolder", "", "", T, D | W | irCleanup | irAddin) \
  K(UsermainTargetFolderId,  "usermain", "targetfolderid", "", "", T, D | W | irCleanup) \
  K(UsermainFullRestore,     "usermain", "fullrestoreavail", "1", "1", B, D | W) \
  K(UsermainShowFolderNumber,"usermain", "showfoldernumber", "1", "1", I, D | W, 0, 1) \
  K(UsermainAutoDelete,      "usermain", "autodelete", "0", "0", B, D | irCleanup) \
  K(UsermainAutoDeleteValue, "usermain", "autodeletevalue", "10", "10", I, D | irCleanup, 1, 100) \
  K(UsermainLogNotes,        "usermain", "lognotes", "0", nullptr, B, D) \
  /* [dnsbl] */ \
  K(DnsblEnabled,            "dnsbl", "enabled", "0", "0", B, D | W) \
  K(DnsblHitMinimum,         "dnsbl", "hitminimum", "1", "1", I, D | W, 1, 100) \
  K(DnsblScorePerHit,        "dnsbl", "scoreperhit", "0", "0", I, D | W) \
  K(DnsblHitAge,             "dnsbl", "hitagem", "1440", "4", I, D | W) \
  K(DnsblMissAge,            "dnsbl", "missagem", "360", "2", I, D | W) \
  K(DnsblProgressiveCache,   "dnsbl", "progressivcache", "1", "1", B, D | W) \
  K(DnsblDropSlow,           "dnsbl", "dropslowdnsbl", "20", "7", I, D | W, 0, 200) \
  K(DnsblTestAll,            "dnsbl", "testall", "0", nullptr, B, D) \
  /* [scoring] */ \
  K(ScoringEnabled,          "scoring", "enabled", "0", "0", B, D | W) \
  K(ScoringNegative,         "scoring", "negativscore", "-9999", "-9999", I, D | W) \
  K(ScoringPositive,         "scoring", "positivescore", "9999", "9999", I, D | W) \
  /* [whitelist] */ \
  K(WhitelistEnabled,        "whitelist", "enabled", "1", "0", B, D | W) \
  K(WhitelistDoAutoWhite,    "whitelist", "doautowhite", "1", "1", B, D | W) \
  K(WhitelistAutoWhite,      "whitelist", "autowhite", "5", "5", I, D | W) \
  K(WhitelistCleanAuto,      "whitelist", "cleanauto", "180", "180", I, D | W) \
  K(WhitelistAutoWhiteSend,  "whitelist", "doautowhitesend", "1", "1", B, D | irAddin) \
  /* [blacklist] */ \
  K(BlacklistEnabled,        "blacklist", "enabled", "1", "0", B, D | W) \
  /* [searchexpre] */ \
  K(SearchexpreEnabled,      "searchexpre", "enabled", "0", "0", B, D | W) \
  K(SearchexpreAnyway,       "searchexpre", "searchanyway", "0", "0", B, D | W) \
  K(SearchexpreCanKill,      "searchexpre", "searchcankill", "0", "0", B, D | W) \
  K(SearchexpreLogUsage,     "searchexpre", "logfilterusage", "0", "0", B, D | W) \
  /* [usescripting] */ \
  K(UsescriptingEnabled,     "usescripting", "enabled", "0", "0", B, D | W) \
  K(UsescriptingFolder,      "usescripting", "scriptfolder", "<data>scripts/", "<data>scripts/", T, D | W | irSpamInfo) \
  /* [geoip] (the dialog rewrites the whole section, with one "set" + code key per blocked country) */ \
  K(GeoipEnabled,            "geoip", "enabled", "0", "0", B, D | W) \
  K(GeoipBlocked,            "geoip", "blocked", "", "", T, W | irSpamInfo) \
  /* [tsalb] */ \
  K(TsalbEnabled,            "tsalb", "enabled", "0", "0", B, D | W | irSpamInfo) \
  K(TsalbMinNeeded,          "tsalb", "minneeded", "1", nullptr, B, D) \
  K(TsalbMinAmount,          "tsalb", "minamount", "100", "3000", I, D | W | irBlast, 0, 99999) \
  K(TsalbNoSpamScoreOnly,    "tsalb", "nospamscoreonly", "0", nullptr, B, D) \
  K(TsalbBlastScorePoints,   "tsalb", "blastscorepoints", "0", nullptr, I, D) \
  K(TsalbCombineFiles,       "tsalb", "combinefiles", "1", "1", B, D | irBlast) \
  K(TsalbCombineDelay,       "tsalb", "combinedelay", "5", "30", I, D | irBlast) \
  K(TsalbCombinedPerFile,    "tsalb", "combinedperfile", "1000", "200", I, D | irBlast) \
  K(TsalbGrahamSpam,         "tsalb", "grahamspam", "0.9", "0.9", F, D | W | irSpamInfo, 0, 1) \
  K(TsalbDoExpire,           "tsalb", "doexpire", "1", "1", B, D | irBlast) \
  K(TsalbExpireDays,         "tsalb", "expiredays", "180", "730", I, D | irBlast, 180, 3000) \
  K(TsalbInspectToken,       "tsalb", "inspecttoken", "15", "15", I, D | W, 0, 30) \
  K(TsalbLimitMaxMessages,   "tsalb", "limitmaxmessages", "0", "0", B, D | irBlast) \
  K(TsalbMaxMessageLimit,    "tsalb", "maxmessagelimit", "2000", "4000", I, D | irBlast, 1000, 10000) \
  K(TsalbBlastingFrequency,  "tsalb", "blastingfrequency", "6", "6", I, D | irBlast, 1, 24) \
  K(TsalbStopLearning,       "tsalb", "stoplearning", "0", "0", B, D | W) \
  K(TsalbLearnOnlyTextPart,  "tsalb", "learnonlytextpart", "1", "1", B, D | W | irSpamInfo) \
  K(TsalbWhichFirst,         "tsalb", "whichfirst", nullptr, "1", I, irBlast) \
  /* [languagecheck] (the dialog rewrites the whole section, with one key per spam language) */ \
  K(LanguagecheckEnabled,    "languagecheck", "enabled", "0", "0", B, D | W | irSpamInfo) \
  K(LanguagecheckScore,      "languagecheck", "scoreperhit", "0", "0", I, D | W) \
  /* [dupechecker] */ \
  K(DupecheckerEnabled,      "dupechecker", "enabled", "0", "1", B, D | W) \
  K(DupecheckerAge,          "dupechecker", "age", "30", "30", I, D | W) \
  K(DupecheckerGranularity,  "dupechecker", "granularity", "7", "7", I, D | W, 1, 31) \
  K(DupecheckerInstantDel,   "dupechecker", "instantdeldupes", "0", "0", B, D | W) \
  /* [special] */ \
  K(SpecialCheckFlags,       "special", "checkflags", "0", "0", I, D | W) \
  K(SpecialProcessingOrder,  "special", "processingorder", "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages", "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages", T, D | W) \
  /* [feedbackloop] */ \
  K(FeedbackloopEnabled,     "feedbackloop", "enabled", "0", "0", B, D | W) \
  /* [msgsecure] */ \
  K(MsgsecureEnabled,        "msgsecure", "enabled", "0", "0", B, D | W) \
  K(MsgsecureHtmlConvert,    "msgsecure", "htmlconvert", "1", "0", I, D | W, 0, 4) \
  K(MsgsecureDontSecWhite,   "msgsecure", "dontsecwhite", "0", "0", B, D | W) \
  K(MsgsecureDontSecAuto,    "msgsecure", "dontsecautowhite", "0", "0", B, D | W) \
  K(MsgsecureOnlySpam,       "msgsecure", "secureonlyspam", "1", "1", B, D | W) \
  K(MsgsecurePhishing,       "msgsecure", "phishingprotection", "1", nullptr, B, D) \
  K(MsgsecureSecureType,     "msgsecure", "securetype", "1", nullptr, B, D) \
  /* [extraoption] */ \
  K(ExtraoptionLanguage,     "extraoption", "language", "", "", T, D | irAddin) \
  K(ExtraoptionDisCaption,   "extraoption", "disolcaption", "0", "1", B, D | irAddin) \
  K(ExtraoptionDisPullDown,  "extraoption", "disablepulldown", "0", "0", B, D | irAddin) \
  K(ExtraoptionDisToolBar,   "extraoption", "disabletoolbar", "0", "0", B, D | irAddin) \
  K(ExtraoptionDisClipboard, "extraoption", "disclpmani", "0", "0", B, D | irAddin) \
  K(ExtraoptionOldIcons,     "extraoption", "useOL2kiconsinOLXP", "0", "0", B, D | irAddin) \
  K(ExtraoptionRudeKill,     "extraoption", "rudeprocesskill", "0", "0", B, D | irAddin) \
  K(ExtraoptionCheckDelay,   "extraoption", "checkdelay", "0", "0", I, D | W, 0, 100) \
  K(ExtraoptionMemoryDiscard,"extraoption", "memorydiscard", "5", "5", I, D | W, 5, 120) \
  K(ExtraoptionStartupDelay, "extraoption", "startupdelay", "0", nullptr, I, D, 0, 100) \
  /* [threadprios] (1 Lowest .. 5 Highest) */ \
  K(ThreadpriosWorker,       "threadprios", "worker", "2", "2", I, D | W, 1, 5) \
  K(ThreadpriosBlaster,      "threadprios", "blaster", "2", "2", I, D | irBlast, 1, 5) \
  K(ThreadpriosResolver,     "threadprios", "resolver", "2", "2", I, D | W, 1, 5) \
  /* [extraoptionsmorespam] */ \
  K(MorespamDistribution,    "extraoptionsmorespam", "distribution", "0", "0", I, D | W, 0, 3) \
  K(MorespamDistriType,      "extraoptionsmorespam", "distritype", "0", "0", I, D | W, 0, 1) \
  K(MorespamProfileName,     "extraoptionsmorespam", "includeprofilename", "0", "0", B, D | W) \
  K(MorespamPlaySound,       "extraoptionsmorespam", "playmailsound", "0", "0", B, D | W) \
  K(MorespamMailSound,       "extraoptionsmorespam", "mailsound", "", "", T, D | W) \
  /* [statistics] */ \
  K(StatisticsAutoDaily,     "statistics", "autocreatedaily", "1", "1", B, D | irBlast) \
  K(StatisticsMaxAge,        "statistics", "maxage", "36", nullptr, I, D) \
  /* [dailyruns]: date-times (days since 1899-12-30) of the periodic jobs; no dialog control. */ \
  K(DailyrunsBlastRun,       "dailyruns", "blastrun", nullptr, "0", F, irBlast) \
  K(DailyrunsStatistics,     "dailyruns", "statistics", nullptr, "0", F, irBlast) \
  K(DailyrunsZapSpam,        "dailyruns", "zapspam", nullptr, "0", F, irCleanup) \
  /* Keys kept by other windows and the add-in. */ \
  K(ScriptEditorTop,         "usescripting", "top", nullptr, nullptr, I, irScriptEditor) \
  K(ScriptEditorLeft,        "usescripting", "left", nullptr, nullptr, I, irScriptEditor) \
  K(ScriptEditorWidth,       "usescripting", "width", nullptr, nullptr, I, irScriptEditor) \
  K(ScriptEditorHeight,      "usescripting", "height", nullptr, nullptr, I, irScriptEditor) \
  K(ScriptEditorLeftWidth,   "usescripting", "l.width", nullptr, nullptr, I, irScriptEditor) \
  K(ScriptEditorRightHeight, "usescripting", "r.height", nullptr, nullptr, I, irScriptEditor) \
  K(SetupdlgTop,             "setupdlg", "top", nullptr, nullptr, I, 0) \
  K(SetupdlgLeft,            "setupdlg", "left", nullptr, nullptr, I, 0) \
  K(SetupdlgWidth,           "setupdlg", "width", nullptr, nullptr, I, 0) \
  K(SetupdlgHeight,          "setupdlg", "height", nullptr, nullptr, I, 0) \
  K(DrvVersion,              "drv", "version", nullptr, "1", I, irAddin) \
  K(TranssupportOn,          "transsupport", "transsupport", nullptr, "0", B, irAddin) \
  K(ExportManFolder,         "export", "manfolder", nullptr, "<data>files/", T, irAddin)
// clang-format on

#define VEL_DECLARE_USER_INI_KEY(Name, ...) inline constexpr TUserIniKey Name{__VA_ARGS__};
VEL_USER_INI_KEYS(VEL_DECLARE_USER_INI_KEY)
#undef VEL_DECLARE_USER_INI_KEY

// Every key of the table, in table order.
#define VEL_USER_INI_KEY_ADDRESS(Name, ...) &Name,
inline constexpr const TUserIniKey* kAllKeys[] = {VEL_USER_INI_KEYS(VEL_USER_INI_KEY_ADDRESS)};
#undef VEL_USER_INI_KEY_ADDRESS
#undef VEL_USER_INI_KEYS
}  // namespace userini

// Sections whose key names are data.
constexpr const char* kActiveDnsblsSection = "activednsbls";    // list section name = same
constexpr const char* kLanguageCheckSection = "languagecheck";  // spam language = same
constexpr const char* kGeoipSection = "geoip";                  // "set" + code = 1
constexpr const char* kGeoipSetPrefix = "set";
constexpr const char* kSetupDlgSection = "setupdlg";
// Ordered lists: "count" and the keys "0", "1", ...
constexpr const char* kExtListSection = "extlist";
constexpr const char* kExtraWatchersSection = "extrawatchers";
constexpr const char* kListCountKey = "count";
// Legacy list sections: read by the dialog only, erased when it saves.
constexpr const char* kLegacyWhitelistOn = "whitelistc";
constexpr const char* kLegacyWhitelistOff = "whitelistd";
constexpr const char* kLegacyNeverWhitelistOn = "neverwhitelistc";
constexpr const char* kLegacyNeverWhitelistOff = "neverwhitelistd";
constexpr const char* kLegacyBlacklistOn = "blacklistc";
constexpr const char* kLegacyBlacklistOff = "blacklistd";
// One section per attachment type: "ext" + the extension with its dot ([ext.exe]).
constexpr const char* kExtSectionPrefix = "ext";

// Every key of the table, in table order.
const std::vector<const TUserIniKey*>& AllUserIniKeys();
// The keys the worker's configuration reads, in table order.
const std::vector<const TUserIniKey*>& WorkerIniKeys();
// The keys the settings dialog loads and saves, in table order.
const std::vector<const TUserIniKey*>& DialogIniKeys();

// The reader's default of a key, with kDataFolderDefault expanded ("" when it has none).
std::string KeyDefault(const TUserIniKey& Key, TIniReader Reader);

// Reads a key with the reader's default.
bool ReadKeyBool(const TMemIniFile& Ini, const TUserIniKey& Key,
                 TIniReader Reader = TIniReader::Worker);
int32_t ReadKeyInt(const TMemIniFile& Ini, const TUserIniKey& Key,
                   TIniReader Reader = TIniReader::Worker);
// Floats are written with '.' and read with '.' or ','.
double ReadKeyFloat(const TMemIniFile& Ini, const TUserIniKey& Key,
                    TIniReader Reader = TIniReader::Worker);
std::string ReadKeyString(const TMemIniFile& Ini, const TUserIniKey& Key,
                          TIniReader Reader = TIniReader::Worker);

// The dialog's form of a key's value: booleans "1"/"0", integers clamped into the key's
// range, floats and texts as given. A text that is no valid value of the key's type gives
// the dialog's default.
std::string NormalizeDialogValue(const TUserIniKey& Key, const std::string& Text);
// True when two texts hold the same value of the key's type ("2" and "1" are the same true,
// "0,5" and "0.5" the same float); texts compare exactly.
bool SameKeyValue(const TUserIniKey& Key, const std::string& A, const std::string& B);

}  // namespace vel
