// Procedures that edit the white-list and black-list files of the data folder directly,
// without a TWBList: adding an entry to one list takes it off the other, and automatic
// white-list entries can be written for the people the user writes to. Entries compare
// whole and without regard to case; files are replaced atomically, each read and written
// under its TWBListFilesLock (the settings save the same files, perhaps in another process).
// Errors raise (EFileError) to the caller, which logs them. Called on the host's UI thread.
#pragma once

#include <string>
#include <vector>

namespace vel {

void AddToWhitelist(const std::string& entry);
void AddToBlacklist(const std::string& entry);
// Also ends the address's automatic entry and candidates.
void RemoveFromWhitelist(const std::string& entry);
void RemoveFromAutoWhitelist(const std::string& entry);
void RemoveFromBlacklist(const std::string& entry);
// Takes the addresses off the black-list files and, when lists.wbd exists, writes each as an
// automatic white-list entry of today.
void MakeAutoWhite(const std::vector<std::string>& addresses);

// File steps of the procedures above, on any file.
void AddLineToFile(const std::string& file, const std::string& line);
void RemoveLineFromFile(const std::string& file, const std::string& line);
void RemoveLinesFromFile(const std::string& file, const std::vector<std::string>& lines);

}  // namespace vel
