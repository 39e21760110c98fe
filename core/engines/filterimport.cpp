/*
 * Writes a rule list in the old line-based text format and reads such files back. For import, run
 * opens a log and fixes the root folder. importFile follows include lines below that folder,
 * tracks group names and hands other non-comment lines to processRuleLine, which fills the
 * FileState rule piece by piece. finishRule then queues the rule as a sub-rule or merges it into
 * the list by the chosen mode. m_seen and m_lastGroup span the whole run, while a FileState covers
 * one file.
 */
#include "core/engines/filterimport.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/folders.h"
#include "core/base/loggingTS.h"
#include "core/engines/filterlist.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

using F = TFilterFlag;

// Prefix characters of a rule line and their actions, in the order the export writes them.
struct Prefix {
  char ch;
  TFilterFlag flag;
};
// Each character occurs once; on import '@' marks a sub-rule instead of setting And.
constexpr Prefix kPrefixes[] = {
    {'+', F::MarkWhite}, {'=', F::Stopp},      {'-', F::Negate},     {'~', F::MIME},
    {'@', F::And},       {'%', F::RemoveWhite}, {'!', F::HitIsScore}, {'0', F::ResetScore},
    {'*', F::NegateScore}, {'&', F::IgnoreCase},
};

constexpr const char* kCrLf = "\r\n";
constexpr const char* kIncludeMarker = "B_INCLUDE_LIST ";
constexpr size_t kGroupNameMax = 255;

// A decimal number with '.' as separator, rounded half to even into 32 bits.
std::optional<int32_t> roundedScore(const std::string& text) {
  // E.g. "2.5" gives 2, "3.5" gives 4 and "+7" gives 7; empty text, trailing characters or a value
  // outside int32_t give nothing.
  std::string_view s = text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  const double r = std::nearbyint(v);  // default rounding: to nearest, ties to even
  // The negated test also rejects NaN.
  if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int32_t>(r);
}

// Rescans after each erase, so "spamspampalpal" loses both matches.
std::string removeSpampal(std::string line) {
  for (;;) {
    const size_t p = AnsiFindText(line, "spampal");
    if (p == std::string::npos) return line;
    line.erase(p, 7);
  }
}

// E.g. "Spam ++" becomes "Spam".
std::string trimGroupTail(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '#' || s.back() == '+')) s.pop_back();
  return s;
}

// Falls back to the absolute, normalised path when weakly_canonical fails.
std::string canonicalName(const std::string& name) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(name), ec);
  return ec ? fs::absolute(fs::path(name)).lexically_normal().string() : p.string();
}

// Keeps the trailing slash: "a/b/c.txt" gives "a/b/", and a name without '/' gives an empty
// string.
std::string folderOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

bool isRegularFile(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(name), ec);
}

}  // namespace

// E.g. a rule with MarkWhite and IgnoreCase, head "Subject", plain expression "win", name "x" and
// score 5 becomes +&Subject: "win" [x] /5/.
void ExportFilterText(const TFilterlist& List, const std::string& FileName) {
  std::string out;
  const auto line = [&out](const std::string& s) {
    out += s;
    out += kCrLf;
  };
  line("## Velmorant OL Filter Export File");
  line("## obsolete Export Format Version 1.0 (has been replaced by INI-Style file format)");
  line("## " + FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()));
  line("##");
  line("## Magic is: #G, #GL");
  line("");
  line("## BEGIN");
  line("## " + std::to_string(List.Count()) + " items in file");
  line("");
  std::string lastGroup;
  for (int i = 0; i < List.Count(); ++i) {
    const TFilter& r = *List[i];
    if (!r.Comment.empty()) {
      for (const std::string& c : SplitLines(r.Comment)) line("## " + c);
    }
    if (!r.GroupName.empty()) {
      // A rule in the same group as the previous grouped rule writes only "#GL".
      line(r.GroupName == lastGroup ? std::string("#GL") : "#G " + r.GroupName);
      lastGroup = r.GroupName;
    }
    std::string s;
    for (const Prefix& p : kPrefixes) {
      if (r.Actions.contains(p.flag)) s += p.ch;
    }
    s += r.HeadItem + ": ";
    s += r.IsRegExpr ? "{" + r.Expression + "} " : "\"" + r.Expression + "\" ";
    s += "[" + r.FilterName + "] ";
    s += "/" + std::to_string(r.Score) + "/";
    line(s);
  }
  line("");
  line("## END");
  WriteFileAtomic(FileName, out);
}

// importFile makes one per file, so unfinished rules and queued sub-rules never cross into an
// included file or back.
struct FilterTextImporter::FileState {
  std::unique_ptr<TFilter> rule = std::make_unique<TFilter>();
  bool isSub = false;  // the current rule had the "@" prefix
  std::vector<std::unique_ptr<TFilter>> pendingSubs;
  // 0: group header comments are recognised; 1: a header was just seen; 2: inside its block until
  // an empty line.
  int lineState = 0;
};

