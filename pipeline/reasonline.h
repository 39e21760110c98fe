// The reason a check recorded for a message, as one line of a table: its lines joined with
// "; ", every rule id of a filter line followed by the rule's name, and BLAST's level for a
// message that BLAST rated without making it spam; and the verdict the reason records.
//
// Threads: one thread; it reads the data folder's files once, when it is made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace mailhost {
class OutlookItem;
}

namespace vel {

class TBlastRaterPaulGraham;

class TReasonLine {
 public:
  // Rule names from the data folder's rule file; BLAST as the worker builds it from user.ini.
  explicit TReasonLine(const std::string& DataFolder);
  ~TReasonLine();
  TReasonLine(const TReasonLine&) = delete;
  TReasonLine& operator=(const TReasonLine&) = delete;

  std::string Line(const std::string& Reason) const;

  // The verdict a check recorded in its reason (the user property "velmorant-spamreason"),
  // read line by line as the check reached it: "spam", "white" or "ham" (no line decided),
  // with the detector that decided it (empty for ham). A later line decides over an earlier
  // one, so a re-check's reason decides over the first check's.
  struct TVerdict {
    std::string Verdict = "ham";
    std::string Detector;
    bool operator==(const TVerdict&) const = default;
  };
  TVerdict Verdict(const std::string& Reason) const;
  // "BLAST L=" and the level as the check writes it; empty while BLAST does not judge.
  std::string BlastLevel(const std::shared_ptr<mailhost::OutlookItem>& Item) const;

  // Names by rule id (tests fill them directly).
  std::map<std::string, std::string> Names;

 private:
  std::string namedIds(const std::string& Ids) const;

  std::unique_ptr<TBlastRaterPaulGraham> m_rater;
  bool m_learnOnlyTextPart = true;
  // Blocklist lines that make spam, and whether a language line makes spam (not a score).
  int32_t m_hitMinimum = 1;
  bool m_languageIsSpam = true;
};

}  // namespace vel
