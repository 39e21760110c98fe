#include "pipeline/userinikeys.h"

#include <cstring>

#include "core/base/ansitext.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"

namespace vel {

const std::vector<const TUserIniKey*>& WorkerIniKeys() {
  using namespace userini;
  static const std::vector<const TUserIniKey*> keys = {
      &UsermainEnabled, &UsermainMarkSubject, &UsermainSpamId, &UsermainMarkRead,
      &UsermainMoveToFolder, &UsermainInstantDelete, &UsermainTargetFolder,
      &UsermainTargetFolderId, &UsermainFullRestore, &UsermainShowFolderNumber,
      &ThreadpriosWorker, &ThreadpriosResolver, &DnsblEnabled, &DnsblHitMinimum,
      &DnsblScorePerHit, &DnsblHitAge, &DnsblMissAge, &DnsblProgressiveCache, &DnsblDropSlow,
      &ScoringEnabled, &ScoringNegative, &ScoringPositive, &WhitelistEnabled,
      &WhitelistDoAutoWhite, &WhitelistAutoWhite, &WhitelistCleanAuto, &BlacklistEnabled,
      &SearchexpreEnabled, &SearchexpreAnyway, &SearchexpreCanKill, &SearchexpreLogUsage,
      &UsescriptingEnabled, &UsescriptingFolder, &GeoipEnabled, &GeoipBlocked, &TsalbEnabled,
      &TsalbMinAmount, &TsalbGrahamSpam, &TsalbInspectToken, &TsalbStopLearning,
      &TsalbLearnOnlyTextPart, &LanguagecheckEnabled, &LanguagecheckScore, &DupecheckerEnabled,
      &DupecheckerAge, &DupecheckerGranularity, &DupecheckerInstantDel, &SpecialCheckFlags,
      &SpecialProcessingOrder, &FeedbackloopEnabled, &MsgsecureEnabled, &MsgsecureHtmlConvert,
      &MsgsecureDontSecWhite, &MsgsecureDontSecAuto, &MsgsecureOnlySpam, &ExtraoptionCheckDelay,
      &ExtraoptionMemoryDiscard, &MorespamDistribution, &MorespamDistriType, &MorespamProfileName,
      &MorespamPlaySound, &MorespamMailSound,
  };
  return keys;
}

std::string KeyDefault(const TUserIniKey& Key, TIniReader Reader) {
  std::string def = Reader == TIniReader::Dialog ? Key.DialogDefault : Key.WorkerDefault;
  const size_t n = std::strlen(kDataFolderDefault);
  if (def.compare(0, n, kDataFolderDefault) == 0) def = GetDataFolder() + def.substr(n);
  return def;
}

bool ReadKeyBool(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadBool(Key.Section, Key.Ident, StrToIntDef(KeyDefault(Key, Reader), 0) != 0);
}

int32_t ReadKeyInt(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadInteger(Key.Section, Key.Ident, StrToIntDef(KeyDefault(Key, Reader), 0));
}

double ReadKeyFloat(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadFloat(Key.Section, Key.Ident, StrToFloatDef(KeyDefault(Key, Reader), 0));
}

std::string ReadKeyString(const TMemIniFile& Ini, const TUserIniKey& Key, TIniReader Reader) {
  return Ini.ReadString(Key.Section, Key.Ident, KeyDefault(Key, Reader));
}

}  // namespace vel
