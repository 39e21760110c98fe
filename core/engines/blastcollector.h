// Maintenance of one learning folder: the list of its files (headers only), expiry of old
// files and combining of small ones; and the deletion of a learned message by its ID.
//
// Not thread-safe; used by the BLAST thread's daily work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engines/blastbase.h"

namespace vel {

// The word lists (headers only) of every file of one folder.
class TBlastList {
 public:
  // Folder ends with '/'. Every file is listed, also one that cannot be read.
  explicit TBlastList(const std::string& Folder);

  int Count() const { return static_cast<int>(m_items.size()); }
  TSimpleBlast& operator[](int i) { return *m_items[static_cast<std::size_t>(i)].list; }
  // True when the header of file i was read (a learning file or a database).
  bool Readable(int i) const { return m_items[static_cast<std::size_t>(i)].readable; }
  void Delete(int i) { m_items.erase(m_items.begin() + i); }
  int32_t TotalMessages() const;
  // Oldest Date first.
  void SortByDate();

 private:
  struct Item {
    std::unique_ptr<TSimpleBlast> list;
    bool readable = false;
  };
  std::vector<Item> m_items;
};

class TBlastCollector {
 public:
  TBlastCollector(int32_t ExpireDays, int32_t MinAmount, int32_t DbMessages,
                  int32_t CombineDelay, int32_t MaxMessages, int32_t CombinedPerFile,
                  const std::string& Folder);

  const int32_t CombineDelay;     // days; -1 combining off
  const int32_t CombinedPerFile;  // -1 off
  const int32_t ExpireDays;       // -1 expiry off
  const int32_t MinAmount;
  const int32_t DbMessages;
  const int32_t MaxMessages;  // -1 or 0 off
  TBlastList Files;

  // Removes the oldest files over the message limit, then files older than ExpireDays while
  // more than MinAmount messages stay. Returns the messages removed for their age.
  int32_t expire(bool DoDelete);
  // Merges small old files into the oldest of them. A file is only deleted after the file
  // that absorbed it was stored; unreadable and foreign files are left alone. Returns the
  // number of files absorbed.
  int32_t combine();
};

// Deletes the first file of Folder whose ID list holds ID. True when one was deleted.
bool DeleteMessageFromFolder(std::string_view ID, const std::string& Folder);

}  // namespace vel
