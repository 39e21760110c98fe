// The file attachments of a mail item through the host's MAPI layer (names, sizes, export,
// deletion), and HandleMailAttachment, which applies the [ext.<ext>] rules of user.ini.
// A view is used by one thread and reads the attachment table lazily.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "mailhost/api/mapi.h"
#include "mailhost/api/outlook.h"

namespace vel {

class TExMailAttach {
 public:
  explicit TExMailAttach(std::shared_ptr<mailhost::OutlookItem> item);
  TExMailAttach(const TExMailAttach&) = delete;
  TExMailAttach& operator=(const TExMailAttach&) = delete;

  // Number of file attachments (by value); -2 when the table can't be read.
  int GetCount();
  // Name of file attachment i (0-based); empty outside 0..Count-1.
  std::string GetName(int i);
  // Attachment number of file attachment i; -1 outside 0..Count-1.
  int GetNumber(int i);
  // Attachment number of the first file attachment named name (ignoring case); -1 if none.
  int FindAttachmentNumber(const std::string& name);
  // Data of file attachment n (counted among the file attachments in table order) into
  // stream, which is then moved back to its start. False when it can't be read.
  bool SaveAttachmentToStream(int n, std::iostream& stream);
  // File attachment n into fileName (replaced); true when the whole data was written.
  bool SaveAttachmentToFile(int n, const std::string& fileName);
  // The file attachment named name into fileName; false when there is none or it failed.
  bool ExportAttachment(const std::string& name, const std::string& fileName);
  // The attachment with that attachment number into fileName; true when written whole.
  bool ExportAttachmentById(int number, const std::string& fileName);
  // Deletes the attachment named name; nothing when there is none.
  void DeleteAttachment(const std::string& name);
  // Deletes the attachment with that number and saves the item.
  void DeleteAttachmentById(int number);
  // Data size of attachment n of the file attachments (0 when it can't be read).
  int64_t GetAttachmentSize(int n);
  // Sum of the data sizes of all file attachments.
  int64_t GetTotalSize();

 private:
  struct Entry {
    std::string name;
    int number = 0;
  };
  std::shared_ptr<mailhost::Attach> openFileAttachment(int n);
  std::shared_ptr<mailhost::Stream> openData(mailhost::Attach& attach);
  // Hands the attachment's data to out in pieces; false when out refuses one.
  bool copyData(mailhost::Attach& attach, const std::function<bool(const char*, size_t)>& out,
                int64_t& written);
  bool exportAttach(mailhost::Attach& attach, const std::string& fileName);

  const std::shared_ptr<mailhost::OutlookItem> m_item;
  int m_count = -1;  // -1 not read yet, -2 reading failed
  std::vector<Entry> m_names;
};

// Applies the attachment rules of user.ini ([ext.<ext>] extaction, securetype) to the
// attachments the item has at the start. Exports go into files/<yyyy-mm-dd hh-nn-ss>/ of
// the data folder; an attachment is deleted after an export only when the export succeeded.
void HandleMailAttachment(std::shared_ptr<mailhost::OutlookItem> item);

// The name an attachment is exported under: its base name without path separators, control
// characters, "." or ".." (a name that is left empty becomes "attachment").
std::string SafeAttachmentFileName(const std::string& name);
// name, or "stem (2).ext", "stem (3).ext", ... : the first that does not exist in folder.
std::string UniqueFileName(const std::filesystem::path& folder, const std::string& name);

}  // namespace vel
