// For tests of the writers of user.ini: a second writer that holds the user.ini lock from its
// read to its write-back while the writer under test runs on another thread. Header-only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/userinilock.h"

namespace vel::test {

// The key the rival writes.
constexpr const char* kRivalSection = "rival";
constexpr const char* kRivalKey = "written";

// Reads user.ini under its lock, runs Writer on another thread, gives it time to do its
// work, then writes [rival] written=1 onto its own read and releases the lock. A writer that
// holds the lock from its read to its write-back waits and writes onto the rival's file, so
// both keys stay; one that doesn't is reverted by the rival's write-back.
inline void RunBesideUserIniRival(const std::function<void()>& Writer) {
  std::thread writer;
  {
    const TUserIniLock lock;
    const std::unique_ptr<TMemIniFile> ini = OpenUserIni();
    writer = std::thread(Writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ini->WriteInteger(kRivalSection, kRivalKey, 1);
    ini->UpdateFile();
  }
  writer.join();
}

// Whether the rival's key is in user.ini.
inline bool UserIniHasRivalKey() {
  return TMemIniFile(GetDataFolder() + kUserIni).ReadInteger(kRivalSection, kRivalKey, 0) == 1;
}

}  // namespace vel::test
