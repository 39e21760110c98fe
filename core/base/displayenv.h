// Whether a GUI can be shown: the environment names a display or a Qt platform. Without
// one, creating a QApplication would end the process, so callers report and stop instead.
// Header-only: the launcher, which links nothing of ours, uses it too.
#pragma once

#include <cstdlib>

namespace vel {

inline bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace vel
