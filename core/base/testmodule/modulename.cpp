// A loadable module holding core_base, for the test of the module file name.
#include <string>

#include "core/base/folders.h"

extern "C" const char* velModuleFileName() {
  static const std::string name = vel::GetModuleFileName();
  return name.c_str();
}
