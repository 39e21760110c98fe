// The user.ini keys the worker reads, with the default of each reader. Readers apply their
// own default when a key is missing and the defaults differ (the settings dialog's are the
// ones a first start writes; the worker's apply to files written otherwise). This table is
// the one place where both stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vel {

class TMemIniFile;

// Who reads a key.
enum class TIniReader { Dialog, Worker };

// One key. Defaults are stored as the text the ini file would hold ("1"/"0" for booleans).
struct TUserIniKey {
  const char* Section;
  const char* Ident;
  const char* DialogDefault;
  const char* WorkerDefault;
};

// A default that stands for the data folder followed by the rest of the text.
constexpr const char* kDataFolderDefault = "<data>";

namespace userini {
// clang-format off
inline constexpr TUserIniKey UsermainEnabled         {"usermain", "enabled", "0", "0"};
inline constexpr TUserIniKey UsermainMarkSubject     {"usermain", "marksubject", "1", "1"};
inline constexpr TUserIniKey UsermainSpamId          {"usermain", "spamid", "**SPAM**", "**SPAM**"};
inline constexpr TUserIniKey UsermainMarkRead        {"usermain", "markread", "0", "0"};
inline constexpr TUserIniKey UsermainMoveToFolder    {"usermain", "movetofolder", "0", "0"};
inline constexpr TUserIniKey UsermainInstantDelete   {"usermain", "instantdelete", "0", "0"};
inline constexpr TUserIniKey UsermainTargetFolder    {"usermain", "targetfolder", "", ""};
inline constexpr TUserIniKey UsermainTargetFolderId  {"usermain", "targetfolderid", "", ""};
inline constexpr TUserIniKey UsermainFullRestore     {"usermain", "fullrestoreavail", "1", "1"};
inline constexpr TUserIniKey UsermainShowFolderNumber{"usermain", "showfoldernumber", "1", "1"};
inline constexpr TUserIniKey ThreadpriosWorker       {"threadprios", "worker", "2", "2"};
inline constexpr TUserIniKey ThreadpriosResolver     {"threadprios", "resolver", "2", "2"};
inline constexpr TUserIniKey DnsblEnabled            {"dnsbl", "enabled", "0", "0"};
inline constexpr TUserIniKey DnsblHitMinimum         {"dnsbl", "hitminimum", "1", "1"};
inline constexpr TUserIniKey DnsblScorePerHit        {"dnsbl", "scoreperhit", "0", "0"};
inline constexpr TUserIniKey DnsblHitAge             {"dnsbl", "hitagem", "1440", "4"};
inline constexpr TUserIniKey DnsblMissAge            {"dnsbl", "missagem", "360", "2"};
inline constexpr TUserIniKey DnsblProgressiveCache   {"dnsbl", "progressivcache", "1", "1"};
inline constexpr TUserIniKey DnsblDropSlow           {"dnsbl", "dropslowdnsbl", "20", "7"};
inline constexpr TUserIniKey ScoringEnabled          {"scoring", "enabled", "0", "0"};
inline constexpr TUserIniKey ScoringNegative         {"scoring", "negativscore", "-9999", "-9999"};
inline constexpr TUserIniKey ScoringPositive         {"scoring", "positivescore", "9999", "9999"};
inline constexpr TUserIniKey WhitelistEnabled        {"whitelist", "enabled", "1", "0"};
inline constexpr TUserIniKey WhitelistDoAutoWhite    {"whitelist", "doautowhite", "1", "1"};
inline constexpr TUserIniKey WhitelistAutoWhite      {"whitelist", "autowhite", "5", "5"};
inline constexpr TUserIniKey WhitelistCleanAuto      {"whitelist", "cleanauto", "180", "180"};
inline constexpr TUserIniKey BlacklistEnabled        {"blacklist", "enabled", "1", "0"};
inline constexpr TUserIniKey SearchexpreEnabled      {"searchexpre", "enabled", "0", "0"};
inline constexpr TUserIniKey SearchexpreAnyway       {"searchexpre", "searchanyway", "0", "0"};
inline constexpr TUserIniKey SearchexpreCanKill      {"searchexpre", "searchcankill", "0", "0"};
inline constexpr TUserIniKey SearchexpreLogUsage     {"searchexpre", "logfilterusage", "0", "0"};
inline constexpr TUserIniKey UsescriptingEnabled     {"usescripting", "enabled", "0", "0"};
inline constexpr TUserIniKey UsescriptingFolder      {"usescripting", "scriptfolder", "<data>scripts/", "<data>scripts/"};
inline constexpr TUserIniKey GeoipEnabled            {"geoip", "enabled", "0", "0"};
inline constexpr TUserIniKey GeoipBlocked            {"geoip", "blocked", "", ""};
inline constexpr TUserIniKey TsalbEnabled            {"tsalb", "enabled", "0", "0"};
inline constexpr TUserIniKey TsalbMinAmount          {"tsalb", "minamount", "100", "3000"};
inline constexpr TUserIniKey TsalbGrahamSpam         {"tsalb", "grahamspam", "0.9", "0.9"};
inline constexpr TUserIniKey TsalbInspectToken       {"tsalb", "inspecttoken", "15", "15"};
inline constexpr TUserIniKey TsalbStopLearning       {"tsalb", "stoplearning", "0", "0"};
inline constexpr TUserIniKey TsalbLearnOnlyTextPart  {"tsalb", "learnonlytextpart", "1", "1"};
inline constexpr TUserIniKey LanguagecheckEnabled    {"languagecheck", "enabled", "0", "0"};
inline constexpr TUserIniKey LanguagecheckScore      {"languagecheck", "scoreperhit", "0", "0"};
inline constexpr TUserIniKey DupecheckerEnabled      {"dupechecker", "enabled", "0", "1"};
inline constexpr TUserIniKey DupecheckerAge          {"dupechecker", "age", "30", "30"};
inline constexpr TUserIniKey DupecheckerGranularity  {"dupechecker", "granularity", "7", "7"};
inline constexpr TUserIniKey DupecheckerInstantDel   {"dupechecker", "instantdeldupes", "0", "0"};
inline constexpr TUserIniKey SpecialCheckFlags       {"special", "checkflags", "0", "0"};
inline constexpr TUserIniKey SpecialProcessingOrder  {"special", "processingorder", "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages", "Filters#GeoIP#BLAST#DNSBLs#Scripting#Languages"};
inline constexpr TUserIniKey FeedbackloopEnabled     {"feedbackloop", "enabled", "0", "0"};
inline constexpr TUserIniKey MsgsecureEnabled        {"msgsecure", "enabled", "0", "0"};
inline constexpr TUserIniKey MsgsecureHtmlConvert    {"msgsecure", "htmlconvert", "1", "0"};
inline constexpr TUserIniKey MsgsecureDontSecWhite   {"msgsecure", "dontsecwhite", "0", "0"};
inline constexpr TUserIniKey MsgsecureDontSecAuto    {"msgsecure", "dontsecautowhite", "0", "0"};
inline constexpr TUserIniKey MsgsecureOnlySpam       {"msgsecure", "secureonlyspam", "1", "1"};
inline constexpr TUserIniKey ExtraoptionCheckDelay   {"extraoption", "checkdelay", "0", "0"};
inline constexpr TUserIniKey ExtraoptionMemoryDiscard{"extraoption", "memorydiscard", "5", "5"};
inline constexpr TUserIniKey MorespamDistribution    {"extraoptionsmorespam", "distribution", "0", "0"};
inline constexpr TUserIniKey MorespamDistriType      {"extraoptionsmorespam", "distritype", "0", "0"};
inline constexpr TUserIniKey MorespamProfileName     {"extraoptionsmorespam", "includeprofilename", "0", "0"};
inline constexpr TUserIniKey MorespamPlaySound       {"extraoptionsmorespam", "playmailsound", "0", "0"};
inline constexpr TUserIniKey MorespamMailSound       {"extraoptionsmorespam", "mailsound", "", ""};
// clang-format on
}  // namespace userini

// Sections whose key names are read as a set.
constexpr const char* kActiveDnsblsSection = "activednsbls";
constexpr const char* kLanguageCheckSection = "languagecheck";

// Every key of the table, in table order.
const std::vector<const TUserIniKey*>& WorkerIniKeys();

// The reader's default of a key, with kDataFolderDefault expanded.
std::string KeyDefault(const TUserIniKey& Key, TIniReader Reader);

// Reads a key with the reader's default.
bool ReadKeyBool(const TMemIniFile& Ini, const TUserIniKey& Key,
                 TIniReader Reader = TIniReader::Worker);
int32_t ReadKeyInt(const TMemIniFile& Ini, const TUserIniKey& Key,
                   TIniReader Reader = TIniReader::Worker);
double ReadKeyFloat(const TMemIniFile& Ini, const TUserIniKey& Key,
                    TIniReader Reader = TIniReader::Worker);
std::string ReadKeyString(const TMemIniFile& Ini, const TUserIniKey& Key,
                          TIniReader Reader = TIniReader::Worker);

}  // namespace vel
