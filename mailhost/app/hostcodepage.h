// The host's 8-bit code page (mailhost/api/codepage.h): chosen for a profile when the host
// opens it, as the platform chooses the ANSI code page of a process from the user's locale.
// Pure but for the profile's file and the environment; any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace mailhost {

// Part of the profile: a file of this name in the profile folder holds the number of the code
// page its programs use (874, 1250..1258), overriding the user's locale.
inline constexpr std::string_view kCodePageFileName = "codepage";

// The code page for the profile: the profile's setting, else the user's locale's (LC_ALL,
// LC_CTYPE, LANG). Throws HostError when the setting names no code page the host knows.
unsigned int chooseCodePage(const std::filesystem::path& profileDir);

// Makes it the process's: what GetACP answers and what the host's own 8-bit texts are in.
void useCodePage(unsigned int codePage);

}  // namespace mailhost
