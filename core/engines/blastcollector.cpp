/*
 * Reads the headers of every file in one learning folder into a list sorted oldest first, then
 * trims that list by message count and age (expire) or merges small old files into larger ones
 * (combine). Both operations walk the list from index 0, the oldest file, and remove an entry from
 * the list each time its file is handled, so list and disk stay in step. Files that could not be
 * read stay in the list with their readable flag false. DeleteMessageFromFolder works on its own,
 * scanning the folder again and deleting the first file whose ID list holds the id.
 */
#include "core/engines/blastcollector.h"

#include <algorithm>

#include "core/base/clock.h"
#include "core/base/loggingTS.h"
#include "core/base/pathutil.h"

namespace vel {

// ---- TBlastList -------------------------------------------------------------------------

TBlastList::TBlastList(const std::string& Folder) {
  for (const std::string& name : ListFolder(Folder, "*", ListKind::Files)) {
    Item item;
    item.list = std::make_unique<TSimpleBlast>();
    // A file whose header fails to load is still kept; the result only sets its readable flag.
    item.readable = item.list->LoadFromFile(Folder + name, false);
    // Fills in the path when loading did not, so a later delete can still find the file.
    if (item.list->FileName.empty()) item.list->FileName = Folder + name;
    m_items.push_back(std::move(item));
  }
}

int32_t TBlastList::TotalMessages() const {
  int64_t total = 0;
  for (const Item& item : m_items) total += item.list->MessageCount;
  // Sums in 64 bits and clamps, so large counts saturate at the int32 limits instead of wrapping.
  return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void TBlastList::SortByDate() {
  // Stable, so files with equal dates keep their listing order; unreadable files carry Date 0 and
  // come first.
  std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
    return a.list->Date < b.list->Date;
  });
}

// ---- TBlastCollector --------------------------------------------------------------------

TBlastCollector::TBlastCollector(int32_t ExpireDays, int32_t MinAmount, int32_t DbMessages,
                                 int32_t CombineDelay, int32_t MaxMessages,
                                 int32_t CombinedPerFile, const std::string& Folder)
    : CombineDelay(CombineDelay),
      CombinedPerFile(CombinedPerFile),
      ExpireDays(ExpireDays),
      MinAmount(MinAmount),
      DbMessages(DbMessages),
      MaxMessages(MaxMessages),
      Files(Folder) {
  Files.SortByDate();
}

namespace {

// Exceptions from deleting are logged and swallowed, so expiry goes on with the next file.
void deleteOnDisk(TSimpleBlast& list) {
  try {
    DeleteFile(list.FileName);  // a file the system refuses to delete stays, silently
  } catch (const std::exception&) {
    Log("TBlastCollector.combine Exception expire file=" + list.FileName);
  }
}

}  // namespace

int32_t TBlastCollector::expire(bool DoDelete) {
  // A negative MinAmount or ExpireDays turns off both passes, including the message limit.
  if (MinAmount < 0 || ExpireDays < 0) return 0;
  int32_t result = 0;
  try {
    int64_t total = Files.TotalMessages();
    if (MaxMessages > 0 && total > MaxMessages) {
      // Removes half the excess, rounded down, in whole files from the oldest. With 5000 messages
      // and a limit of 4000, n is 500; one file of 500 brings n to 0.
      int64_t n = (total - MaxMessages) / 2;
      Log("BLAST: item limit reached, removing " + std::to_string(n) + " items.");
      while (n > 0 && Files.Count() > 0) {
        n -= Files[0].MessageCount;
        if (DoDelete) deleteOnDisk(Files[0]);
        Files.Delete(0);
      }
    }
    total = Files.TotalMessages();
    const TDateTime limit = Now() - ExpireDays;
    int64_t removed = 0;
    while (Files.Count() > 0) {
      TSimpleBlast& oldest = Files[0];
      // Stops once DbMessages is nonzero and at least the number of files left. With DbMessages 3
      // and four files, one file goes; at three files it stops.
      if (DbMessages != 0 && DbMessages >= Files.Count()) break;
      // Stops before a removal that would leave MinAmount messages or fewer. With 3200 messages
      // and MinAmount 3000, two files of 50 go and a file of 100 stays.
      if (total - oldest.MessageCount <= MinAmount) break;
      // The list is oldest first, so the first file that is not old enough ends the pass.
      if (!(limit > oldest.Date)) break;
      removed += oldest.MessageCount;
      total -= oldest.MessageCount;
      if (DoDelete) deleteOnDisk(oldest);
      Files.Delete(0);
    }
    result = static_cast<int32_t>(std::clamp<int64_t>(removed, INT32_MIN, INT32_MAX));
    if (removed > 0) Log("BLAST: removed " + std::to_string(removed) + " old items.");
  } catch (const std::exception&) {
    Log("TBlastCollector.expire Exception");
  }
  return result;
}

int32_t TBlastCollector::combine() {
  // Step 1: only readable learning files that are old and small enough take part.
  const TDateTime limit = Now() - CombineDelay;
  // Walks backwards so erasing an entry does not shift the entries still to visit. The filter is
  // permanent: afterwards Files holds only the candidates.
  for (int i = Files.Count() - 1; i >= 0; --i) {
    TSimpleBlast& f = Files[i];
    if (!Files.Readable(i) || f.Mode != kBlastModeSpam || f.MessageCount >= CombinedPerFile ||
        !(f.Date < limit)) {
      Files.Delete(i);
    }
  }
  const int32_t candidates = Files.Count();
  int32_t absorbedFiles = 0;
  try {
    for (int i = 0; i < Files.Count(); ++i) {
      TSimpleBlast& current = Files[i];
      // A file whose words cannot be loaded does not absorb others; earlier files may still have
      // tried to absorb it.
      if (!current.EnsureLoaded()) continue;
      std::vector<int> absorbed;
      // Absorbing stops once current reaches CombinedPerFile. With a limit of 5 and files of 2,
      // the counts run 2, 4, 6, and the file stops at 6.
      for (int j = i + 1; j < Files.Count() && current.MessageCount < CombinedPerFile; ++j) {
        if (current.Combine(Files[j])) absorbed.push_back(j);
      }
      if (absorbed.empty()) continue;
      // The merged file is stored first; only then are its parts removed. When storing
      // fails, every part stays on disk as it was.
      if (!current.SaveToFile(current.FileName)) continue;
      // Erases the highest indices first so the lower ones stay valid; the next outer step then
      // looks at the first file that was not absorbed.
      for (auto it = absorbed.rbegin(); it != absorbed.rend(); ++it) {
        DeleteDataFile(Files[*it]);
        Files.Delete(*it);
        ++absorbedFiles;
      }
    }
  } catch (const std::exception&) {
    Log("TBlastCollector.combine Exception");
    // After an exception the result is the number of candidates, not the number of files absorbed.
    return candidates;
  }
  return absorbedFiles;
}

bool DeleteMessageFromFolder(std::string_view ID, const std::string& Folder) {
  TSimpleBlast list;
  for (const std::string& name : ListFolder(Folder, "*", ListKind::Files)) {
    // Only a header that was read counts (the reused list keeps the last ID otherwise).
    if (list.LoadFromFile(Folder + name, false) && list.ContainsID(ID)) {
      // Only the first match is deleted, together with every other message stored in that file.
      DeleteFile(Folder + name);
      return true;
    }
  }
  return false;
}

}  // namespace vel
