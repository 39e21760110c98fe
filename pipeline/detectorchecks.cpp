// The detectors of the message check: GeoIP, scripts, DNS blocklists, rules, languages
// and BLAST. Each one reads and writes the check state of its TCheckMessageItem.
#include <algorithm>
#include <filesystem>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/floatformat.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/statusline.h"
#include "core/engines/olscriptexecutor.h"
#include "core/mail/hostnames.h"
#include "core/mail/internetheader.h"
#include "mailhost/api/outlook.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/checkmessage.h"
#include "pipeline/spamactions.h"
#include "pipeline/workerthread.h"

namespace vel {

namespace {

constexpr const char* kCRLF = "\r\n";

// The text is built even when the category is off; only the Log call is skipped.
void logIf(uint32_t category, const std::string& text) {
  if (DebugOn(category)) Log(text);
}

}  // namespace

// Skipped once the check is done, already decided, without a GeoIP engine or without a header.
// Each relay address with a country code is counted in the month's geoip statistics, under a
// section named by the day and a key of code and relay index; code XX on the second relay counts
// as "XX-1". A code whose lowercase form appears between dots in GeoipBlocked, as ".xx." does in
// ".yy.xx.", is a hit. Any hit makes the message spam.
void TCheckMessageItem::GeoipCheck() {
  if (checkdone) return;
  logIf(dbgWorkerLanguages, "TWorker.CheckMessageItem.GeoipCheck block entered");
  if (msgisspam || msgiswhite != 0 || !engines().GeoIP || !header) return;
  try {
    const std::vector<std::string> addresses = header->GetReceivedIPs(false);
    std::string hits;
    const TDateTime now = Now();
    const std::string folder = GetDataFolder() + kStatisticsGeoipFolder;
    std::filesystem::create_directories(folder);
    // Counted with the check's other statistics, once its results are saved.
    const std::string stats = folder + FormatDateTime("yyyy-mm", now) + ".ini";
    const std::string section = FormatDateTime("yyyy-mm-dd", now);
    const std::string& blocked = config().GeoipBlocked;
    for (size_t i = 0; i < addresses.size(); ++i) {
      std::string code;
      if (!engines().GeoIP->CountryCode(addresses[i], code)) continue;
      if (blocked.find("." + AnsiLowerCase(code) + ".") != std::string::npos) hits += code + " ";
      // Counted whether or not the country is blocked.
      incFile(stats, section, code + "-" + IntToStr(int64_t(i)));
    }
    if (!hits.empty()) {
      msgisspam = true;
      spamdetector = "GeoIP";
      addReason("Geoip: " + hits + kCRLF);
      inc(kStatDetectors, "GeoIP");
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.GeoipCheck: Exception");
  }
}

// Runs whether or not the check is done or decided. The engine is compiled on first use and kept
// for later messages; a compile failure turns scripting off in the config from then on.
void TCheckMessageItem::ScriptCheck() {
  TWorkerConfig& c = config();
  if (!c.ScriptingEnabled) return;
  logIf(dbgWorkerBasics, "TWorker.CheckMessageItem.ScriptCheck block entered");
  try {
    auto& slot = engines().ScriptEngine;
    if (!slot) {
      auto engine = std::make_unique<TOLScriptEngine>(c.ScriptFolder, nullptr);
      if (engine->LoadScripts() != 0) {
        Log("TWorker.CheckMessageItem.ScriptCheck error during compile. Scripting disabled.");
        c.ScriptingEnabled = false;
        return;
      }
      slot = std::move(engine);
    }
    TOLScriptEngine& engine = *slot;
    // The worker's stop flag lets a stop interrupt the script, and the mail is detached again
    // after the run.
    engine.SetCancelFlag(&m_worker.StopFlag());
    engine.SetMail(mi);
    const int32_t runres = engine.RunMain();
    engine.SetMail(nullptr);
    logIf(dbgWorkerBasics, "TWorker.CheckMessageItem.ScriptCheck runres=" + IntToStr(runres));
    // A result of 1 whitelists even a message already marked spam, and -1 marks spam. Any other
    // value leaves the verdict as it was.
    if (runres == 1) {
      msgiswhite = 1;
      msgisspam = false;
      spamdetector = "Scripting";
      addReason(std::string("Whitelist due to Scripting") + kCRLF);
    } else if (runres == -1) {
      msgisspam = true;
      spamdetector = "Scripting";
      addReason(std::string("Blacklist due to Scripting") + kCRLF);
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.ScriptCheck Exception");
  }
}

// A missing header is only logged when sendername is empty too. The candidates are the relay
// addresses followed by the hosts linked in the body, and the first candidate becomes the worker's
// LRIP.
void TCheckMessageItem::DNSBLCheck() {
  if (checkdone) return;
  if (!header) {
    if (sendername.empty())
      Log("TWorker.CheckMessageItem.DNSBLCheck: found no mail header to check");
    return;
  }
  if (msgisspam || msgiswhite != 0) return;
  logIf(dbgWorkerDNSBL, "TWorker.CheckMessageItem.DNSBLCheck block entered");
  try {
    auto& e = engines();
    const TWorkerConfig& c = config();
    std::vector<std::string> candidates = header->GetReceivedIPs(false);
    const size_t relays = candidates.size();
    if (e.UrlZonesPresent) {
      for (auto& host : ExtractHostNames(GetPlainBody() + kCRLF + GetHtmlBody()))
        candidates.push_back(std::move(host));
    }
    if (!candidates.empty()) m_worker.LRIP = candidates.front();
    // Link hosts of the body never whitelist a message: only the relays may.
    for (size_t i = 0; i < candidates.size(); ++i) WhiteBlackList(candidates[i], i < relays);
    if (!e.Resolver || msgisspam || msgiswhite != 0) return;

    if (e.Neutrals) {
      // Walked backwards so erasing one candidate doesn't shift those still to be visited.
      for (size_t i = candidates.size(); i-- > 0;) {
        const std::string& cand = candidates[i];
        if (ContainsText(*e.Neutrals, cand)) {
          logIf(dbgWorkerDNSBL, "TWorker.CheckMessageItem.DNSBLCheck neutral deleted=" + cand);
          candidates.erase(candidates.begin() + std::ptrdiff_t(i));
        }
      }
    }

    // No state of the store is held through the wait for answers.
    m_worker.EndStoreReads();
    const int64_t deadline = clock().monotonicMs() + kDnsblWaitMs;
    int hits = 0;
    // Each pass tests the remaining candidates backwards and removes every one that has an answer;
    // unanswered ones wait for the next pass. Each listing adds DnsblScorePerHit, and the message
    // becomes spam once hits reach HitMinimum. With a minimum of 2, the first hit only scores, and
    // the second marks spam and ends the pass.
    while (true) {
      for (size_t i = candidates.size(); i-- > 0 && !msgisspam;) {
        const std::string cand = candidates[i];
        dnsblresult = e.Resolver->testip(cand);
        if (dnsblresult == THostResolverThread::kListed) {
          AddScore(c.DnsblScorePerHit);
          ++hits;
          if (hits >= c.HitMinimum) msgisspam = true;
          const std::string lists = BlocklistName(e.Resolver->GetHitDNSBLs(cand));
          spamdetector = "DNSBL";
          addReason("DNSBL: " + cand + " " + lists + " " + kCRLF);
          inc(kStatDnsblHits, lists);
          inc(kStatDetectors, "DNSBL");
          candidates.erase(candidates.begin() + std::ptrdiff_t(i));
          logIf(dbgWorkerDNSBL, "TWorker.CheckMessageItem.DNSBLCheck: hit msgspamr=" + msgspamr);
        } else if (dnsblresult == THostResolverThread::kNotListed) {
          logIf(dbgWorkerDNSBL, "TWorker.CheckMessageItem.DNSBLCheck: miss=" + cand);
          candidates.erase(candidates.begin() + std::ptrdiff_t(i));
        } else if (dnsblresult == THostResolverThread::kNothingToLookUp) {
          // No zone can answer for this address: nothing will ever arrive.
          candidates.erase(candidates.begin() + std::ptrdiff_t(i));
        }
      }
      clock().sleep(kDnsblPollMs);
      if (StatusCount() == 0)
        PostStatus("Processing, " + IntToStr(m_worker.PendingCount()) + " queued", true);
      // When other keys wait and this key wasn't requeued before, the check stops and puts the key
      // back at the queue's end. checkdone keeps the later detectors from running, and the 0xB0
      // marker keeps a key from being requeued a second time.
      if (keyparts.Mode != kMarkerRequeued && !msgisspam && m_worker.PendingCount() > 0) {
        checkdone = true;
        needsprocessing = false;
        // The requeued key keeps its store and its 0xB0 marker.
        std::string markers(1, kMarkerRequeued);
        if (keyparts.KeepDeleted) markers += kMarkerKeepDeleted;
        m_worker.AddEntry(MakeMessageKey(markers, keyparts.EntryID, keyparts.StoreID), kStampNow);
        logIf(dbgWorkerDNSBL,
              "TWorker.CheckMessageItem.DNSBLCheck: stopped processing and requeued, next one "
              "please. entryid=" +
                  keyparts.EntryID);
      }
      // The wait ends on spam, on a requeue, when every candidate is answered, when the worker
      // stops, or at kDnsblWaitMs past the start.
      if (msgisspam || checkdone || candidates.empty() || m_worker.Stopping() ||
          clock().monotonicMs() >= deadline)
        break;
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.DNSBLCheck: Exception");
  }
}

void TCheckMessageItem::FilterCheck() {
  if (checkdone) return;
  logIf(dbgWorkerSearchfilter, "TWorker.CheckMessageItem.FilterCheck block entered");
  auto& proc = engines().RuleProcessor;
  // The rules run on undecided messages, or on any message when SearchAnyway is set.
  if (proc && ((!msgisspam && msgiswhite == 0) || config().SearchAnyway)) {
    try {
      proc->Item = mi;
      // The rules start from the current score. The score is read back only when scoring is on.
      proc->Score = msgscore;
      const TFilterFlags flags = proc->Execute(false);
      proc->Item.reset();
      // The rules' points join the message score, so the final scoring sees every
      // detector's points whatever their order.
      const bool spam = flags.contains(TFilterFlag::HitIsSpam);
      const bool white = flags.contains(TFilterFlag::MarkWhite);
      if (config().ScoringEnabled) {
        msgscore = proc->Score;
        // The hit filter IDs are kept for scoring only when the rules gave no verdict.
        scorefilterhits = spam || white ? std::string() : proc->HitFilterIDs;
      }
      const bool stop = flags.contains(TFilterFlag::Stopp);
      if (stop && !spam && !white)
        logIf(dbgWorkerSearchfilter,
              "TWorker.CheckMessageItem.FilterCheck: stop without result at " + proc->HitFilterIDs);
      if (stop) filterstop = true;
      if (white) {
        msgiswhite = 1;
        msgisspam = false;
        spamdetector = "FilterWhite";
        addReason("Whitelist due to Filter " + proc->HitFilterIDs + kCRLF);
      }
      // Handled after white, so when both flags are set the message ends up spam with msgiswhite
      // cleared.
      if (spam) {
        msgiswhite = 0;
        msgisspam = true;
        spamdetector = "FilterSpam";
        addReason("Spam due to Filter " + proc->HitFilterIDs + kCRLF);
        inc(kStatDetectors, "Filters");
      }
      if (flags.contains(TFilterFlag::ResultHIT)) {
        logIf(dbgWorkerSearchfilter, "TWorker.CheckMessageItem.FilterCheck: additional hit actions");
        if (flags.contains(TFilterFlag::Secure)) securemsg = true;
        // Instant deletion is only taken when SearchCanKill allows it.
        if (flags.contains(TFilterFlag::InstantDel) && config().SearchCanKill) instantdel = true;
      }
    } catch (const std::exception&) {
      proc->Item.reset();
      Log("TWorker.CheckMessageItem.FilterCheck: Exception");
    }
  }
  // Set even when the rules were skipped or threw.
  filtersdone = true;
}

void TCheckMessageItem::LanguageCheck() {
  if (checkdone) return;
  logIf(dbgWorkerLanguages, "TWorker.CheckMessageItem.LanguageCheck block entered");
  auto& e = engines();
  // Skipped once decided or without a language engine.
  if (msgisspam || msgiswhite != 0 || !e.Languages) return;
  try {
    std::string name;
    e.Languages->Detect(GetPlainBody(), name);
    // The name is capped at kMaxShortText, and an empty name means no language was found.
    if (name.size() > kMaxShortText) name.resize(kMaxShortText);
    if (name.empty()) return;
    logIf(dbgWorkerLanguages, "TWorker.CheckMessageItem.LanguageCheck: language=" + name);
    if (!ContainsText(config().SpamLanguages, name)) return;
    // A nonzero per-hit score adds points instead of marking spam; the reason and statistics are
    // written either way.
    if (config().LanguageScorePerHit != 0)
      AddScore(config().LanguageScorePerHit);
    else
      msgisspam = true;
    spamdetector = "Language";
    addReason("Spamlanguage: " + name + " " + kCRLF);
    inc(kStatLanguageHits, name);
    inc(kStatDetectors, "Language");
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.LanguageCheck: Exception");
  }
}

void TCheckMessageItem::BlastCheck() {
  if (checkdone) return;
  logIf(dbgWorkerBLAST, "TWorker.CheckMessageItem.BlastCheck block entered");
  auto& rater = engines().fBlastGraham;
  try {
    // The message analysis is reset before any skip, so no earlier message's words stay in the
    // rater.
    if (rater) rater->msg.Reset();
    if (msgisspam || msgiswhite != 0) return;
    if (!config().BlastEnabled || !rater) return;
    rater->msg.Reset();
    rater->msg.ID = msgid;
    rater->msg.analysemessage(
        headertext, BlastBodyText(GetPlainBody(), GetHtmlBody(), config().LearnOnlyTextPart));
    rater->MessageDirty = true;
    const long double p = rater->GetSpamProbability();
    if (DebugOn(dbgWorkerBLAST))
      Log("TWorker.CheckMessageItem.BlastCheck grahamlevel=" + FloatToStrGeneral(p));
    // Spam only when the probability is strictly above GrahamSpam, and the reason shows it with
    // four decimals.
    if (p > static_cast<long double>(config().GrahamSpam)) {
      msgisspam = true;
      spamdetector = "BLAST";
      addReason("BLAST L=" + FloatToStrF(p, TFloatFormat::ffNumber, 5, 4) + kCRLF);
      inc(kStatDetectors, "BLAST");
    }
  } catch (const std::exception&) {
    Log("TWorker.CheckMessageItem.BlastCheck: Exception");
  }
}

}  // namespace vel