FilterTextImporter::FilterTextImporter(TFilterlist& List, int32_t Mode)
    : m_list(List), m_mode(Mode) {}

// Tries beside the imported file, then the data folder; if both fail the import runs without a
// log.
void FilterTextImporter::openLog(const std::string& FileName) {
  m_logFileName = FileName + "-log.txt";
  m_log.open(m_logFileName, std::ios::binary | std::ios::trunc);
  if (m_log.is_open()) return;
  m_log.clear();
  try {
    m_logFileName = GetDataFolder() + fs::path(FileName).filename().string() + "-log.txt";
    m_log.open(m_logFileName, std::ios::binary | std::ios::trunc);
  } catch (const std::exception&) {
  }
  if (!m_log.is_open()) {
    Log("Filter import: can't write the import log for " + FileName);
    m_logFileName.clear();
  }
}

void FilterTextImporter::log(const std::string& Line) {
  if (!m_log.is_open()) return;
  m_log << Line << kCrLf;
  if (!m_log) {
    // A full disk or similar: the import goes on without its log.
    m_log.close();
    Log("Filter import: writing the import log " + m_logFileName + " failed");
  }
}

void FilterTextImporter::run(const std::string& FileName) {
  openLog(FileName);
  m_lastGroup.clear();
  m_seen.clear();
  // Includes must resolve below this folder, which ends with '/'.
  m_rootFolder = folderOf(canonicalName(FileName));
  importFile(FileName, 0);
  log("Import of " + FileName + " ends.");
  m_log.close();
}

void FilterTextImporter::importFile(const std::string& FileName, int depth) {
  // Missing or non-regular files are skipped without a log line.
  if (!isRegularFile(FileName)) return;
  const std::string canonical = canonicalName(FileName);
  // Marked seen before reading, so an include cycle stops at the second visit.
  if (!m_seen.insert(canonical).second) {
    log("include file \"" + FileName + "\" is already imported");
    return;
  }
  log("Import of " + FileName + " started.");
  const std::optional<std::string> content = ReadWholeFile(FileName, kMaxFileSize);
  if (!content) {
    log("Import of " + FileName + " failed: file can't be read");
    return;
  }
  const std::vector<std::string> lines = SplitLines(*content);
  log(std::to_string(lines.size()) + " lines");

  FileState st;
  const std::string folder = folderOf(FileName);
  for (const std::string& raw : lines) {
    std::string line = removeSpampal(raw);
    log("Process: " + line);

    // This runs before header detection, so a header line leaves the state at 1 and the next
    // non-empty line sets 2.
    if (st.lineState == 1 && !line.empty()) {
      st.lineState = 2;
    } else if (st.lineState == 2 && line.empty()) {
      st.lineState = 0;
    }

    if (AnsiStartsText(kIncludeMarker, line)) {
      // 15 is the length of kIncludeMarker.
      std::string name = line.substr(15);
      log("Include found: " + name);
      for (char& c : name) {
        if (c == '\\') c = '/';
      }
      const std::string path = folder + name;
      const std::string target = canonicalName(path);
      if (!isRegularFile(path)) {
        log("include file \"" + path + "\" does not exist");
      } else if (target.compare(0, m_rootFolder.size(), m_rootFolder) != 0) {
        log("include file \"" + path + "\" lies outside the folder of the imported file");
      } else if (depth + 1 > kMaxIncludeDepth) {
        log("include file \"" + path + "\" is nested too deep");
      } else {
        // Its rules are merged before the rest of this file; m_lastGroup is shared, so its group
        // carries on here.
        importFile(path, depth + 1);
      }
    } else {
      // The group is also remembered for "#GL" lines and for rules left without a group.
      if (line.size() >= 3 && LowerCase(line.substr(0, 3)) == "#g ") {
        st.rule->GroupName = line.substr(3, kGroupNameMax);
        m_lastGroup = st.rule->GroupName;
      } else if (!line.empty() && !m_lastGroup.empty() && LowerCase(line) == "#gl") {
        st.rule->GroupName = m_lastGroup;
      }

      if (st.lineState == 0) {
        if (line.rfind("# ++ ", 0) == 0 || line.rfind("# ## ", 0) == 0) {
          st.rule->GroupName = trimGroupTail(Trim(line.substr(5)));
          m_lastGroup = st.rule->GroupName;
          st.lineState = 1;
        } else if (line.rfind("# ### [", 0) == 0) {
          const size_t us = line.find('_');
          const std::string rest = us == std::string::npos ? line : line.substr(us + 1);
          const size_t dot = rest.find('.');
          st.rule->GroupName = dot == std::string::npos ? std::string() : rest.substr(0, dot);
          m_lastGroup = st.rule->GroupName;
          st.lineState = 1;
        }
      }

      log("Current Groupname: " + st.rule->GroupName);

      if (!line.empty() && line[0] != '#') processRuleLine(line, st);
    }
    log("");
    log("");
  }
  // An unfinished rule and pending sub-rules at the end of a file are dropped.
}

