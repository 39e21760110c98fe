// The reason a check recorded for a message, as one line of a table: its lines joined with
// "; ", every rule id of a filter line followed by the rule's name, and BLAST's level for a
// message that BLAST rated without making it spam.
//
// Threads: one thread; it reads the data folder's files once, when it is made.
#pragma once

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
  // "BLAST L=" and the level as the check writes it; empty while BLAST does not judge.
  std::string BlastLevel(const std::shared_ptr<mailhost::OutlookItem>& Item) const;

  // Names by rule id (tests fill them directly).
  std::map<std::string, std::string> Names;

 private:
  std::string namedIds(const std::string& Ids) const;

  std::unique_ptr<TBlastRaterPaulGraham> m_rater;
  bool m_learnOnlyTextPart = true;
};

}  // namespace vel
