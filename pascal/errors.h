// Positions, compile messages and the errors a script run reports to its host.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace pascal {

class Object;

// A place in the source text, 1-based; line 0 means "not known yet".
struct Pos {
  int line = 0;
  int column = 0;
};

// One message of the compiler.
struct CompileMessage {
  int line = 0;
  int column = 0;
  std::string text;

  // "[Error] (line:column): text"
  std::string toString() const;
};

// The one error type a failed run gives back to the host: a run-time error of the script
// (range, conversion, division by zero, nil object, an exception the script raised or let
// through, a failing host routine) or a stop by the step budget, the cancel flag or the
// call-depth limit.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int line, int column, std::string className, std::string text,
               bool stopped = false);

  int line() const { return m_line; }
  int column() const { return m_column; }
  // Class of the script exception ("EDivByZero", "EConvertError", ...), or "EAbort" style
  // names for stops by the limits ("EStepLimit", "ECancelled", "EStackOverflow").
  const std::string& className() const { return m_className; }
  const std::string& text() const { return m_text; }
  // A stop by the limits or the cancel flag (which no try/except could catch).
  bool stopped() const { return m_stopped; }

 private:
  int m_line;
  int m_column;
  std::string m_className;
  std::string m_text;
  bool m_stopped;
};

// Thrown by routines and methods to raise a script exception of a given class; any other
// std::exception thrown by a host routine is raised as class "Exception" with its what().
class ScriptException : public std::runtime_error {
 public:
  ScriptException(std::string className, const std::string& message);
  const std::string& className() const { return m_className; }

 private:
  std::string m_className;
};

namespace detail {

// A script exception on its way through the executor (catchable by try/except).
struct Raise {
  std::string className;
  std::string message;
  Pos pos;
  std::shared_ptr<Object> object;  // the exception object when the script raised one
};

// A stop by the limits: never caught by the script, skips finally blocks. A host routine may
// throw one to stop the run that called it.
struct Abort {
  std::string className;
  std::string message;
  Pos pos;
};

[[noreturn]] void raise(const std::string& className, const std::string& message, Pos pos = {});

// Runs f; a script exception it raises is reported at pos.
template <class F>
auto raisedAt(const Pos& pos, F f) -> decltype(f()) {
  try {
    return f();
  } catch (Raise& r) {
    r.pos = pos;
    throw;
  }
}

}  // namespace detail
}  // namespace pascal
