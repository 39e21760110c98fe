// What the BLAST page does with the BLAST data of the data folder: read the counts of
// lsf/blast.dat, build the database anew from the learning folders ("Batch Now!"), and delete
// all of it ("delete all BLAST data"). Both changes hold the BLAST data lock, so they never run
// while the BLAST thread learns or maintains the data; the deletion never follows a symbolic
// link (a link is removed as a link). Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vel {

struct TBlastCounts {
  int32_t Messages = 0;
  int32_t Spam = 0;
};

// The counts of lsf/blast.dat; zero when there is none (or it can't be read).
TBlastCounts ReadBlastCounts(const std::string& DataFolder);

// Builds lsf/blast.dat from lsf/rotten/ (spam) and lsf/food/ (ham). Wait is called between
// the tries for the lock and returns false to give up. False when given up or when the
// database could not be written.
bool RebuildBlastDatabase(const std::string& DataFolder, const std::function<bool()>& Wait);

// Deletes everything under lsf/ (sub-folders too) and makes the data folders again. False
// when given up waiting for the lock.
bool DeleteAllBlastData(const std::string& DataFolder, const std::function<bool()>& Wait);

}  // namespace vel
