// The merge of the monthly statistics files statistics/2*.* into statistics/alles.ini.
// Runs on the BLAST thread's daily job and from the settings dialog, maybe at the same time;
// no lock is taken: alles.ini is replaced atomically, never deleted first.
#pragma once

#include <string>

namespace vel {

// Merges the statistics folder of the data folder.
void MergeStatistics();
// Adds up every file of folder (ending with '/') whose name begins with "2": one section
// per section name (lower case, sorted without regard to case), one key per key name (the
// case first met), the sum of the values. Replaces the folder's alles.ini in one step, or
// leaves none when no monthly file exists. Write errors raise EFileError to the caller.
void MergeStatisticsInis(const std::string& folder);

}  // namespace vel
