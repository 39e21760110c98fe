// The worker's engines of one build and the files it keeps open beside them. Each engine is
// built on its own: one that fails to build is off for that build (log line and a status
// text) while every other engine is still built. Owned by the worker; used on the worker
// thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/inifiles.h"
#include "core/engines/blastrater.h"
#include "core/engines/dnsresolver.h"
#include "core/engines/dupechecker.h"
#include "core/engines/filterprocessoroutlook.h"
#include "core/engines/languageanalyser.h"
#include "core/engines/olscriptexecutor.h"
#include "core/engines/wblist.h"
#include "pipeline/geoipcity.h"
#include "pipeline/workerconfig.h"

namespace vel {

// Status text posted when an engine could not be built (name + this).
constexpr const char* kEngineOffStatus = " off: build failed";

struct TWorkerEngines {
  // Made by InitWBlists, not by a build.
  std::unique_ptr<TWBList> fwhitelist;
  std::unique_ptr<TWBList> fblacklist;

  std::unique_ptr<THostResolverThread> Resolver;  // DNS blocklists on
  bool UrlZonesPresent = false;
  std::unique_ptr<std::vector<std::string>> Neutrals;  // sorted, from dnsblneutrals.txt
  std::unique_ptr<TOLScriptEngine> ScriptEngine;        // made by the first script check
  std::unique_ptr<TGeoIPCity> GeoIP;                    // GeoIP on
  std::unique_ptr<TDupeChecker> DupeChecker;
  std::unique_ptr<TLanguageCollection> Languages;
  std::unique_ptr<std::vector<std::string>> ActiveLanguages;  // spam languages
  std::unique_ptr<TOutlookFilterProcessor> RuleProcessor;
  std::unique_ptr<TBlastRaterPaulGraham> fBlastGraham;

  // Open beside the engines: the month's statistics and the blocklist catalogue.
  std::unique_ptr<TMemIniFile> Statistics;
  std::unique_ptr<TMemIniFile> DnsblCatalogue;

  bool DnsblOn() const { return Resolver != nullptr; }
  bool GeoipOn() const { return GeoIP != nullptr; }
};

// Builders of the single engines; each raises on failure and leaves its engine absent.
// Folders end in '/'.
// The resolver with the zones of the active lists found in the catalogue; null when
// DNS blocklists are off. Sets UrlZonesPresent.
std::unique_ptr<THostResolverThread> BuildResolver(const TWorkerConfig& Config,
                                                   const TMemIniFile& Catalogue,
                                                   const std::string& DataFolder,
                                                   bool& UrlZonesPresent);
// dnsblneutrals.txt: addresses separated by blanks or lines, sorted; null when missing.
std::unique_ptr<std::vector<std::string>> LoadNeutrals(const std::string& DataFolder);
// The rater when BLAST is on and lsf/blast.dat holds at least the minimum of spam and ham
// messages; else null ("Blast: Limit to activate not reached." when too small).
std::unique_ptr<TBlastRaterPaulGraham> BuildBlastRater(const TWorkerConfig& Config,
                                                       const std::string& DataFolder);
std::unique_ptr<TDupeChecker> BuildDupeChecker(const TWorkerConfig& Config,
                                               const std::string& DataFolder);
// Unpacks a newer download first; null when GeoIP is off, the database is missing or the
// blocked list is empty.
std::unique_ptr<TGeoIPCity> BuildGeoIP(const TWorkerConfig& Config,
                                       const std::string& DataFolder);
std::unique_ptr<TOutlookFilterProcessor> BuildRuleProcessor(const TWorkerConfig& Config,
                                                            const std::string& DataFolder);
std::unique_ptr<TLanguageCollection> BuildLanguages(const TWorkerConfig& Config,
                                                    const std::string& ProgramFolder);

}  // namespace vel
