// Which languages.def the detector reads: the one of the code page in use, since each holds
// the languages that its code page can write (the build makes one per code page).
#pragma once

#include <string>

namespace vel {

// Relative to the program folder: "languages.def" for Windows-1252, "cp<N>/languages.def"
// for code page N.
std::string LanguagesDefName();

}  // namespace vel
