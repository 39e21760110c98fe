// The worker's configuration snapshot: every setting the worker reads from user.ini, with
// the worker's own defaults (userinikeys.h), taken at each engine build. A plain value; the
// worker owns one and the message check reads it (and may switch scripting off for the
// rest of a build). Reading has no side effect but the orgmsgs folder's creation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vel {

class TMemIniFile;

struct TWorkerConfig {
  // [usermain] enabled
  bool ProgramEnabled = false;
  // [threadprios] worker and resolver (1 Lowest .. 5 Highest)
  int32_t fpriority = 2;
  int32_t ResolverPriority = 2;

  // DNS blocklists: [dnsbl] enabled, forced off when [activednsbls] has no key.
  bool DnsblEnabled = false;
  std::vector<std::string> ActiveDnsbls;  // key names of [activednsbls], in order
  int32_t HitAgeMinutes = 4;
  int32_t MissAgeMinutes = 2;
  bool ProgressiveCache = true;
  int32_t DropSlowSeconds = 7;
  int32_t HitMinimum = 1;
  int32_t DnsblScorePerHit = 0;

  // BLAST
  bool BlastEnabled = false;
  bool StopLearning = false;
  bool LearnOnlyTextPart = true;
  int32_t BlastMinAmount = 3000;
  double GrahamSpam = 0.9;
  int32_t InspectToken = 15;

  // Duplicates
  bool DupesEnabled = true;
  int32_t DupesAgeDays = 30;
  int32_t DupesGranularity = 7;
  bool InstantDelDupes = false;

  // GeoIP: [geoip] enabled as read; blocked lower-cased (".cn.kr.").
  bool GeoipEnabled = false;
  std::string GeoipBlocked;

  bool Feedback = false;
  bool ScoringEnabled = false;
  int32_t fnegativscore = -9999;
  int32_t fpositivscore = 9999;
  int32_t LanguageScorePerHit = 0;

  // Rules
  bool RulesEnabled = false;
  bool SearchAnyway = false;
  bool SearchCanKill = false;
  bool LogFilterUsage = false;

  // Spam folder (only while [usermain] movetofolder is on)
  std::string TargetFolder;
  std::string TargetFolderId;
  int32_t Distribution = 0;
  int32_t DistriType = 0;
  bool IncludeProfileName = false;  // kept from the previous build when movetofolder is off
  int32_t ShowFolderNumber = 1;

  bool ScriptingEnabled = false;
  std::string ScriptFolder;

  // Subject tag: ends with a blank, empty when marksubject is off.
  std::string SubjectTag;
  bool MarkRead = false;
  bool InstantDelete = false;

  bool LanguagesEnabled = false;
  std::vector<std::string> SpamLanguages;  // key names of [languagecheck] (all of them)

  // Message security: -1 when off, else [msgsecure] htmlconvert.
  int32_t fdomsgsecurity = -1;
  bool fdontsecwhite = false;
  bool fdontsecautowhite = false;
  bool SecureOnlySpam = true;
  bool MsgSecurityOn = false;

  std::string MailSound;  // empty unless playmailsound is on
  int32_t CheckFlags = 0;  // bits of TCheckFlag (pipeline/checkflags.h)
  int32_t fcheckdelay = 0;         // seconds
  int32_t fdiscardseconds = 300;   // memorydiscard minutes * 60
  std::string OrgMsgsFolder;       // empty unless fullrestoreavail
  std::vector<std::string> ProcessingOrder;

  // [whitelist] / [blacklist] (the lists themselves are made by InitWBlists)
  bool WhitelistEnabled = false;
  bool BlacklistEnabled = false;
  bool DoAutoWhite = true;
  int32_t AutoWhite = 5;
  int32_t CleanAuto = 180;
};

// Reads the snapshot from user.ini. Previous supplies what a build keeps from the last one
// (include profile name while the spam folder is off).
TWorkerConfig ReadWorkerConfig(const TMemIniFile& UserIni, const TWorkerConfig& Previous);

// "a#b#c" -> {"a", "b", "c"}; an empty text gives no entry; a trailing '#' adds none.
std::vector<std::string> SplitProcessingOrder(const std::string& Order);

// The subject tag for a spamid: a blank is appended unless it ends with one.
std::string MakeSubjectTag(const std::string& SpamId);

}  // namespace vel
