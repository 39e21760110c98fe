/*
 * Defines the out-of-line parts of the error types: the text of a compile message, the run-time
 * error and the script exception. The run-time error's what() carries "(line:column): text" while
 * its accessors keep each part. detail::raise throws a catchable Raise that carries no exception
 * object.
 */
#include "pascal/errors.h"

namespace pascal {

std::string CompileMessage::toString() const {
  return "[Error] (" + std::to_string(line) + ":" + std::to_string(column) + "): " + text;
}

RuntimeError::RuntimeError(int line, int column, std::string className, std::string text,
                           bool stopped)
    : std::runtime_error("(" + std::to_string(line) + ":" + std::to_string(column) + "): " + text),
      m_line(line),
      m_column(column),
      m_className(std::move(className)),
      m_text(std::move(text)),
      m_stopped(stopped) {}

ScriptException::ScriptException(std::string className, const std::string& message)
    : std::runtime_error(message), m_className(std::move(className)) {}

namespace detail {

void raise(const std::string& className, const std::string& message, Pos pos) {
  throw Raise{className, message, pos, nullptr};
}

}  // namespace detail
}  // namespace pascal
