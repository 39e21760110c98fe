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
// clang-format off
// [usermain]
inline constexpr TUserIniKey UsermainEnabled         {"usermain", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey UsermainMarkSubject     {"usermain", "marksubject", "1", "1", B, D | W};
inline constexpr TUserIniKey UsermainSpamId          {"usermain", "spamid", "**SPAM**", "**SPAM**", T, D | W | irAddin};
inline constexpr TUserIniKey UsermainMarkRead        {"usermain", "markread", "0", "0", B, D | W};
inline constexpr TUserIniKey UsermainMoveToFolder    {"usermain", "movetofolder", "0", "0", B, D | W};
inline constexpr TUserIniKey UsermainInstantDelete   {"usermain", "instantdelete", "0", "0", B, D | W};
inline constexpr TUserIniKey UsermainTargetFolder    {"usermain", "targetfolder", "", "", T, D | W | irCleanup | irAddin};
inline constexpr TUserIniKey UsermainTargetFolderId  {"usermain", "targetfolderid", "", "", T, D | W | irCleanup};
inline constexpr TUserIniKey UsermainFullRestore     {"usermain", "fullrestoreavail", "1", "1", B, D | W};
inline constexpr TUserIniKey UsermainShowFolderNumber{"usermain", "showfoldernumber", "1", "1", I, D | W, 0, 1};
inline constexpr TUserIniKey UsermainAutoDelete      {"usermain", "autodelete", "0", "0", B, D | irCleanup};
inline constexpr TUserIniKey UsermainAutoDeleteValue {"usermain", "autodeletevalue", "10", "10", I, D | irCleanup, 1, 100};
inline constexpr TUserIniKey UsermainLogNotes        {"usermain", "lognotes", "0", nullptr, B, D};
// [dnsbl]
inline constexpr TUserIniKey DnsblEnabled            {"dnsbl", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey DnsblHitMinimum         {"dnsbl", "hitminimum", "1", "1", I, D | W, 1, 100};
inline constexpr TUserIniKey DnsblScorePerHit        {"dnsbl", "scoreperhit", "0", "0", I, D | W};
inline constexpr TUserIniKey DnsblHitAge             {"dnsbl", "hitagem", "1440", "4", I, D | W};
inline constexpr TUserIniKey DnsblMissAge            {"dnsbl", "missagem", "360", "2", I, D | W};
inline constexpr TUserIniKey DnsblProgressiveCache   {"dnsbl", "progressivcache", "1", "1", B, D | W};
inline constexpr TUserIniKey DnsblDropSlow           {"dnsbl", "dropslowdnsbl", "20", "7", I, D | W, 0, 200};
inline constexpr TUserIniKey DnsblTestAll            {"dnsbl", "testall", "0", nullptr, B, D};
// [scoring]
inline constexpr TUserIniKey ScoringEnabled          {"scoring", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey ScoringNegative         {"scoring", "negativscore", "-9999", "-9999", I, D | W};
inline constexpr TUserIniKey ScoringPositive         {"scoring", "positivescore", "9999", "9999", I, D | W};
// [whitelist]
inline constexpr TUserIniKey WhitelistEnabled        {"whitelist", "enabled", "1", "0", B, D | W};
inline constexpr TUserIniKey WhitelistDoAutoWhite    {"whitelist", "doautowhite", "1", "1", B, D | W};
inline constexpr TUserIniKey WhitelistAutoWhite      {"whitelist", "autowhite", "5", "5", I, D | W};
inline constexpr TUserIniKey WhitelistCleanAuto      {"whitelist", "cleanauto", "180", "180", I, D | W};
inline constexpr TUserIniKey WhitelistAutoWhiteSend  {"whitelist", "doautowhitesend", "1", "1", B, D | irAddin};
// [blacklist]
inline constexpr TUserIniKey BlacklistEnabled        {"blacklist", "enabled", "1", "0", B, D | W};
// [searchexpre]
inline constexpr TUserIniKey SearchexpreEnabled      {"searchexpre", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey SearchexpreAnyway       {"searchexpre", "searchanyway", "0", "0", B, D | W};
inline constexpr TUserIniKey SearchexpreCanKill      {"searchexpre", "searchcankill", "0", "0", B, D | W};
inline constexpr TUserIniKey SearchexpreLogUsage     {"searchexpre", "logfilterusage", "0", "0", B, D | W};
// [usescripting]
inline constexpr TUserIniKey UsescriptingEnabled     {"usescripting", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey UsescriptingFolder      {"usescripting", "scriptfolder", "<data>scripts/", "<data>scripts/", T, D | W | irSpamInfo};
// [geoip] (the dialog rewrites the whole section, with one "set" + code key per blocked country)
inline constexpr TUserIniKey GeoipEnabled            {"geoip", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey GeoipBlocked            {"geoip", "blocked", "", "", T, W | irSpamInfo};
// [tsalb]
inline constexpr TUserIniKey TsalbEnabled            {"tsalb", "enabled", "0", "0", B, D | W | irSpamInfo};
inline constexpr TUserIniKey TsalbMinNeeded          {"tsalb", "minneeded", "1", nullptr, B, D};
inline constexpr TUserIniKey TsalbMinAmount          {"tsalb", "minamount", "100", "3000", I, D | W | irBlast, 0, 99999};
inline constexpr TUserIniKey TsalbNoSpamScoreOnly    {"tsalb", "nospamscoreonly", "0", nullptr, B, D};
inline constexpr TUserIniKey TsalbBlastScorePoints   {"tsalb", "blastscorepoints", "0", nullptr, I, D};
inline constexpr TUserIniKey TsalbCombineFiles       {"tsalb", "combinefiles", "1", "1", B, D | irBlast};
inline constexpr TUserIniKey TsalbCombineDelay       {"tsalb", "combinedelay", "5", "30", I, D | irBlast};
inline constexpr TUserIniKey TsalbCombinedPerFile    {"tsalb", "combinedperfile", "1000", "200", I, D | irBlast};
inline constexpr TUserIniKey TsalbGrahamSpam         {"tsalb", "grahamspam", "0.9", "0.9", F, D | W | irSpamInfo, 0, 1};
inline constexpr TUserIniKey TsalbDoExpire           {"tsalb", "doexpire", "1", "1", B, D | irBlast};
inline constexpr TUserIniKey TsalbExpireDays         {"tsalb", "expiredays", "180", "730", I, D | irBlast, 180, 3000};
inline constexpr TUserIniKey TsalbInspectToken       {"tsalb", "inspecttoken", "15", "15", I, D | W, 0, 30};
inline constexpr TUserIniKey TsalbLimitMaxMessages   {"tsalb", "limitmaxmessages", "0", "0", B, D | irBlast};
inline constexpr TUserIniKey TsalbMaxMessageLimit    {"tsalb", "maxmessagelimit", "2000", "4000", I, D | irBlast, 1000, 10000};
inline constexpr TUserIniKey TsalbBlastingFrequency  {"tsalb", "blastingfrequency", "6", "6", I, D | irBlast, 1, 24};
inline constexpr TUserIniKey TsalbStopLearning       {"tsalb", "stoplearning", "0", "0", B, D | W};
inline constexpr TUserIniKey TsalbLearnOnlyTextPart  {"tsalb", "learnonlytextpart", "1", "1", B, D | W | irSpamInfo};
inline constexpr TUserIniKey TsalbWhichFirst         {"tsalb", "whichfirst", nullptr, "1", I, irBlast};
// [languagecheck] (the dialog rewrites the whole section, with one key per spam language)
inline constexpr TUserIniKey LanguagecheckEnabled    {"languagecheck", "enabled", "0", "0", B, D | W | irSpamInfo};
inline constexpr TUserIniKey LanguagecheckScore      {"languagecheck", "scoreperhit", "0", "0", I, D | W};
// [dupechecker]
inline constexpr TUserIniKey DupecheckerEnabled      {"dupechecker", "enabled", "0", "1", B, D | W};
inline constexpr TUserIniKey DupecheckerAge          {"dupechecker", "age", "30", "30", I, D | W};
inline constexpr TUserIniKey DupecheckerGranularity  {"dupechecker", "granularity", "7", "7", I, D | W, 1, 31};
inline constexpr TUserIniKey DupecheckerInstantDel   {"dupechecker", "instantdeldupes", "0", "0", B, D | W};
// [special]
inline constexpr TUserIniKey SpecialCheckFlags       {"special", "checkflags", "0", "0", I, D | W};
inline constexpr TUserIniKey SpecialProcessingOrder  {"special", "processingorder", "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages", "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages", T, D | W};
// [feedbackloop]
inline constexpr TUserIniKey FeedbackloopEnabled     {"feedbackloop", "enabled", "0", "0", B, D | W};
// [msgsecure]
inline constexpr TUserIniKey MsgsecureEnabled        {"msgsecure", "enabled", "0", "0", B, D | W};
inline constexpr TUserIniKey MsgsecureHtmlConvert    {"msgsecure", "htmlconvert", "1", "0", I, D | W, 0, 4};
inline constexpr TUserIniKey MsgsecureDontSecWhite   {"msgsecure", "dontsecwhite", "0", "0", B, D | W};
inline constexpr TUserIniKey MsgsecureDontSecAuto    {"msgsecure", "dontsecautowhite", "0", "0", B, D | W};
inline constexpr TUserIniKey MsgsecureOnlySpam       {"msgsecure", "secureonlyspam", "1", "1", B, D | W};
inline constexpr TUserIniKey MsgsecurePhishing       {"msgsecure", "phishingprotection", "1", nullptr, B, D};
inline constexpr TUserIniKey MsgsecureSecureType     {"msgsecure", "securetype", "1", nullptr, B, D};
// [extraoption]
inline constexpr TUserIniKey ExtraoptionLanguage     {"extraoption", "language", "", "", T, D | irAddin};
inline constexpr TUserIniKey ExtraoptionDisCaption   {"extraoption", "disolcaption", "0", "1", B, D | irAddin};
inline constexpr TUserIniKey ExtraoptionDisPullDown  {"extraoption", "disablepulldown", "0", "0", B, D | irAddin};
inline constexpr TUserIniKey ExtraoptionDisToolBar   {"extraoption", "disabletoolbar", "0", "0", B, D | irAddin};
inline constexpr TUserIniKey ExtraoptionDisClipboard {"extraoption", "disclpmani", "0", "0", B, D | irAddin};
inline constexpr TUserIniKey ExtraoptionOldIcons     {"extraoption", "useOL2kiconsinOLXP", "0", "0", B, D | irAddin};
inline constexpr TUserIniKey ExtraoptionRudeKill     {"extraoption", "rudeprocesskill", "0", "0", B, D | irAddin};
inline constexpr TUserIniKey ExtraoptionCheckDelay   {"extraoption", "checkdelay", "0", "0", I, D | W, 0, 100};
inline constexpr TUserIniKey ExtraoptionMemoryDiscard{"extraoption", "memorydiscard", "5", "5", I, D | W, 5, 120};
inline constexpr TUserIniKey ExtraoptionStartupDelay {"extraoption", "startupdelay", "0", nullptr, I, D, 0, 100};
// [threadprios] (1 Lowest .. 5 Highest)
inline constexpr TUserIniKey ThreadpriosWorker       {"threadprios", "worker", "2", "2", I, D | W, 1, 5};
inline constexpr TUserIniKey ThreadpriosBlaster      {"threadprios", "blaster", "2", "2", I, D | irBlast, 1, 5};
inline constexpr TUserIniKey ThreadpriosResolver     {"threadprios", "resolver", "2", "2", I, D | W, 1, 5};
// [extraoptionsmorespam]
inline constexpr TUserIniKey MorespamDistribution    {"extraoptionsmorespam", "distribution", "0", "0", I, D | W, 0, 3};
inline constexpr TUserIniKey MorespamDistriType      {"extraoptionsmorespam", "distritype", "0", "0", I, D | W, 0, 1};
inline constexpr TUserIniKey MorespamProfileName     {"extraoptionsmorespam", "includeprofilename", "0", "0", B, D | W};
inline constexpr TUserIniKey MorespamPlaySound       {"extraoptionsmorespam", "playmailsound", "0", "0", B, D | W};
inline constexpr TUserIniKey MorespamMailSound       {"extraoptionsmorespam", "mailsound", "", "", T, D | W};
// [statistics]
inline constexpr TUserIniKey StatisticsAutoDaily     {"statistics", "autocreatedaily", "1", "1", B, D | irBlast};
inline constexpr TUserIniKey StatisticsMaxAge        {"statistics", "maxage", "36", nullptr, I, D};
// [dailyruns]: date-times (days since 1899-12-30) of the periodic jobs; no dialog control.
inline constexpr TUserIniKey DailyrunsBlastRun       {"dailyruns", "blastrun", nullptr, "0", F, irBlast};
inline constexpr TUserIniKey DailyrunsStatistics     {"dailyruns", "statistics", nullptr, "0", F, irBlast};
inline constexpr TUserIniKey DailyrunsZapSpam        {"dailyruns", "zapspam", nullptr, "0", F, irCleanup};
// Keys kept by other windows and the add-in.
inline constexpr TUserIniKey ScriptEditorTop         {"usescripting", "top", nullptr, nullptr, I, irScriptEditor};
inline constexpr TUserIniKey ScriptEditorLeft        {"usescripting", "left", nullptr, nullptr, I, irScriptEditor};
inline constexpr TUserIniKey ScriptEditorWidth       {"usescripting", "width", nullptr, nullptr, I, irScriptEditor};
inline constexpr TUserIniKey ScriptEditorHeight      {"usescripting", "height", nullptr, nullptr, I, irScriptEditor};
inline constexpr TUserIniKey ScriptEditorLeftWidth   {"usescripting", "l.width", nullptr, nullptr, I, irScriptEditor};
inline constexpr TUserIniKey ScriptEditorRightHeight {"usescripting", "r.height", nullptr, nullptr, I, irScriptEditor};
inline constexpr TUserIniKey SetupdlgTop             {"setupdlg", "top", nullptr, nullptr, I, 0};
inline constexpr TUserIniKey SetupdlgLeft            {"setupdlg", "left", nullptr, nullptr, I, 0};
inline constexpr TUserIniKey SetupdlgWidth           {"setupdlg", "width", nullptr, nullptr, I, 0};
inline constexpr TUserIniKey SetupdlgHeight          {"setupdlg", "height", nullptr, nullptr, I, 0};
inline constexpr TUserIniKey DrvVersion              {"drv", "version", nullptr, "1", I, irAddin};
inline constexpr TUserIniKey TranssupportOn          {"transsupport", "transsupport", nullptr, "0", B, irAddin};
inline constexpr TUserIniKey ExportManFolder         {"export", "manfolder", nullptr, "<data>files/", T, irAddin};
// clang-format on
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
