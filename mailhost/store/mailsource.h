// The messages of the paths a user names, in order: a message file (.eml, LF or CR LF line
// ends), a folder of .eml files, a Maildir (a folder with cur/ and new/) or an mbox file.
// Messages are read one at a time, so a folder of 100,000 files or a large mbox file never
// sits in memory whole. What cannot be delivered (a file that cannot be read, an empty file,
// a directory, FIFO or device where a message file was expected) comes as an entry with a
// problem, so the caller reports it by name and goes on.
//
// Not thread-safe: one source per thread.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mailhost {

class MboxReader;

struct SourceMessage {
  std::string name;     // the file name; "FILE#N" for the N-th message of an mbox file
  std::string text;     // the message as stored (empty when problem is set)
  std::string problem;  // why the entry is skipped; empty for a message
};

class MailSource {
 public:
  explicit MailSource(std::vector<std::filesystem::path> paths);
  ~MailSource();
  MailSource(const MailSource&) = delete;
  MailSource& operator=(const MailSource&) = delete;

  // The next message or skipped entry; nullopt when all paths are read.
  std::optional<SourceMessage> next();

 private:
  struct Entry {
    std::string path;
    bool fromFolder = false;  // listed from a folder: a message file, never an mbox file
    std::string problem;      // known before reading (a folder that cannot be listed)
  };
  // The files listed from a folder, in reading order. Packed: a folder may list 100,000
  // files, and a string or path object per file would cost over a hundred bytes.
  struct Listing {
    struct File {
      uint32_t start;  // of the name in names
      uint16_t size;
      uint8_t dir;  // index into dirs
    };
    std::vector<std::string> dirs;
    std::string names;  // the file names one after another
    std::vector<File> files;
    std::size_t next = 0;
  };

  void expand(const std::filesystem::path& path);
  // Lists the message files of a folder (or a Maildir's cur and new) into m_listing.
  void list(const std::filesystem::path& path, bool maildir);
  std::optional<SourceMessage> readFile(const Entry& entry);
  std::optional<SourceMessage> nextOfMbox();

  std::deque<std::filesystem::path> m_paths;  // named paths not yet expanded
  std::deque<Entry> m_entries;                // the named file, or a folder that cannot be listed
  Listing m_listing;                          // files of the folder being read
  std::unique_ptr<MboxReader> m_mbox;         // the mbox file being read
  std::filesystem::path m_mboxPath;
  int m_mboxCount = 0;
};

// Whether a folder is a Maildir (it holds cur/ or new/).
bool isMaildir(const std::filesystem::path& folder);

}  // namespace mailhost
