// Runs a script of host verbs against a started host (the `mailhost run --script` driver).
// One verb per line; "#" starts a comment. A verb that fails stops the script.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

namespace mailhost {

class Host;
class HostRunner;

class ScriptRunner {
 public:
  // Bounds on the script text.
  static constexpr std::size_t kMaxLines = 100000;
  static constexpr std::size_t kMaxLineLength = 65536;

  ScriptRunner(Host& host, HostRunner& runner, std::ostream& out, std::ostream& err)
      : m_host(host), m_runner(runner), m_out(out), m_err(err) {}

  // True when every verb succeeded. The script's "quit" (or its end) runs the quit sequence
  // unless the script was stopped by an error, which quits as well.
  bool run(std::istream& script);
  // One verb; HostError / std::runtime_error on failure.
  void runLine(const std::string& line);

 private:
  // Pumps events until cond() holds or timeoutMs passed on the host clock.
  bool waitFor(std::int64_t timeoutMs, const std::function<bool()>& cond);

  Host& m_host;
  HostRunner& m_runner;
  std::ostream& m_out;
  std::ostream& m_err;
};

}  // namespace mailhost
