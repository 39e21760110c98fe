/*
 * Builds a TWorkerConfig snapshot from user.ini, reading each key through the table of
 * userinikeys.h with the worker's defaults. Many settings are read only while their feature switch
 * is on; otherwise the field keeps its struct default. IncludeProfileName is the one field carried
 * over from Previous. SplitProcessingOrder and MakeSubjectTag put two text values into the form
 * the config stores. Apart from the orgmsgs folder lookup, the function only reads the ini
 * content.
 */
#include "pipeline/workerconfig.h"

#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "pipeline/userinikeys.h"

namespace vel {

// An empty order returns early. After splitting, only a single trailing empty piece is dropped, so
// "a#b#" gives {"a", "b"}.
std::vector<std::string> SplitProcessingOrder(const std::string& Order) {
  if (Order.empty()) return {};
  std::vector<std::string> parts = SplitString(Order, '#');
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

// "**SPAM**" becomes "**SPAM** "; an empty spamid gives a lone blank; a text already ending in a
// blank is returned unchanged.
std::string MakeSubjectTag(const std::string& SpamId) {
  if (!SpamId.empty() && SpamId.back() == ' ') return SpamId;
  return SpamId + " ";
}

TWorkerConfig ReadWorkerConfig(const TMemIniFile& Ini, const TWorkerConfig& Previous) {
  using namespace userini;
  TWorkerConfig c;
  c.ProgramEnabled = ReadKeyBool(Ini, UsermainEnabled);
  c.fpriority = ReadKeyInt(Ini, ThreadpriosWorker);
  c.ResolverPriority = ReadKeyInt(Ini, ThreadpriosResolver);

  c.DnsblEnabled = ReadKeyBool(Ini, DnsblEnabled);
  // A blocklist check that is enabled but has no key in [activednsbls] is switched off, so
  // DnsblEnabled is false rather than paired with an empty list.
  if (c.DnsblEnabled) {
    c.ActiveDnsbls = Ini.ReadSection(kActiveDnsblsSection);
    if (c.ActiveDnsbls.empty()) c.DnsblEnabled = false;
  }
  c.HitAgeMinutes = ReadKeyInt(Ini, DnsblHitAge);
  c.MissAgeMinutes = ReadKeyInt(Ini, DnsblMissAge);
  c.ProgressiveCache = ReadKeyBool(Ini, DnsblProgressiveCache);
  c.DropSlowSeconds = ReadKeyInt(Ini, DnsblDropSlow);
  // Read only after the list check, so HitMinimum keeps 1 when the check is off or forced off.
  if (c.DnsblEnabled) c.HitMinimum = ReadKeyInt(Ini, DnsblHitMinimum);
  c.DnsblScorePerHit = ReadKeyInt(Ini, DnsblScorePerHit);

  c.BlastEnabled = ReadKeyBool(Ini, TsalbEnabled);
  c.StopLearning = ReadKeyBool(Ini, TsalbStopLearning);
  c.LearnOnlyTextPart = ReadKeyBool(Ini, TsalbLearnOnlyTextPart);
  c.BlastMinAmount = ReadKeyInt(Ini, TsalbMinAmount);
  c.GrahamSpam = ReadKeyFloat(Ini, TsalbGrahamSpam);
  c.InspectToken = ReadKeyInt(Ini, TsalbInspectToken);

  c.DupesEnabled = ReadKeyBool(Ini, DupecheckerEnabled);
  if (c.DupesEnabled) {
    c.DupesAgeDays = ReadKeyInt(Ini, DupecheckerAge);
    c.DupesGranularity = ReadKeyInt(Ini, DupecheckerGranularity);
    c.InstantDelDupes = ReadKeyBool(Ini, DupecheckerInstantDel);
  }

  c.GeoipEnabled = ReadKeyBool(Ini, GeoipEnabled);
  // Stored lower-cased: ".CN.KR." becomes ".cn.kr.".
  c.GeoipBlocked = AnsiLowerCase(ReadKeyString(Ini, GeoipBlocked));

  c.Feedback = ReadKeyBool(Ini, FeedbackloopEnabled);
  c.ScoringEnabled = ReadKeyBool(Ini, ScoringEnabled);
  c.fnegativscore = ReadKeyInt(Ini, ScoringNegative);
  c.fpositivscore = ReadKeyInt(Ini, ScoringPositive);
  c.LanguageScorePerHit = ReadKeyInt(Ini, LanguagecheckScore);

  c.RulesEnabled = ReadKeyBool(Ini, SearchexpreEnabled);
  if (c.RulesEnabled) {
    c.SearchAnyway = ReadKeyBool(Ini, SearchexpreAnyway);
    c.SearchCanKill = ReadKeyBool(Ini, SearchexpreCanKill);
    c.LogFilterUsage = ReadKeyBool(Ini, SearchexpreLogUsage);
  }

  // Seeded from Previous and overwritten only while movetofolder is on. The other spam-folder
  // fields go back to their struct defaults when it is off.
  c.IncludeProfileName = Previous.IncludeProfileName;
  if (ReadKeyBool(Ini, UsermainMoveToFolder)) {
    c.TargetFolder = ReadKeyString(Ini, UsermainTargetFolder);
    c.TargetFolderId = ReadKeyString(Ini, UsermainTargetFolderId);
    c.Distribution = ReadKeyInt(Ini, MorespamDistribution);
    c.DistriType = ReadKeyInt(Ini, MorespamDistriType);
    c.IncludeProfileName = ReadKeyBool(Ini, MorespamProfileName);
    c.ShowFolderNumber = ReadKeyInt(Ini, UsermainShowFolderNumber);
  }

  c.ScriptingEnabled = ReadKeyBool(Ini, UsescriptingEnabled);
  c.ScriptFolder = ReadKeyString(Ini, UsescriptingFolder);

  // SubjectTag stays empty while marksubject is off.
  if (ReadKeyBool(Ini, UsermainMarkSubject)) c.SubjectTag = MakeSubjectTag(ReadKeyString(Ini, UsermainSpamId));
  c.MarkRead = ReadKeyBool(Ini, UsermainMarkRead);
  c.InstantDelete = ReadKeyBool(Ini, UsermainInstantDelete);

  c.LanguagesEnabled = ReadKeyBool(Ini, LanguagecheckEnabled);
  if (c.LanguagesEnabled) c.SpamLanguages = Ini.ReadSection(kLanguageCheckSection);

  c.MsgSecurityOn = ReadKeyBool(Ini, MsgsecureEnabled);
  // MsgSecurityOn is always read. While it is off, fdomsgsecurity stays -1 and the other three
  // fields keep their defaults.
  if (c.MsgSecurityOn) {
    c.fdomsgsecurity = ReadKeyInt(Ini, MsgsecureHtmlConvert);
    c.fdontsecwhite = ReadKeyBool(Ini, MsgsecureDontSecWhite);
    c.fdontsecautowhite = ReadKeyBool(Ini, MsgsecureDontSecAuto);
    c.SecureOnlySpam = ReadKeyBool(Ini, MsgsecureOnlySpam);
  }

  if (ReadKeyBool(Ini, MorespamPlaySound)) c.MailSound = ReadKeyString(Ini, MorespamMailSound);
  c.CheckFlags = ReadKeyInt(Ini, SpecialCheckFlags);
  c.fcheckdelay = ReadKeyInt(Ini, ExtraoptionCheckDelay);
  // Minutes to seconds: the default of 5 gives 300.
  c.fdiscardseconds = ReadKeyInt(Ini, ExtraoptionMemoryDiscard) * 60;
  // The folder is looked up only while fullrestoreavail is on; otherwise OrgMsgsFolder stays
  // empty.
  if (ReadKeyBool(Ini, UsermainFullRestore)) c.OrgMsgsFolder = GetOrgMsgsFolder();
  c.ProcessingOrder = SplitProcessingOrder(ReadKeyString(Ini, SpecialProcessingOrder));

  c.WhitelistEnabled = ReadKeyBool(Ini, WhitelistEnabled);
  c.BlacklistEnabled = ReadKeyBool(Ini, BlacklistEnabled);
  c.DoAutoWhite = ReadKeyBool(Ini, WhitelistDoAutoWhite);
  c.AutoWhite = ReadKeyInt(Ini, WhitelistAutoWhite);
  c.CleanAuto = ReadKeyInt(Ini, WhitelistCleanAuto);
  return c;
}

}  // namespace vel
