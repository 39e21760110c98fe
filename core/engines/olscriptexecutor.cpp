/*
 * Loads ".ols" scripts from a folder and its private subfolder, compiles them against a host
 * library, and runs them on one mail item. The script named main gets executescripts, which sums
 * the SpamEvaluation results of every other loaded script; the other scripts get OLMsg instead, to
 * read item properties and headers. A failed compile leaves an " errors.txt" file beside the
 * script, and a compiled main script's declarations are written to namespace.txt. Limits, the
 * cancel flag and the run deadline reach each script through prepare. A script fault unloads every
 * script, while a stop by a bound keeps them loaded.
 */
#include "core/engines/olscriptexecutor.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/clock.h"
#include "core/base/datetime.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"
#include "core/engines/pcre.h"
#include "core/mail/headerobject.h"
#include "mailhost/api/outlook.h"
#include "pascal/hostcall.h"
#include "pascal/stdlib.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptMask = "*.ols";
constexpr const char* kPrivateFolder = "private/";
constexpr const char* kLogsFolder = "logs/";
constexpr const char* kErrorsSuffix = " errors.txt";
constexpr const char* kNamespaceFile = "namespace.txt";
constexpr const char* kCRLF = "\r\n";

// The library as the compiler sees it (declarations as the scripts know them).
constexpr const char* kDeclGrep = "function Grep(pattern, subject: string): boolean;";
constexpr const char* kDeclGrepC = "function GrepC(pattern, subject: string): integer;";
constexpr const char* kDeclLogLine = "procedure LogLine(line : string);";
constexpr const char* kDeclExecuteScripts = "function executescripts:integer;";
constexpr const char* kDeclOLMsg = "function OLMsg(propertyname : string):variant;";

// Longest index text OLMsg reads from "name[n]".
constexpr size_t kMaxIndexDigits = 9;

// Results beyond int32 saturate instead of wrapping, e.g. a SpamEvaluation sum of 3000000000
// returns INT32_MAX.
int32_t clampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Every line, the last included, ends with CR LF.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += kCRLF;
  }
  return out;
}

// "Function"/"Procedure" text of the parameters: "(a:T;Var b:T):R".
std::string paramText(const std::vector<pascal::ParamEntry>& params, const std::string& result,
                      bool brackets) {
  // brackets selects "[...]" for indexed property parameters and "(...)" for routine parameters.
  std::string out;
  if (!params.empty()) {
    out += brackets ? "[" : "(";
    for (size_t i = 0; i < params.size(); ++i) {
      const pascal::ParamEntry& p = params[i];
      if (i > 0) out += ";";
      if (p.mode == pascal::ParamMode::Out) out += "out";
      if (p.mode == pascal::ParamMode::Var) out += "Var ";
      out += p.name;
      if (!p.type.empty()) out += ":" + p.type;
    }
    out += brackets ? "]" : ")";
  }
  // A routine with neither parameters nor result adds nothing, so only its name and ";" remain.
  if (!result.empty()) out += ":" + result;
  return out;
}

std::string routineLine(const pascal::RoutineEntry& r) {
  return std::string(r.kind == pascal::RoutineKind::Procedure ? "Procedure" : "Function") + " " +
         r.name + " " + paramText(r.params, r.result, false) + ";";
}

// Each section is its title, one blank line, its lines, then two blank lines.
void addSection(std::vector<std::string>& out, const char* title,
                const std::vector<std::string>& lines) {
  out.push_back(title);
  out.push_back("");
  out.insert(out.end(), lines.begin(), lines.end());
  out.push_back("");
  out.push_back("");
}

// Formats as "(line:column) Class: text".
std::string runError(const pascal::RuntimeError& e) {
  return "(" + std::to_string(e.line()) + ":" + std::to_string(e.column()) + ") " + e.className() +
         ": " + e.text();
}

// A stop by a bound of the run (steps, time, memory, call depth, the stop flag) rather than a
// fault of the script: the bound may have been reached through what the message holds.
bool boundStop(const pascal::RuntimeError& e) {
  // stopped() covers the run's bounds and the stop flag; EOutOfMemory is treated the same way.
  return e.stopped() || e.className() == "EOutOfMemory";
}

