// The one-time conversion of the per-user data when user.ini's [drv] version is older than
// the program's data version.
#pragma once

namespace vel {

// The data version of this program ([drv] version).
constexpr int kDataVersion = 2;

// Only the old version decides what runs: 1 runs VerUpdate1to2; anything else does nothing.
void DataVersionUpdate(int OldVersion, int NewVersion);
// Removes the BLAST data: every file and sub-folder below the data folder's lsf/.
void VerUpdate1to2();

}  // namespace vel
