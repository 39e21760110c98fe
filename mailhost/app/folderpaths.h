// Folder paths of the store: "/Top/Inbox/Sub", names compared without regard to case,
// "//" read as "/", a trailing "/" allowed.
#pragma once

#include <cstdint>
#include <string>

#include "mailhost/store/messagestore.h"

namespace mailhost {

// 0 when no folder has that path.
std::int64_t folderByPath(MessageStore& store, const std::string& path);
std::string pathOfFolder(MessageStore& store, std::int64_t folder);

}  // namespace mailhost