// Only these two classes make afterBoundStop reset script variables.
bool memoryStop(const pascal::RuntimeError& e) {
  return e.className() == "EMemoryLimit" || e.className() == "EOutOfMemory";
}

// The kinds of the item properties OLMsg reads by name.
enum class PropKind { Text, Number, Boolean, Date, PlainBody, HtmlBody };

struct OutlookName {
  const char* name;
  PropKind kind;
};

// The 52 names of "o." (file format of the users' scripts: the names are what they type).
constexpr OutlookName kOutlookNames[] = {
    {"billinginformation", PropKind::Text},
    {"categories", PropKind::Text},
    {"companies", PropKind::Text},
    {"conversationindex", PropKind::Text},
    {"conversationtopic", PropKind::Text},
    {"entryid", PropKind::Text},
    {"messageclass", PropKind::Text},
    {"mileage", PropKind::Text},
    {"outlookversion", PropKind::Text},
    {"subject", PropKind::Text},
    {"bcc", PropKind::Text},
    {"cc", PropKind::Text},
    {"flagrequest", PropKind::Text},
    {"receivedbyentryid", PropKind::Text},
    {"receivedbyname", PropKind::Text},
    {"receivedonbehalfofentryid", PropKind::Text},
    {"receivedonbehalfofname", PropKind::Text},
    {"remindersoundfile", PropKind::Text},
    {"replyrecipientnames", PropKind::Text},
    {"sendername", PropKind::Text},
    {"sentonbehalfofname", PropKind::Text},
    {"to", PropKind::Text},
    {"votingoptions", PropKind::Text},
    {"votingresponse", PropKind::Text},
    {"body", PropKind::PlainBody},
    {"htmlbody", PropKind::HtmlBody},
    {"importance", PropKind::Number},
    {"outlookinternalversion", PropKind::Number},
    {"sensitivity", PropKind::Number},
    {"size", PropKind::Number},
    {"flagstatus", PropKind::Number},
    {"remotestatus", PropKind::Number},
    {"noaging", PropKind::Boolean},
    {"unread", PropKind::Boolean},
    {"alternaterecipientallowed", PropKind::Boolean},
    {"autoforwarded", PropKind::Boolean},
    {"deleteaftersubmit", PropKind::Boolean},
    {"readreceiptrequested", PropKind::Boolean},
    {"recipientreassignmentprohibited", PropKind::Boolean},
    {"reminderoverridedefault", PropKind::Boolean},
    {"reminderplaysound", PropKind::Boolean},
    {"reminderset", PropKind::Boolean},
    {"sent", PropKind::Boolean},
    {"submitted", PropKind::Boolean},
    {"creationtime", PropKind::Date},
    {"lastmodificationtime", PropKind::Date},
    {"deferreddeliverytime", PropKind::Date},
    {"expirytime", PropKind::Date},
    {"flagdueby", PropKind::Date},
    {"receivedtime", PropKind::Date},
    {"remindertime", PropKind::Date},
    {"senton", PropKind::Date},
};
// Keeps the table and the count in its comment in step.
static_assert(std::size(kOutlookNames) == 52);

// Script files of one folder, sorted by name without regard to case so that the order (and
// with it the winner among several main scripts) does not depend on the file system. A
// missing folder or one that cannot be listed raises.
std::vector<std::string> listScripts(const std::string& folder) {
  // Errors from opening and from each increment both raise, with the same message.
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) throw std::runtime_error("cannot list " + folder + ": " + ec.message());
  std::vector<std::string> names;
  for (; it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // e2 is ignored: an entry whose type cannot be read still counts as a file.
    std::error_code e2;
    if (MatchesMask(name, kScriptMask) && !it->is_directory(e2)) names.push_back(std::move(name));
  }
  if (ec) throw std::runtime_error("cannot list " + folder + ": " + ec.message());
  // Names equal except for case fall back to byte order, so the sort is a strict order and the
  // result is the same on every run.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int c = AnsiCompareText(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

}  // namespace