// A line that yields no head or no expression leaves its values in st.rule, and the next rule line
// builds on them.
void FilterTextImporter::processRuleLine(std::string line, FileState& st) {
  TFilter& rule = *st.rule;
  line = Trim(line);
  rule.FilterName = "unnamed rule";
  // Only a '+' prefix removes it again.
  rule.Actions.include(F::HitIsSpam);

  size_t pos = 0;
  for (; pos < line.size(); ++pos) {
    const Prefix* found = nullptr;
    for (const Prefix& p : kPrefixes) {
      if (p.ch == line[pos]) found = &p;
    }
    if (found == nullptr) break;
    switch (found->flag) {
      case F::MarkWhite:
        rule.Actions.include(F::MarkWhite);
        rule.Actions.exclude(F::HitIsSpam);
        break;
      case F::And:
        // Sets no flag; finishRule queues the rule as a sub-rule.
        st.isSub = true;
        break;
      default:
        rule.Actions.include(found->flag);
        break;
    }
  }
  std::string rest = line.substr(pos);

  const size_t colon = rest.find(':');
  if (colon == std::string::npos) {
    rule.HeadItem.clear();
  } else {
    rule.HeadItem = Trim(rest.substr(0, colon));
    // Drops the colon and the blank after it.
    rest.erase(0, colon + 2 > rest.size() ? rest.size() : colon + 2);
  }
  rest = Trim(rest);

  // Counts only when a blank follows: "5.5 {x}" gives Score 6, and an unreadable number gives 0.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-' || (rest[0] >= '0' && rest[0] <= '9'))) {
    const size_t blank = rest.find(' ');
    if (blank != std::string::npos) {
      rule.Score = roundedScore(rest.substr(0, blank)).value_or(0);
      rest = Trim(rest.substr(blank + 1));
    }
  }

  if (!rest.empty() && rest.back() == '/') {
    // Searches before the closing '/', so the tail "/-3/" gives Score -3; a non-integer keeps the
    // earlier score.
    const size_t open = rest.size() >= 2 ? rest.rfind('/', rest.size() - 2) : std::string::npos;
    if (open != std::string::npos) {
      rule.Score = StrToIntDef(rest.substr(open + 1, rest.size() - open - 2), rule.Score);
      rest = Trim(rest.substr(0, open));
    }
  }

  if (!rest.empty() && rest.back() == ']') {
    const size_t open = rest.rfind('[');
    if (open != std::string::npos) {
      rule.FilterName = rest.substr(open + 1, rest.size() - open - 2);
      rest = Trim(rest.substr(0, open));
    }
  }

  if (!rest.empty() && (rest[0] == '{' || rest[0] == '"')) {
    const bool regex = rest[0] == '{';
    // Drops the first and last characters: "{ab}" gives the regular expression "ab".
    rule.SetExpression(rest.size() >= 2 ? rest.substr(1, rest.size() - 2) : std::string());
    rule.SetIsRegExpr(regex);
  }

  if (!rule.Expression.empty() && !rule.HeadItem.empty()) finishRule(st);
}

void FilterTextImporter::finishRule(FileState& st) {
  // st gets a fresh rule first, ready for the next line.
  std::unique_ptr<TFilter> rule = std::move(st.rule);
  const bool isSub = st.isSub;
  st.rule = std::make_unique<TFilter>();
  st.isSub = false;

  if (isSub) {
    // Named after the first 10 characters of its head item.
    rule->FilterName = rule->HeadItem.substr(0, 10);
    st.pendingSubs.push_back(std::move(rule));
    return;
  }
  // Two '@' lines then a plain line give one rule with two sub-filters.
  if (!st.pendingSubs.empty()) {
    rule->SubFilters = std::make_unique<TFilterlist>();
    for (auto& sub : st.pendingSubs) rule->SubFilters->Add(std::move(sub));
    st.pendingSubs.clear();
  }
  // Falls back to the run's last group, or "Imported".
  if (rule->GroupName.empty()) rule->GroupName = m_lastGroup.empty() ? "Imported" : m_lastGroup;
  log("Data read O.K., testing import rule.");
  // AppendAll always adds; Replace swaps out a rule with the same expression; AppendNew skips such
  // a rule.
  switch (m_mode) {
    case kMergeAppendAll:
      m_list.Add(std::move(rule));
      log("filter added.");
      break;
    case kMergeReplace: {
      const int i = m_list.IndexOfExpression(rule->Expression);
      if (i < 0) {
        m_list.Add(std::move(rule));
        log("filter added.");
      } else {
        m_list.Replace(i, std::move(rule));
        log("Expression already exists, not imported, only replaced.");
      }
      break;
    }
    case kMergeAppendNew: {
      const int i = m_list.IndexOfExpression(rule->Expression);
      if (i < 0) {
        m_list.Add(std::move(rule));
        log("filter added.");
      } else {
        log("Expression already exists, not imported.");
      }
      break;
    }
    default:
      break;  // no such merge mode: the rule is dropped
  }
}

}  // namespace vel
