/*
 * Builds each of the worker's engines from a TWorkerConfig and a folder, returning null when the
 * engine is switched off or its preconditions do not hold. The resolver takes its zones from the
 * blocklist catalogue ini. The neutrals list, BLAST rater, duplicate checker, city database, rule
 * processor and language collection each read their own file. Exceptions from the underlying
 * loaders and constructors reach the caller; LoadNeutrals raises EFileError itself when its file
 * exists but cannot be read.
 */
#include "pipeline/workerengines.h"

#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/engines/geoipunpack.h"
#include "core/engines/languagesdef.h"

namespace vel {

namespace {

// Largest dnsblneutrals.txt read.
constexpr uint64_t kMaxNeutralsFileBytes = 16ull << 20;

void logBasics(const std::string& line) {
  // Logs only while the worker-basics debug flag is on.
  if (DebugOn(dbgWorkerBasics)) Log(line);
}

bool fileExists(const std::string& name) {
  // With the error_code overload, a missing or inaccessible path gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(name, ec);
}

}  // namespace

std::unique_ptr<THostResolverThread> BuildResolver(const TWorkerConfig& Config,
                                                   const TMemIniFile& Catalogue,
                                                   const std::string& DataFolder,
                                                   bool& UrlZonesPresent) {
  // Reset first, so an early null return never leaves the value of an earlier build in place.
  UrlZonesPresent = false;
  // Both the switch and at least one active list are needed, else no resolver is made.
  if (!Config.DnsblEnabled || Config.ActiveDnsbls.empty()) return nullptr;
  logBasics("TWorker.Inihasbeenchanged dnsbllists.count=" +
            IntToStr(static_cast<int64_t>(Config.ActiveDnsbls.size())));
  auto resolver = std::make_unique<THostResolverThread>(
      DataFolder + "dnsbllist", Config.HitAgeMinutes, Config.MissAgeMinutes,
      Config.ProgressiveCache);
  resolver->SetPriority(static_cast<TThreadPriority>(Config.ResolverPriority));
  bool urlZones = false;
  for (const std::string& name : Config.ActiveDnsbls) {
    // A list with no zone in the catalogue, or with no section at all, is skipped.
    const std::string zone = Catalogue.ReadString(name, "zone", "");
    if (zone.empty()) continue;
    // The type is compared upper-cased, so "ip4" counts as IP4; any type other than IP4 or URL
    // adds no zone.
    const std::string type = AnsiUpperCase(Catalogue.ReadString(name, "type", ""));
    if (type == "IP4") {
      resolver->AddDNSBL(name, zone, TDNSBLZone::kIP4);
    } else if (type == "URL") {
      resolver->AddDNSBL(name, zone, TDNSBLZone::kURL);
      urlZones = true;
    }
  }
  // Seconds to milliseconds: 7 gives 7000.
  resolver->SetTimeoutMs(Config.DropSlowSeconds * 1000);
  // Set only after the loop, so an exception thrown while adding zones leaves it false.
  UrlZonesPresent = urlZones;
  return resolver;
}

std::unique_ptr<std::vector<std::string>> LoadNeutrals(const std::string& DataFolder) {
  const std::string name = DataFolder + kDnsblNeutrals;
  // A missing file is not an error and gives null.
  if (!fileExists(name)) return nullptr;
  auto text = ReadWholeFile(name, kMaxNeutralsFileBytes);
  if (!text) throw EFileError("can't read " + name);
  // Blanks become line ends so that blank- and line-separated addresses split alike; the empty
  // pieces left by double blanks or CR LF are dropped below.
  for (char& c : *text)
    if (c == ' ') c = '\n';
  auto list = std::make_unique<std::vector<std::string>>();
  for (std::string& line : SplitLines(*text))
    if (!line.empty()) list->push_back(std::move(line));
  AnsiSortText(*list);
  return list;
}

std::unique_ptr<TBlastRaterPaulGraham> BuildBlastRater(const TWorkerConfig& Config,
                                                       const std::string& DataFolder) {
  if (!Config.BlastEnabled) return nullptr;
  auto rater = std::make_unique<TBlastRaterPaulGraham>();
  // A database that fails to load gives null without the log line.
  if (!rater->LoadFromFile(DataFolder + kBlastDat, false)) return nullptr;
  // Both counts must reach the minimum: with 3000, 3000/3000 builds, while 2999/5000 and 5000/2999
  // do not.
  if (rater->SpamMessages >= Config.BlastMinAmount && rater->HamMessages >= Config.BlastMinAmount) {
    // MaxWords is set from InspectToken, and only on a rater that is returned.
    rater->MaxWords = Config.InspectToken;
    return rater;
  }
  Log("Blast: Limit to activate not reached.");
  return nullptr;
}

std::unique_ptr<TDupeChecker> BuildDupeChecker(const TWorkerConfig& Config,
                                               const std::string& DataFolder) {
  if (!Config.DupesEnabled) return nullptr;
  // The message ids live in their own folder under the data folder; DupesAgeDays goes to the
  // constructor and the granularity is set afterwards.
  auto dupes = std::make_unique<TDupeChecker>(DataFolder + kMidsFolder, Config.DupesAgeDays);
  dupes->GranularityDays = Config.DupesGranularity;
  return dupes;
}

std::unique_ptr<TGeoIPCity> BuildGeoIP(const TWorkerConfig& Config,
                                       const std::string& DataFolder) {
  // Unpacking runs first and on every call, even with GeoIP off, so a downloaded archive is in
  // place before the existence check.
  UnpackGeoIPDatabaseIn(DataFolder + kGeoipFolder, false);
  const std::string file = DataFolder + kGeoLiteCityDat;
  if (!fileExists(file) || !Config.GeoipEnabled || Config.GeoipBlocked.empty()) return nullptr;
  return std::make_unique<TGeoIPCity>(file);
}

std::unique_ptr<TOutlookFilterProcessor> BuildRuleProcessor(const TWorkerConfig& Config,
                                                            const std::string& DataFolder) {
  if (!Config.RulesEnabled) return nullptr;
  auto rules = std::make_unique<TOutlookFilterProcessor>(DataFolder + kFilterDat, nullptr,
                                                         false, false, true);
  // The thresholds are set only with scoring on; otherwise the processor keeps its own.
  if (Config.ScoringEnabled) {
    rules->SpamThreshold = Config.fnegativscore;
    rules->WhiteThreshold = Config.fpositivscore;
    rules->ScoringEnabled = true;
  }
  rules->SetLogDetails(Config.LogFilterUsage);
  return rules;
}

std::unique_ptr<TLanguageCollection> BuildLanguages(const TWorkerConfig& Config,
                                                    const std::string& ProgramFolder) {
  if (!Config.LanguagesEnabled) return nullptr;
  // The language definitions are read from the program folder, not the data folder.
  auto languages = std::make_unique<TLanguageCollection>(ProgramFolder + LanguagesDefName());
  logBasics("TWorker.Inihasbeenchanged languages=" + JoinStrings(Config.SpamLanguages, ","));
  return languages;
}

}  // namespace vel