// The folder, private/ and logs/ are created up front, so later listing and logging find them.
TOLScriptEngine::TOLScriptEngine(std::string Folder, std::shared_ptr<mailhost::OutlookItem> Mail)
    : m_Folder(IncludeTrailingPathDelimiter(Folder)), m_Mail(std::move(Mail)) {
  ForceDirectories(m_Folder);
  ForceDirectories(m_Folder + kPrivateFolder);
  ForceDirectories(m_Folder + kLogsFolder);

  // Routines every script sees; executescripts for the main script only, OLMsg for the others.
  auto common = std::make_shared<pascal::Library>();
  // Grep and GrepC capture nothing, while LogLine, executescripts and OLMsg capture this, which
  // ties these libraries to this engine object.
  common->addRoutine(kDeclGrep,
                     [](pascal::HostCall& c) { c.returnBool(Grep(c.strArg(0), c.strArg(1))); });
  common->addRoutine(kDeclGrepC,
                     [](pascal::HostCall& c) { c.returnInt(GrepC(c.strArg(0), c.strArg(1))); });
  common->addRoutine(kDeclLogLine, [this](pascal::HostCall& c) { LogLine(c.strArg(0)); });
  auto mainOnly = std::make_shared<pascal::Library>();
  mainOnly->addRoutine(kDeclExecuteScripts,
                       [this](pascal::HostCall& c) { c.returnInt(executescripts()); });
  auto othersOnly = std::make_shared<pascal::Library>();
  othersOnly->addRoutine(kDeclOLMsg,
                         [this](pascal::HostCall& c) { c.returnVariant(OLMsg(c.strArg(0))); });

  // Both lists start from the same standard routines and share common; only the last entry
  // differs, so other scripts cannot see executescripts and main cannot see OLMsg.
  m_mainLibraries = pascal::stdlib::all();
  m_otherLibraries = m_mainLibraries;
  m_mainLibraries.push_back(common);
  m_mainLibraries.push_back(mainOnly);
  m_otherLibraries.push_back(common);
  m_otherLibraries.push_back(othersOnly);
}

TOLScriptEngine::~TOLScriptEngine() {
  UnloadScripts();
  m_MessageObject.reset();
  m_Mail.reset();
}

void TOLScriptEngine::SetMail(std::shared_ptr<mailhost::OutlookItem> Mail) {
  m_Mail = std::move(Mail);
  // The message object of an earlier mail is made anew at its next use; drop it now so the
  // earlier item is not held.
  if (m_MessageObject && m_MessageObject->Item() != m_Mail) m_MessageObject.reset();
}

void TOLScriptEngine::UnloadScripts() {
  m_Scripts.clear();
  m_MainScript.reset();
}

// Returns the number of compile messages, so 0 means every script compiled. On an exception every
// script is unloaded and at least 1 is returned, so the failure shows even when nothing was
// counted yet.
int32_t TOLScriptEngine::LoadScripts() {
  UnloadScripts();
  int32_t count = 0;
  try {
    // The folder is read before private/; because loadScript overwrites m_MainScript, the last
    // main script loaded wins.
    for (const std::string& folder : {m_Folder, m_Folder + kPrivateFolder})
      for (const std::string& name : listScripts(folder)) loadScript(folder + name);

    if (m_MainScript) {
      count += compileScript(*m_MainScript);
      if (!m_MainScript->isCompiled()) m_MainScript.reset();
    }
    // Walks backwards so that erasing a failed script does not shift entries not yet visited.
    for (size_t i = m_Scripts.size(); i-- > 0;) {
      count += compileScript(*m_Scripts[i]);
      if (!m_Scripts[i]->isCompiled()) m_Scripts.erase(m_Scripts.begin() + i);
    }
  } catch (const std::exception& e) {
    Log("TOLScriptEngine.LoadScripts failed: " + std::string(e.what()));
    UnloadScripts();
    return std::max<int32_t>(count, 1);
  }
  return count;
}

