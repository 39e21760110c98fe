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

}  // namespace

TReasonLine::TReasonLine(const std::string& DataFolder) {
  try {
    TFilterlist rules;
    rules.loadfromfile(DataFolder + kFilterDat, false, true, kMergeAppendAll);
    for (int i = 0; i < rules.Count(); ++i) Names[rules[i]->GetFilterID()] = rules[i]->FilterName;
  } catch (const std::exception& e) {
    Log(std::string("TReasonLine rules Exception ") + e.what());
  }
  try {
    const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    const TWorkerConfig config = ReadWorkerConfig(*ini, {});
    m_learnOnlyTextPart = config.LearnOnlyTextPart;
    m_rater = BuildBlastRater(config, DataFolder);
  } catch (const std::exception& e) {
    Log(std::string("TReasonLine BLAST Exception ") + e.what());
  }
}

TReasonLine::~TReasonLine() = default;

std::string TReasonLine::Line(const std::string& Reason) const {
  std::string out;
  for (const std::string& line : SplitLines(Reason)) {
    if (line.empty()) continue;
    std::string shown = line;
    for (const char* prefix : kFilterLines)
      if (line.starts_with(prefix)) shown = prefix + namedIds(line.substr(std::strlen(prefix)));
    out += (out.empty() ? "" : "; ") + shown;
  }
  return out;
}

std::string TReasonLine::namedIds(const std::string& Ids) const {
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
    m_rater->msg.Reset();
    m_rater->msg.analysemessage(GetTransportHeaders(*Item),
                                BlastBodyText(bodies.Plain, bodies.Html, m_learnOnlyTextPart));
    m_rater->MessageDirty = true;
    return "BLAST L=" + FloatToStrF(m_rater->GetSpamProbability(), TFloatFormat::ffNumber, 5, 4);
  } catch (const std::exception& e) {
    Log(std::string("TReasonLine.BlastLevel Exception ") + e.what());
    return {};
  }
}

}  // namespace vel
