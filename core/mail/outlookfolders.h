// Outlook folders as the settings store them: the folder entry (EntryID, TAB, StoreID) and
// the folder path (/Store top/Inbox/Spam). Everything goes through one cached Application,
// set by SetOutlookAPP4folders; the cache may be set and read from any thread.
#pragma once

#include <memory>
#include <string>

#include "mailhost/api/outlook.h"

namespace vel {

// Stores the Application the folder operations use (null clears it); the last call wins.
void SetOutlookAPP4folders(std::shared_ptr<mailhost::Application> app);
// The cached Application (null when none is set).
std::shared_ptr<mailhost::Application> cachedolapplication();

// EntryID, TAB, StoreID.
std::string JoinFolderEntry(const std::string& entryId, const std::string& storeId);
// The text before the first blank, else before the first TAB, else the whole text.
std::string EntryIDOf(const std::string& entry);
// The text after the first blank, else after the first TAB, else the empty text.
std::string StoreIDOf(const std::string& entry);

// Path of the folder a folder entry names ("/Personal Folders/Inbox"); empty on failure.
std::string getfolderpathname(const std::string& entry);
// Path of folder up to and including top, the store's top folder; empty on failure.
std::string getfolderpathname(const std::shared_ptr<mailhost::MAPIFolder>& folder,
                              const std::shared_ptr<mailhost::MAPIFolder>& top);
// Folder entry of the folder path names (only its EntryID without withStore); startEntry,
// when not empty, is a folder on the path to search from. Empty when none matches.
std::string GetFolderEntryID(const std::string& path, const std::string& startEntry,
                             bool withStore);
// Folder entry of the folder path names, creating the missing folders on the way. Empty
// (and logged) when the path can't be reached or made: callers then keep the message
// where it is.
std::string forcecreatefolder(const std::string& path, bool withStore, bool unused = false);

}  // namespace vel