void TOLScriptEngine::loadScript(const std::string& fileName) {
  // An old errors file is removed, so any errors file beside a script always comes from the latest
  // load.
  const std::string errorsFile = fileName + kErrorsSuffix;
  if (FileExists(errorsFile)) DeleteFile(errorsFile);

  auto script = std::make_unique<TOLScript>();
  script->FileName = fileName;
  script->ScriptName = ChangeFileExt(ExtractFileName(fileName), "");
  // ScriptName has already lost ".ols", and this strips one more extension, so both "main.ols" and
  // "Main.v2.ols" count as main.
  script->IsMain = LowerCase(ChangeFileExt(script->ScriptName, "")) == "main";
  script->Engine = this;

  // Only regular files are read (a pipe or device would block or never end).
  std::error_code ec;
  // fs::status follows symbolic links, so a link to a regular file is read.
  const auto st = fs::status(fileName, ec);
  std::optional<std::string> text;
  if (ec || !fs::is_regular_file(st)) {
    script->ReadError = "Script file cannot be read";
  } else if (FileSize(fileName) > kMaxScriptFileSize) {
    script->ReadError =
        "Script file is larger than " + std::to_string(kMaxScriptFileSize) + " bytes";
  } else if (!(text = ReadWholeFile(fileName, kMaxScriptFileSize))) {
    script->ReadError = "Script file cannot be read";
  }
  // The lines are wrapped in "program <name>;" and "begin end.", so compiler line numbers run one
  // higher than in the file. A script with a read error keeps this shell for its errors file.
  script->Source.push_back("program " + script->ScriptName + ";");
  if (text) {
    std::vector<std::string> lines = SplitLines(*text);
    script->Source.insert(script->Source.end(), lines.begin(), lines.end());
  }
  script->Source.push_back("begin end.");
  if (!script->ReadError.empty())
    Log("TOLScriptEngine.LoadScripts " + fileName + ": " + script->ReadError);

  if (script->IsMain)
    m_MainScript = std::move(script);
  else
    m_Scripts.push_back(std::move(script));
}

// Runs before every compile and call, so the current m_limits (for example RunMain's deadline)
// reaches the script.
void TOLScriptEngine::prepare(TOLScript& script) const {
  script.setLimits(m_limits);
  script.setCancelFlag(m_cancel);
  script.setClock([] { return Now(); });
  // The memory meter sums all loaded scripts, so the memory bound is shared by the whole set
  // rather than applied per script.
  script.setRunMeters({[] { return clock().monotonicMs(); }, [this] { return MemoryInUse(); }});
}

std::size_t TOLScriptEngine::MemoryInUse() const {
  std::size_t bytes = m_MainScript ? m_MainScript->memoryInUse() : 0;
  for (const auto& script : m_Scripts) bytes += script->memoryInUse();
  return bytes;
}

// Returns 0 on success; otherwise the number of compiler messages, at least 1 and clamped to
// int32. A read error counts as one.
int32_t TOLScriptEngine::compileScript(TOLScript& script) {
  prepare(script);
  bool ok = false;
  if (script.ReadError.empty()) {
    ok = script.compile(joinLines(script.Source),
                        script.IsMain ? m_mainLibraries : m_otherLibraries);
  }
  if (ok) {
    // namespace.txt is written only for a main script that compiled.
    if (script.IsMain) writeNamespace(script);
    return 0;
  }
  writeErrorsFile(script);
  const auto n = script.ReadError.empty() ? script.messages().size() : size_t{1};
  return static_cast<int32_t>(std::min<size_t>(std::max<size_t>(n, 1), INT32_MAX));
}

void TOLScriptEngine::writeErrorsFile(const TOLScript& script) const {
  std::vector<std::string> lines;
  if (!script.ReadError.empty())
    lines.push_back(pascal::CompileMessage{1, 1, script.ReadError}.toString());
  for (const pascal::CompileMessage& m : script.messages()) lines.push_back(m.toString());
  const std::string rule(53, '=');
  // After the messages come a "Program" banner between rules of 53 '=' and the full wrapped
  // source.
  lines.insert(lines.end(), {"", "", rule, "Program", rule, "", ""});
  lines.insert(lines.end(), script.Source.begin(), script.Source.end());
  const std::string fileName = script.FileName + kErrorsSuffix;
  // A failed write is only logged; the compile result stands.
  if (!TryWriteFileAtomic(fileName, joinLines(lines)))
    Log("TOLScriptEngine.LoadScripts cannot write " + fileName);
}

