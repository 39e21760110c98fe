// A compiled script: compile a source against libraries, list messages, find and call routines.
#pragma once

#include "pascal/errors.h"
#include "pascal/exec.h"
#include "pascal/library.h"

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vel {
class FileService;
}

namespace pascal {

struct Program;

// Introspection of everything a compiled script can name.
struct ParamEntry {
  ParamMode mode = ParamMode::Value;
  std::string name;
  std::string type;  // empty for untyped
};

struct RoutineEntry {
  RoutineKind kind = RoutineKind::Procedure;
  std::string name;
  std::vector<ParamEntry> params;
  std::string result;  // functions
};

struct PropertyEntry {
  std::string name;
  std::vector<ParamEntry> params;
  std::string type;
  bool canRead = false;
  bool canWrite = false;
};

struct ClassEntry {
  std::string name;
  std::string parent;
  std::vector<RoutineEntry> methods;
  std::vector<PropertyEntry> properties;
};

struct NamespaceEntries {
  std::vector<RoutineEntry> routines;  // built-in, library and the script's own top-level routines
  std::vector<std::string> types;      // every named type that is not a class
  std::vector<ClassEntry> classes;     // in the compiler's order
};

// One script. Not thread-safe: one thread compiles and runs it; different scripts (even
// sharing libraries) may run on different threads. Globals live until the script is freed
// or compiled again.
class Script {
 public:
  Script();
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  void setLimits(const Limits& limits) { m_limits = limits; }
  const Limits& limits() const { return m_limits; }
  // Polled in loops and calls; when it becomes true the run stops with a RuntimeError.
  void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
  // Clock behind Now, Date and Time (default: the local wall clock).
  void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
  // The run clock and memory meter behind Limits::deadlineMs and Limits::maxMemory (default:
  // the steady clock, and memoryInUse of this script). Several scripts of one host may share
  // a meter that adds up all of them.
  void setRunMeters(RunMeters meters) { m_meters = std::move(meters); }
  // Bytes held by the script's globals and value stack, and by what they reach.
  std::size_t memoryInUse() const;
  // Files behind TFileStream and the LoadFromFile/SaveToFile methods (default: vel::files()).
  // The service must outlive the script's runs and its open file streams.
  void setFiles(vel::FileService& files) { m_files = &files; }

  // Compiles a whole program ("program name; ... begin end.") seeing the core library and
  // the given ones (later libraries shadow earlier names). Returns false with messages() set.
  bool compile(std::string_view source, std::vector<std::shared_ptr<const Library>> libraries = {});
  bool isCompiled() const { return m_program != nullptr; }
  // Gives every global its initial value again; what the globals held is freed.
  void resetGlobals();
  const std::vector<CompileMessage>& messages() const { return m_messages; }

  // Runs the main block (begin ... end.). Throws RuntimeError.
  void run();
  // A top-level routine of the script, found without regard to case; nullptr when none.
  const Routine* findRoutine(std::string_view name) const;
  // Calls a routine without arguments and returns its result (empty for procedures).
  // Throws RuntimeError; the script stays usable afterwards.
  Value call(const Routine& routine);
  // Calls and converts the result to an integer (ordinals as they are, reals rounded,
  // Variants converted; 0 for procedures and other types).
  std::int64_t callInt(const Routine& routine);

  NamespaceEntries namespaceEntries() const;

 private:
  template <class F>
  void guarded(F&& body);

  Limits m_limits;
  const std::atomic<bool>* m_cancel = nullptr;
  std::function<double()> m_clock;
  RunMeters m_meters;
  vel::FileService* m_files = nullptr;
  std::vector<std::shared_ptr<const Library>> m_libraries;
  std::unique_ptr<Program> m_program;
  std::vector<CompileMessage> m_messages;
  std::vector<Value> m_globals;
  ValueStack m_stack;
  std::mt19937_64 m_rng;
};

}  // namespace pascal
