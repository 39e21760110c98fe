// The glue between the filter and the user's scripts (*.ols in the script folder and its
// private/ folder). TOLScriptEngine wraps every file into a program, compiles it with the
// script pack against its small library (Grep, GrepC, LogLine, executescripts, OLMsg), writes
// the errors files and namespace.txt, and runs the main script's "main" for the current mail.
//
// An engine is used by one thread (the worker's, or the script editor's). A run of "main"
// (with the SpamEvaluation calls it makes) is bounded by the script pack's step budget, by
// wall time and by the memory the scripts' values hold, and, when set, by a cancel flag that
// another thread may raise. A stop by a bound ends the whole run; no try/except catches it.
// Such a stop (and EOutOfMemory) gives no verdict for that run and leaves the scripts loaded:
// a message must not be able to switch them off. A run-time error of a script unloads them.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pascal/library.h"
#include "pascal/script.h"

namespace mailhost {
class OutlookItem;
}

namespace vel {

class TMapiMailObject;
class TOLScriptEngine;

// One loaded script file. Owned by its engine.
class TOLScript : public pascal::Script {
 public:
  std::string FileName;    // full path
  std::string ScriptName;  // file name without folder and last extension
  bool IsMain = false;
  TOLScriptEngine* Engine = nullptr;  // the owning engine, not owned
  std::vector<std::string> Source;    // the wrapped source, line by line
  std::string ReadError;              // why the file could not be read; empty when read
};

class TOLScriptEngine {
 public:
  // Bounds of one script file; a larger file is refused with an errors file.
  static constexpr long long kMaxScriptFileSize = 1024 * 1024;
  // Steps (loop turns and calls) one call of "main" or of a SpamEvaluation may take.
  static constexpr std::int64_t kStepBudget = 10'000'000;
  // Nested calls of script routines.
  static constexpr int kMaxCallDepth = 500;
  // Wall time of one run of "main", on the monotonic tick of the clock service.
  static constexpr std::int64_t kRunTimeLimitMs = 5000;
  // Bytes the values of all loaded scripts may hold during a run.
  static constexpr std::size_t kRunMemoryLimit = std::size_t(256) << 20;

  // Stores both (a '/' is appended to Folder when missing) and creates Folder, its
  // private/ and logs/ folders with all missing parents. Mail may be empty.
  TOLScriptEngine(std::string Folder, std::shared_ptr<mailhost::OutlookItem> Mail);
  ~TOLScriptEngine();
  TOLScriptEngine(const TOLScriptEngine&) = delete;
  TOLScriptEngine& operator=(const TOLScriptEngine&) = delete;

  // Unloads, then loads and compiles every script. Returns the number of compiler messages
  // of the scripts that failed to compile (0: all compiled). A failure of the loading itself
  // (a folder that cannot be listed) is logged, unloads everything and gives at least 1.
  int32_t LoadScripts();
  // Runs "main" of the main script and gives its result (0 without a main script). A failed
  // run is logged, unloads every script and gives 0; a run stopped by a bound is logged (also
  // in the script log) and gives 0, and the scripts stay loaded (their variables start anew
  // after a memory stop).
  int32_t RunMain();
  void UnloadScripts();

  // The message the scripts look at; set before each RunMain (empty allowed).
  void SetMail(std::shared_ptr<mailhost::OutlookItem> Mail);
  const std::shared_ptr<mailhost::OutlookItem>& Mail() const { return m_Mail; }

  // The stop flag of the thread that runs the engine (not owned; may be null).
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  void SetLimits(const pascal::Limits& limits) { m_limits = limits; }
  // Bytes held by the values of every loaded script.
  std::size_t MemoryInUse() const;

  const std::string& Folder() const { return m_Folder; }
  const std::vector<std::unique_ptr<TOLScript>>& Scripts() const { return m_Scripts; }
  TOLScript* MainScript() const { return m_MainScript.get(); }

  // The script library, as the scripts call it (public for the editor and tests).
  static bool Grep(const std::string& pattern, const std::string& subject);
  static int32_t GrepC(const std::string& pattern, const std::string& subject);
  void LogLine(const std::string& line) const;
  int32_t executescripts();
  pascal::Value OLMsg(const std::string& propertyname);

 private:
  // Adds one file to the loaded scripts (the main script replaces an earlier one).
  void loadScript(const std::string& fileName);
  // Compiles one script; on failure writes its errors file and returns the message count.
  int32_t compileScript(TOLScript& script);
  void writeErrorsFile(const TOLScript& script) const;
  void writeNamespace(const TOLScript& script) const;
  void prepare(TOLScript& script) const;
  // Logs a failed run of a script; a stop by a bound also in the script log.
  void logRunFailure(const TOLScript& script, const std::string& routine,
                     const pascal::RuntimeError& error) const;
  void logRunFailure(const TOLScript& script, const std::string& routine,
                     const std::string& error) const;
  // The scripts stay loaded after a stop by a bound; a memory stop resets their variables.
  void afterBoundStop(const pascal::RuntimeError& error);
  pascal::Value olmsgOutlook(const std::string& name);
  pascal::Value olmsgHeader(const std::string& name, int index, bool hasIndex);

  std::string m_Folder;
  std::shared_ptr<mailhost::OutlookItem> m_Mail;
  std::unique_ptr<TMapiMailObject> m_MessageObject;
  std::vector<std::unique_ptr<TOLScript>> m_Scripts;
  std::unique_ptr<TOLScript> m_MainScript;

  std::vector<std::shared_ptr<const pascal::Library>> m_mainLibraries;
  std::vector<std::shared_ptr<const pascal::Library>> m_otherLibraries;
  pascal::Limits m_limits{kStepBudget, kMaxCallDepth, INT64_MAX, kRunMemoryLimit};
  const std::atomic<bool>* m_cancel = nullptr;
  bool m_runFailed = false;  // a SpamEvaluation failed during the current run of main
  bool m_inRun = false;
  bool m_evaluationStopped = false;  // a SpamEvaluation was stopped by a bound in this run
};

}  // namespace vel