void TOLScriptEngine::writeNamespace(const TOLScript& script) const {
  const pascal::NamespaceEntries ns = script.namespaceEntries();

  std::vector<std::string> routines;
  for (const pascal::RoutineEntry& r : ns.routines) routines.push_back(routineLine(r));
  AnsiSortText(routines);

  std::vector<std::string> types = ns.types;
  AnsiSortText(types);

  std::vector<std::string> classes;
  for (const pascal::ClassEntry& c : ns.classes) {
    classes.push_back(c.name);
    std::vector<std::string> members;
    // Members are indented one blank and sorted together, methods and properties mixed, under
    // their class name.
    for (const pascal::RoutineEntry& m : c.methods) members.push_back(" " + routineLine(m));
    for (const pascal::PropertyEntry& p : c.properties) {
      std::string line = " property " + p.name + " " + paramText(p.params, p.type, true);
      line += p.canRead && p.canWrite ? " read write" : p.canRead ? " read" : " write";
      members.push_back(line + ";");
    }
    AnsiSortText(members);
    classes.insert(classes.end(), members.begin(), members.end());
  }

  std::vector<std::string> out;
  addSection(out, "Internal Namespace/Procedures", routines);
  addSection(out, "Internal Namespace/Types", types);
  addSection(out, "Internal Namespace/Classes", classes);
  const std::string fileName = m_Folder + kNamespaceFile;
  if (!TryWriteFileAtomic(fileName, joinLines(out)))
    Log("TOLScriptEngine.LoadScripts cannot write " + fileName);
}

void TOLScriptEngine::logRunFailure(const TOLScript& script, const std::string& routine,
                                    const pascal::RuntimeError& error) const {
  // Other errors go to the string overload, whose message says the scripts are unloaded; the
  // caller does the unloading.
  if (!boundStop(error)) {
    logRunFailure(script, routine, runError(error));
    return;
  }
  Log("TOLScriptEngine script " + script.FileName + " stopped in " + routine + " " +
      runError(error) + ", no verdict for this message");
  // A stop by a bound is news to the script's author, who reads the script log.
  LogLine("Script " + script.ScriptName + " stopped in " + routine + " " + runError(error));
}

void TOLScriptEngine::logRunFailure(const TOLScript& script, const std::string& routine,
                                    const std::string& error) const {
  Log("TOLScriptEngine script " + script.FileName + " failed in " + routine + " " + error +
      ", scripts unloaded");
}

void TOLScriptEngine::afterBoundStop(const pascal::RuntimeError& error) {
  // The scripts stay loaded; after a memory stop their variables start anew, so that what
  // filled the bound is not held for the next message.
  if (!memoryStop(error)) return;
  if (m_MainScript) m_MainScript->resetGlobals();
  for (const auto& script : m_Scripts) script->resetGlobals();
}

// Returns main's result, or 0 when there is no main script, the run fails, or a bound stops it.
// The deadline set here covers the whole run, nested SpamEvaluation calls included, because their
// prepare copies the same m_limits.
int32_t TOLScriptEngine::RunMain() {
  if (!m_MainScript) return 0;
  TOLScript& main = *m_MainScript;
  m_limits.deadlineMs = clock().monotonicMs() + kRunTimeLimitMs;
  prepare(main);
  m_runFailed = false;
  m_evaluationStopped = false;
  // m_inRun tells executescripts that it runs inside main, so it passes bound stops up as an abort
  // and leaves unloading to this method.
  m_inRun = true;
  int32_t result = 0;
  bool failed = false;
  std::optional<pascal::RuntimeError> stop;
  try {
    const pascal::Routine* routine = main.findRoutine("main");
    // A main script without a main routine counts as a fault and unloads every script.
    if (!routine) throw pascal::RuntimeError(0, 0, "Exception", "no function main");
    result = clampInt32(main.callInt(*routine));
  } catch (const pascal::RuntimeError& e) {
    if (boundStop(e)) {
      // A stop inside an evaluation was logged where it happened.
      if (!m_evaluationStopped) logRunFailure(main, "main", e);
      stop = e;
    } else {
      logRunFailure(main, "main", e);
      failed = true;
    }
  } catch (const std::exception& e) {
    logRunFailure(main, "main", e.what());
    failed = true;
  }
  m_inRun = false;
  // After the run the deadline is lifted again, so a later prepare outside RunMain carries none.
  m_limits.deadlineMs = INT64_MAX;
  // m_runFailed reports a SpamEvaluation fault, which executescripts answered with 0 while main
  // carried on; the scripts are unloaded only now.
  if (failed || m_runFailed)
    UnloadScripts();
  else if (stop)
    afterBoundStop(*stop);
  m_runFailed = false;
  return failed || stop ? 0 : result;
}

