// Version information of the add-in library: the version compiled in by the build.
#pragma once

#include <cstdint>
#include <string>

namespace vel {

// The file whose version is asked for; until set, the running program.
void SetVersionFileName(const std::string& name);
// The four parts of the version of the version file: the compiled-in version when it is the
// module that holds this code, 0.0.0.0 for any other file or a missing one.
void GetFileVersion(uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build);
// "%d.%d.%d.%d" of GetFileVersion.
std::string GetFileVersionString();

}  // namespace vel
