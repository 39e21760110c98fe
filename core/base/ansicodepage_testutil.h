// Tests: the code page in use set for one scope and the one before put back after it.
#pragma once

#include "core/base/ansicodepage.h"

namespace vel {

class ScopedAnsiCodePage {
 public:
  explicit ScopedAnsiCodePage(int number) : m_before(GetAnsiCodePage()) { SetAnsiCodePage(number); }
  ~ScopedAnsiCodePage() { SetAnsiCodePage(m_before); }
  ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
  ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

 private:
  const int m_before;
};

}  // namespace vel
