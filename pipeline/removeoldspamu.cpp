/*
 * Deletes old messages from the configured spam folder tree, then its emptied sub-folders, then
 * stale stored copies in the org-msgs folder. RemoveOldSpam reads the settings under the user.ini
 * lock and, when a run is due, records today as the last run day. It releases the lock before
 * touching the mail store and hands the folder and age to a TRemoveOldSpam. Recursefolder runs
 * before recursefolder4folderdelete, so folders it empties can then be removed. Stale-copy removal
 * runs last with whatever age was read, even when the folder part is skipped or fails.
 */
#include "pipeline/removeoldspamu.h"

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/base/ansitext.h"
#include "core/base/clock.h"
#include "core/base/fileservice.h"
#include "core/base/folders.h"
#include "core/base/inifiles.h"
#include "core/base/loggingTS.h"
#include "core/base/userinilock.h"
#include "core/mail/outlookfolders.h"
#include "mailhost/api/outlook.h"
#include "pipeline/checkmessage.h"
#include "pipeline/spamactions.h"
#include "pipeline/userinikeys.h"

namespace vel {

namespace {

class TRemoveOldSpam {
 public:
  TRemoveOldSpam(std::string OrgMsgs, double Age) : m_orgmsgs(std::move(OrgMsgs)), m_age(Age) {}

  // Items are walked from the last index down, so deleting item i leaves indices 1..i-1 unchanged.
  // An entry that is not a mail item ends this folder's item loop through the outer catch, but
  // sub-folders are still visited below.
  int Recursefolder(mailhost::MAPIFolder& Folder) {
    int count = 0;
    try {
      auto items = Folder.Items();
      for (int i = items->Count(); i >= 1; --i) {
        auto item = mailhost::QueryInterface<mailhost::MailItem>(items->Item(i));
        if (!item) throw std::runtime_error("not a mail item");
        try {
          // ReceivedTime and Now count in days, so with m_age 30 a message received 31 days ago is
          // deleted and one from 29 days ago is kept. The stored copy goes first, because its id
          // is read from the item's property.
          if (item->ReceivedTime().value + m_age < Now()) {
            DeleteStoredCopyOfItem(*item);
            item->Delete();
            ++count;
          }
        } catch (const std::exception&) {
          Log("RemoveOldSpam: RemoveOldSpam Recursefolder Exception .delete");
        }
      }
    } catch (const std::exception&) {
      Log("RemoveOldSpam: RemoveOldSpam Recursefolder Exception I");
    }
    // Sub-folders are visited even when this folder's items failed, and their counts add to this
    // folder's.
    try {
      auto folders = Folder.Folders();
      for (int i = folders->Count(); i >= 1; --i) {
        try {
          count += Recursefolder(*folders->Item(i));
        } catch (const std::exception&) {
          Log("RemoveOldSpam: RemoveOldSpam Recursefolder Exception recurse");
        }
      }
    } catch (const std::exception&) {
      Log("RemoveOldSpam: RemoveOldSpam Recursefolder Exception II");
    }
    return count;
  }

  // Deletes sub-folders that have neither items nor sub-folders; the folder passed in is never
  // deleted. Emptiness is tested before recursing, so a folder that becomes empty only after its
  // children are deleted is kept until a later run.
  int recursefolder4folderdelete(mailhost::MAPIFolder& Folder) {
    int count = 0;
    try {
      auto folders = Folder.Folders();
      for (int i = folders->Count(); i >= 1; --i) {
        try {
          auto sub = folders->Item(i);
          if (sub->Items()->Count() == 0 && sub->Folders()->Count() == 0) {
            sub->Delete();
            ++count;
          } else {
            count += recursefolder4folderdelete(*sub);
          }
        } catch (const std::exception&) {
          Log("RemoveOldSpam: RemoveOldSpam recursefolder4folderdelete Exception I");
        }
      }
    } catch (const std::exception&) {
      Log("RemoveOldSpam: RemoveOldSpam recursefolder4folderdelete Exception II");
    }
    return count;
  }

  void DeleteStoredCopyOfItem(mailhost::OutlookItem& Item) {
    // With no org-msgs folder, no id property or an id that is rejected, the item's copy is left
    // alone.
    if (m_orgmsgs.empty()) return;
    auto prop = Item.UserProperties()->Item(kPropID);
    if (!prop) return;
    const std::string id = prop->Value().toString();
    // Only an id of the id alphabet names a file of ours.
    if (id.empty() || id.find_first_of("/\\.") != std::string::npos) return;
    files().remove(m_orgmsgs + id + kStoredCopyEnding);
  }

