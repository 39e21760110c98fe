/*
 * Turns the multi-line reason a check recorded into one table cell and a verdict, and rates a
 * message with BLAST. The constructor loads rule names from the data folder's rule file and the
 * worker settings from user.ini in two separate try blocks, so a failed rule file still leaves
 * BLAST built and the reverse. Line rewrites filter lines through namedIds and Names. Verdict
 * matches each line against kVerdictLines in table order. BlastLevel reuses the single rater built
 * here.
 */
#include "pipeline/reasonline.h"

#include <cstring>
#include <sstream>

#include "core/base/ansitext.h"
#include "core/base/floatformat.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/engines/blastrater.h"
#include "core/engines/filterlist.h"
#include "core/mail/headerobject.h"
#include "pipeline/blastlearntext.h"
#include "pipeline/workerconfig.h"
#include "pipeline/workerengines.h"

namespace vel {
namespace {

// The reason lines that list the ids of the rules that hit.
constexpr const char* kFilterLines[] = {"Spam due to Filter ", "Whitelist due to Filter "};

// The reason lines of the check's verdicts, by their start (a longer start before a shorter
// one that it begins with), and the detector each names.
enum class TLineKind { Spam, White, Blocklist, Language };
struct TVerdictLine {
  const char* Start;
  TLineKind Kind;
  const char* Detector;
};
// Matched with starts_with in this order, and the first match wins. "Spam due to Filter " and
// "Spam due to Scoring" must stay above "Spam due to ", or those lines would be read as
// ScoreBlack.
constexpr TVerdictLine kVerdictLines[] = {
    {"Considered as spam by user.", TLineKind::Spam, "USER"},
    {"Dupe-Check", TLineKind::Spam, "Dupe"},
    {"Whitelist-Entry ", TLineKind::White, "Whitelist"},
    {"Auto-Whitelist-Entry ", TLineKind::White, "Whitelist"},
    {"Blacklist-Entry ", TLineKind::Spam, "Blacklist"},
    {"Whitelist due to Filter ", TLineKind::White, "FilterWhite"},
    {"Spam due to Filter ", TLineKind::Spam, "FilterSpam"},
    {"Geoip: ", TLineKind::Spam, "GeoIP"},
    {"Whitelist due to Scripting", TLineKind::White, "Scripting"},
    {"Blacklist due to Scripting", TLineKind::Spam, "Scripting"},
    {"DNSBL: ", TLineKind::Blocklist, "DNSBL"},
    {"Spamlanguage: ", TLineKind::Language, "Language"},
    {"BLAST L=", TLineKind::Spam, "BLAST"},
    {"Whitelisted due to ", TLineKind::White, "ScoreWhite"},
    {"Spam due to Scoring", TLineKind::Spam, "ScoreSpam"},
    {"UnSpam due to Scoring", TLineKind::White, "ScoreWhite"},
    {"Spam due to ", TLineKind::Spam, "ScoreBlack"},
};

}  // namespace

TReasonLine::TReasonLine(const std::string& DataFolder) {
  try {
    TFilterlist rules;
    rules.loadfromfile(DataFolder + kFilterDat, false, true, kMergeAppendAll);
    // Names are keyed by rule id, so a later rule with the same id overwrites the earlier name.
    for (int i = 0; i < rules.Count(); ++i) Names[rules[i]->GetFilterID()] = rules[i]->FilterName;
  } catch (const std::exception& e) {
    Log(std::string("TReasonLine rules Exception ") + e.what());
  }
  try {
    const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    const TWorkerConfig config = ReadWorkerConfig(*ini, {});
    m_learnOnlyTextPart = config.LearnOnlyTextPart;
    m_hitMinimum = config.HitMinimum;
    // A per-hit language score of zero means a language line is a verdict by itself rather than
    // points toward a score.
    m_languageIsSpam = config.LanguageScorePerHit == 0;
    // Stays null if anything above throws, which BlastLevel treats as BLAST not judging.
    m_rater = BuildBlastRater(config, DataFolder);
  } catch (const std::exception& e) {
    Log(std::string("TReasonLine BLAST Exception ") + e.what());
  }
}

TReasonLine::~TReasonLine() = default;

std::string TReasonLine::Line(const std::string& Reason) const {
  std::string out;
  for (const std::string& line : SplitLines(Reason)) {
    // Empty lines are skipped so they add no "; " separator.
    if (line.empty()) continue;
    std::string shown = line;
    for (const char* prefix : kFilterLines)
      if (line.starts_with(prefix)) shown = prefix + namedIds(line.substr(std::strlen(prefix)));
    out += (out.empty() ? "" : "; ") + shown;
  }
  return out;
}

TReasonLine::TVerdict TReasonLine::Verdict(const std::string& Reason) const {
  TVerdict v;
  // Counts only blocklist lines, because the increment sits inside the condition after the Kind
  // test. With m_hitMinimum 2, the first DNSBL line is skipped (1 < 2) and the second decides (2
  // is not < 2).
  int32_t blocklistHits = 0;
  for (const std::string& line : SplitLines(Reason)) {
    const TVerdictLine* known = nullptr;
    for (const TVerdictLine& l : kVerdictLines)
      if (line.starts_with(l.Start)) {
        known = &l;
        break;
      }
    if (!known) continue;  // "Score points: ", a line of no verdict
    // Blocklist and language lines are points of a score unless they make spam themselves.
    if ((known->Kind == TLineKind::Blocklist && ++blocklistHits < m_hitMinimum) ||
        (known->Kind == TLineKind::Language && !m_languageIsSpam))
      continue;
    // Each deciding line overwrites the one before, so the last deciding line in the reason wins.
    v.Verdict = known->Kind == TLineKind::White ? "white" : "spam";
    v.Detector = known->Detector;
  }
  return v;
}

std::string TReasonLine::namedIds(const std::string& Ids) const {
  // Ids are split on whitespace. An id with no known name stays bare, so "0CFE FFFF" becomes "0CFE
  // HTML only, FFFF".
  std::istringstream in(Ids);
  std::string out;
  for (std::string id; in >> id;) {
    const auto name = Names.find(id);
    out += (out.empty() ? "" : ", ") + id + (name == Names.end() ? "" : " " + name->second);
  }
  return out;
}

std::string TReasonLine::BlastLevel(const std::shared_ptr<mailhost::OutlookItem>& Item) const {
  if (!m_rater) return {};
  try {
    const TMessageBodies bodies = ReadMessageBodies(Item);
    // The rater's message state is cleared before this message's headers and body text are
    // analysed.
    m_rater->msg.Reset();
    m_rater->msg.analysemessage(GetTransportHeaders(*Item),
                                BlastBodyText(bodies.Plain, bodies.Html, m_learnOnlyTextPart));
    m_rater->MessageDirty = true;
    // Four decimals, the form of the BLAST L= lines the check writes, such as "BLAST L=0.9876".
    return "BLAST L=" + FloatToStrF(m_rater->GetSpamProbability(), TFloatFormat::ffNumber, 5, 4);
  } catch (const std::exception& e) {
    // Any failure gives an empty level, the same result as having no rater.
    Log(std::string("TReasonLine.BlastLevel Exception ") + e.what());
    return {};
  }
}

}  // namespace vel