// Calls SpamEvaluation in each other script that declares it and adds up the results. Once a fault
// has set m_runFailed, further calls in the same run return 0 at once.
int32_t TOLScriptEngine::executescripts() {
  int64_t sum = 0;
  if (m_runFailed) return 0;
  for (const auto& script : m_Scripts) {
    const pascal::Routine* routine = script->findRoutine("SpamEvaluation");
    if (!routine) continue;
    prepare(*script);
    try {
      sum += script->callInt(*routine);
    } catch (const pascal::RuntimeError& e) {
      logRunFailure(*script, "SpamEvaluation", e);
      if (boundStop(e)) {
        // A bound that stopped this script stops the main script's run as well: no verdict.
        if (m_inRun) {
          m_evaluationStopped = true;
          // The abort ends main's own call as well; m_evaluationStopped keeps RunMain from logging
          // this stop a second time.
          throw pascal::detail::Abort{e.className(), e.text(), {}};
        }
        // Outside a main run the bound stop is handled here, and the evaluation gives 0.
        afterBoundStop(e);
        return 0;
      }
      m_runFailed = true;
    } catch (const std::exception& e) {
      logRunFailure(*script, "SpamEvaluation", e.what());
      m_runFailed = true;
    }
    if (m_runFailed) {
      // Scripts are unloaded when the main script's run has ended.
      if (!m_inRun) UnloadScripts();
      return 0;
    }
  }
  // Summed in int64, so many int32 results cannot overflow before clamping.
  return clampInt32(sum);
}

bool TOLScriptEngine::Grep(const std::string& pattern, const std::string& subject) {
  return GrepC(pattern, subject) > 0;
}

int32_t TOLScriptEngine::GrepC(const std::string& pattern, const std::string& subject) {
  // Matching ignores case, and the pattern is compiled anew on every call.
  TPCRE re(false, TPCRE::PCRE_CASELESS);
  re.Compile(pattern);
  // A pattern that does not compile raises, unlike a match limit, which is taken as no match.
  if (!re.Compiled())
    throw EPCRE("Grep: pattern " + pattern + " does not compile at " +
                std::to_string(re.ErrorOffset()) + ": " + re.ErrorText());
  try {
    if (!re.Exec(subject, 0)) return 0;
  } catch (const EPCRE& e) {
    // A limit of the match (input too hard for the pattern): no match.
    Log("TOLScriptEngine.Grep: pattern " + pattern + ": " + e.what() + ", taken as no match");
    return 0;
  }
  // Grep is true exactly when this count is above 0.
  return re.MatchCount();
}

void TOLScriptEngine::LogLine(const std::string& line) const {
  const TDateTime now = Now();
  try {
    // One file per day, named "yyyy-mm-dd" with no extension, under logs/. The time is prefixed to
    // the line with no separator.
    AppendToFile(m_Folder + kLogsFolder + FormatDateTime("yyyy-mm-dd", now),
                 FormatDateTime("hh:nn:ss", now) + line + kCRLF);
  } catch (const EFileError&) {
    // The script log has nowhere to report its own failure; the line is dropped.
  }
}