  // Removes any regular file ending in kStoredCopyEnding whose last write is more than m_age + 2
  // days old, whether or not its message still exists. A folder that cannot be opened sets ec and
  // yields no entries.
  void DeleteStaleCopies() {
    if (m_orgmsgs.empty()) return;
    std::error_code ec;
    const TDateTime now = Now();
    for (const auto& entry : std::filesystem::directory_iterator(m_orgmsgs, ec)) {
      if (!entry.is_regular_file(ec)) continue;
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(kStoredCopyEnding)) continue;
      // to_sys turns the file time into system time, whose epoch is the Unix epoch that
      // UnixToDateTime expects.
      const auto written = std::chrono::file_clock::to_sys(entry.last_write_time(ec));
      if (ec) continue;
      const double unixSeconds =
          std::chrono::duration<double>(written.time_since_epoch()).count();
      if (UnixToDateTime(unixSeconds) + m_age + 2 < now) files().remove(entry.path().string());
    }
  }

 private:
  // Folder of stored copies. When it is empty, both copy-deleting methods do nothing.
  const std::string m_orgmsgs;
  // Age in days. Messages younger than this are kept, and copies get two days more.
  const double m_age;
};

}  // namespace

void RemoveOldSpam(mailhost::NameSpace& NameSpace, bool Force, int32_t Days) {
  std::string orgmsgs;
  double age = 0;
  try {
    // Held from the read to the write-back of the day of the last run.
    std::optional<TUserIniLock> iniLock;
    iniLock.emplace();
    auto ini = OpenUserIni();
    using namespace userini;
    const std::string path = ReadKeyString(*ini, UsermainTargetFolder);
    const std::string id = ReadKeyString(*ini, UsermainTargetFolderId);
    orgmsgs = GetOrgMsgsFolder();
    // Nothing is deleted from the mail store without a target folder path. Force bypasses only the
    // autodelete switch and the once-a-day test.
    if ((Force || ReadKeyBool(*ini, UsermainAutoDelete)) && !path.empty()) {
      const TDateTime today = DateOf(Now());
      // DailyrunsZapSpam holds the day number of the last run, so today compares greater only on
      // the first call of a new day.
      const bool due = today > ReadKeyFloat(*ini, DailyrunsZapSpam);
      if (due) {
        // Written before any deletion, so a run that fails partway is not repeated the same day
        // unless forced.
        ini->WriteInteger(DailyrunsZapSpam.Section, DailyrunsZapSpam.Ident, DayNumber(today));
        age = Days == -1 ? ReadKeyInt(*ini, UsermainAutoDeleteValue) : Days;
        ini->UpdateFile();
      } else {
        age = Days == -1 ? ReadKeyInt(TMemIniFile(), UsermainAutoDeleteValue) : Days;
      }
      // Released before the slow walk of the mail store, so other users of user.ini are not held
      // up by it.
      iniLock.reset();
      if (due || Force) {
        try {
          // Resolves the folder from its stored path and id. The result holds an entry id and,
          // when present, a store id; an empty store id is passed as an empty Variant.
          const std::string entry = GetFolderEntryID(path, id, true);
          if (!entry.empty()) {
            mailhost::Variant store;
            if (!StoreIDOf(entry).empty()) store = mailhost::Variant(StoreIDOf(entry));
            auto folder = NameSpace.GetFolderFromID(EntryIDOf(entry), store);
            if (folder) {
              TRemoveOldSpam run(orgmsgs, age);
              // Messages first, then emptied folders; each call returns the number it removed for
              // the log.
              Log("RemoveOldSpam: deleted " + IntToStr(run.Recursefolder(*folder)) + " messages.");
              Log("RemoveOldSpam: deleted " + IntToStr(run.recursefolder4folderdelete(*folder)) +
                  " folders.");
            }
          }
        } catch (const std::exception&) {
          Log("RemoveOldSpam: RemoveOldSpam Exception");
        }
      }
    }
  } catch (const std::exception&) {
    Log("RemoveOldSpam: RemoveOldSpam Exception");
  }
  // Sits outside the earlier try, so stale copies are cleared even when reading the settings
  // failed; an empty orgmsgs makes it do nothing.
  try {
    TRemoveOldSpam(orgmsgs, age).DeleteStaleCopies();
  } catch (const std::exception&) {
    Log("RemoveOldSpam: RemoveOldSpam Exception");
  }
}

}  // namespace vel
