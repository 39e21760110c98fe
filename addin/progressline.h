// One progress line on stderr for the demo's programs, kept only when stderr is a terminal:
// redrawn in place at most every 100 ms, and cleared before any other line is printed so the
// two never mix. Without a terminal it prints nothing.
//
// Not thread-safe: used by the program's main thread.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vel {

class ProgressLine {
 public:
  ProgressLine() : m_on(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows the text (printable, one line) unless the last one is younger than 100 ms; force
  // shows it anyway.
  void show(const std::string& text, bool force = false) {
    if (!m_on) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_shown && now - m_last < std::chrono::milliseconds(100)) return;
    m_last = now;
    m_shown = true;
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
  }
  // Removes the line (before other output).
  void clear() {
    if (!m_on || !m_shown) return;
    m_shown = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }

 private:
  const bool m_on;
  bool m_shown = false;
  std::chrono::steady_clock::time_point m_last{};
};

}  // namespace vel