// Lowercases the name, strips an "[n]" index, then dispatches on the prefix: "o." for item
// properties, "m." for parsed header lists and "i." for a raw header field. Any other name, or no
// mail, gives an empty string. For example, "M.To[2]" becomes "m.to" with index 2.
pascal::Value TOLScriptEngine::OLMsg(const std::string& propertyname) {
  if (!m_Mail) return pascal::Value::varString("");
  // The message object is rebuilt whenever the mail has changed since it was made.
  if (!m_MessageObject || m_MessageObject->Item() != m_Mail)
    m_MessageObject = std::make_unique<TMapiMailObject>(m_Mail, true, true);

  std::string name = LowerCase(propertyname);
  int index = 0;
  bool hasIndex = false;
  if (const size_t open = name.find('['); open != std::string::npos) {
    hasIndex = true;
    size_t end = open + 1;
    // At most 9 digits are read, so stoi stays within int range. "to[]" and "to[x]" give index 0
    // but still set hasIndex, and anything after the bracket is dropped.
    while (end < name.size() && end - open - 1 < kMaxIndexDigits && name[end] >= '0' &&
           name[end] <= '9')
      ++end;
    index = end > open + 1 ? std::stoi(name.substr(open + 1, end - open - 1)) : 0;
    name.resize(open);
  }
  // rfind with position 0 is a prefix test.
  if (name.rfind("o.", 0) == 0) return olmsgOutlook(name.substr(2));
  if (name.rfind("m.", 0) == 0) return olmsgHeader(name.substr(2), index, hasIndex);
  if (name.rfind("i.", 0) == 0)
    return pascal::Value::varString(m_MessageObject->Header().GetHeader(name.substr(2)));
  return pascal::Value::varString("");
}

pascal::Value TOLScriptEngine::olmsgOutlook(const std::string& name) {
  const auto found = std::find_if(std::begin(kOutlookNames), std::end(kOutlookNames),
                                  [&](const OutlookName& n) { return name == n.name; });
  // Unknown names give an empty string rather than an error.
  if (found == std::end(kOutlookNames)) return pascal::Value::varString("");
  switch (found->kind) {
    case PropKind::PlainBody:
      // Bodies come from the message object, cut to kJudgedBodyBytes, rather than through
      // GetProperty.
      return pascal::Value::varString(m_MessageObject->getbody(kJudgedBodyBytes));
    case PropKind::HtmlBody:
      return pascal::Value::varString(m_MessageObject->gethtmlbody(kJudgedBodyBytes));
    default:
      break;
  }
  // The table's own spelling of the name is what is passed to the item.
  const mailhost::Variant v = m_Mail->GetProperty(found->name);
  switch (found->kind) {
    case PropKind::Number:
      return pascal::Value::varInt(v.toInt());
    case PropKind::Boolean:
      return pascal::Value::varBool(v.toBool());
    case PropKind::Date:
      return pascal::Value::varDate(v.toDate().value);
    default:
      return pascal::Value::varString(v.toString());
  }
}

pascal::Value TOLScriptEngine::olmsgHeader(const std::string& name, int index, bool hasIndex) {
  TInternetHeaderObject& header = m_MessageObject->Header();
  if (name == "header") return pascal::Value::varString(header.GetItem(8));
  // Each list is addressed by its counter number k: to 0, cc 1, received 2.
  static const std::pair<const char*, int> kLists[] = {{"to", 0}, {"cc", 1}, {"received", 2}};
  for (const auto& [list, k] : kLists) {
    if (name == list) {
      // With an index, one entry; without one, every entry, each followed by CR LF.
      if (hasIndex) return pascal::Value::varString(header.GetIndexedItem(index, k));
      std::string all;
      const int n = header.GetCounter(k);
      for (int i = 0; i < n; ++i) all += header.GetIndexedItem(i, k) + kCRLF;
      return pascal::Value::varString(all);
    }
    // A trailing "c" asks for the count, e.g. "m.toc" or "m.receivedc".
    if (name == std::string(list) + "c") return pascal::Value::varInt(header.GetCounter(k));
  }
  return pascal::Value::varString("");
}

}  // namespace vel
