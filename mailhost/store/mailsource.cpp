/*
 * Turns a list of named paths into a stream of messages, one per call to MailSource::next. Each
 * named path is expanded only when it is reached. A file becomes a single entry, and a folder or
 * Maildir becomes a packed, name-sorted listing. A named file whose first bytes look like mbox
 * switches reading to an MboxReader until that reader runs dry. next drains these sources in a
 * fixed order (open mbox, queued entries, current listing, then the next named path), so at most
 * one listing and one mbox reader exist at a time, and failures come out as entries with a problem
 * rather than as errors.
 */
#include "mailhost/store/mailsource.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/base/fileservice.h"
#include "mailhost/store/mboxreader.h"
#include "mailhost/store/mimeimport.h"

namespace fs = std::filesystem;

namespace mailhost {
namespace {

// Compares the extension case-insensitively, so "A.EML" counts; a name with no extension gives an
// empty string and does not match.
bool isEmlName(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".eml";
}

// Reads up to `limit` bytes of a file; false with `why` set when it cannot be read.
bool readBytes(const fs::path& file, std::size_t limit, std::string& text, std::string& why) {
  vel::FileService& files = vel::files();
  const int fd = files.open(file.string(), O_RDONLY);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  text.clear();
  char buf[65536];
  bool failed = false;
  // Stops at limit, at end of file (n == 0) or on an error; EINTR retries the same read, so only
  // other errors set failed.
  while (text.size() < limit) {
    const auto want = std::min<std::size_t>(sizeof buf, limit - text.size());
    const ssize_t n = files.read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    failed = n < 0;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  files.close(fd);
  if (failed) {
    why = "read error";
    return false;
  }
  return true;
}

}  // namespace

bool isMaildir(const fs::path& folder) {
  std::error_code ec;
  // Errors from is_directory land in ec and count as false, so a folder whose subdirectories
  // cannot be checked is treated as a plain folder.
  return fs::is_directory(folder / "cur", ec) || fs::is_directory(folder / "new", ec);
}

MailSource::MailSource(std::vector<fs::path> paths) : m_paths(paths.begin(), paths.end()) {}

MailSource::~MailSource() = default;

std::optional<SourceMessage> MailSource::next() {
  // Sources are drained in priority order: an open mbox file, then queued entries, then the
  // current folder listing. Only when all three are empty is the next named path expanded. The
  // loop repeats until an entry is produced or no paths remain.
  for (;;) {
    if (m_mbox) {
      if (auto m = nextOfMbox()) return m;
      continue;
    }
    if (!m_entries.empty()) {
      Entry e = std::move(m_entries.front());
      m_entries.pop_front();
      // readFile returns nullopt only after opening an mbox file, so the loop goes on into that
      // file's messages.
      if (auto m = readFile(e)) return m;
      continue;
    }
    if (m_listing.next < m_listing.files.size()) {
      const Listing::File& f = m_listing.files[m_listing.next++];
      const fs::path file = fs::path(m_listing.dirs[f.dir]) /
                            std::string_view(m_listing.names).substr(f.start, f.size);
      const Entry e{file.string(), true, {}};
      // The listing is released as soon as its last file is taken, before that file is read; f is
      // not used past this point.
      if (m_listing.next == m_listing.files.size()) m_listing = Listing();
      if (auto m = readFile(e)) return m;
      continue;
    }
    if (m_paths.empty()) return std::nullopt;
    fs::path p = std::move(m_paths.front());
    m_paths.pop_front();
    expand(p);
  }
}

void MailSource::expand(const fs::path& path) {
  std::error_code ec;
  // A missing path is not a directory either, so it is queued as a file and readFile reports why
  // it cannot be read.
  if (!fs::is_directory(path, ec)) {
    m_entries.push_back(Entry{path.string(), false, {}});
    return;
  }
  try {
    list(path, isMaildir(path));
  } catch (const fs::filesystem_error& e) {
    m_listing = Listing();
    m_entries.push_back(
        Entry{path.string(), false, "cannot list the folder: " + e.code().message()});
  }
}

void MailSource::list(const fs::path& path, bool maildir) {
  Listing l;
  auto listDir = [&](const fs::path& dir) {
    // At most two directories are listed (cur and new), so a one-byte index is enough.
    const auto index = static_cast<uint8_t>(l.dirs.size());
    l.dirs.push_back(dir.string());
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      // A Maildir holds one message per file (dot files are not messages); a plain folder
      // its .eml files.
      if (maildir ? name.starts_with(".") : !isEmlName(e.path())) continue;
      // Guards the packed fields: a name longer than 65535 bytes, or a name buffer beyond the
      // 32-bit offset range, would not fit in File, so listing fails instead of truncating.
      if (name.size() > UINT16_MAX || l.names.size() + name.size() > UINT32_MAX)
        throw fs::filesystem_error("too many files", dir,
                                   std::make_error_code(std::errc::value_too_large));
      l.files.push_back(
          {static_cast<uint32_t>(l.names.size()), static_cast<uint16_t>(name.size()), index});
      l.names += name;
    }
  };
  if (maildir) {
    std::error_code ec;
    for (const char* sub : {"cur", "new"})
      if (fs::is_directory(path / sub, ec)) listDir(path / sub);
  } else {
    listDir(path);
  }
  // Maildir names start with the delivery time: by name is by arrival.
  const std::string_view names = l.names;
  // One sort over both subdirectories interleaves cur and new files by name, not by directory.
  std::sort(l.files.begin(), l.files.end(),
            [names](const Listing::File& a, const Listing::File& b) {
              return names.substr(a.start, a.size) < names.substr(b.start, b.size);
            });
  l.files.shrink_to_fit();
  l.names.shrink_to_fit();
  m_listing = std::move(l);
}

std::optional<SourceMessage> MailSource::readFile(const Entry& entry) {
  SourceMessage m;
  m.name = entry.path;
  const fs::path path(entry.path);
  // A problem known when the path was expanded is passed on without touching the filesystem.
  if (!entry.problem.empty()) {
    m.problem = entry.problem;
    return m;
  }
  std::error_code ec;
  // fs::status follows symbolic links, so a link to a regular file is read as that file.
  const fs::file_status status = fs::status(path, ec);
  if (ec) {
    m.problem = "cannot read: " + ec.message();
    return m;
  }
  // Never opened: a FIFO would block, a device never end.
  if (!fs::is_regular_file(status)) {
    m.problem = "not a regular file";
    return m;
  }
  std::string why;
  // Only a named file without the .eml extension is sniffed; its first five bytes are handed to
  // looksLikeMbox.
  if (!entry.fromFolder && !isEmlName(path)) {
    std::string start;
    if (!readBytes(path, 5, start, why)) {
      m.problem = "cannot read: " + why;
      return m;
    }
    if (looksLikeMbox(start)) {
      try {
        m_mbox = std::make_unique<MboxReader>(path);
      } catch (const MimeImportError& e) {
        m.problem = e.what();
        return m;
      }
      // Set only after the reader is built, so a failed open leaves no half-started mbox state.
      m_mboxPath = path;
      m_mboxCount = 0;
      return std::nullopt;  // next() goes on with the mbox file's messages
    }
  }
  // A larger message is cut; the importer notes the cut.
  if (!readBytes(path, kMimeMaxMessageSize + 1, m.text, why)) {
    m.problem = "cannot read: " + why;
    return m;
  }
  if (m.text.empty()) m.problem = "empty file";
  return m;
}

std::optional<SourceMessage> MailSource::nextOfMbox() {
  SourceMessage m;
  // The name is fixed before reading, so an error thrown by m_mbox->next() is reported under the
  // number of the message that failed.
  m.name = m_mboxPath.string() + "#" + std::to_string(m_mboxCount + 1);
  try {
    if (auto text = m_mbox->next()) {
      ++m_mboxCount;
      // A message the importer would find no header in is no mail: named, not delivered.
      if (!hasHeaderBlock(*text))
        m.problem = "the message at line " + std::to_string(m_mbox->line()) + " has no header";
      else
        m.text = std::move(*text);
      return m;
    }
    m_mbox.reset();
    // An mbox file that yielded messages ends quietly; one that yielded none produces a single
    // entry named by the plain path.
    if (m_mboxCount > 0) return std::nullopt;
    m.name = m_mboxPath.string();
    m.problem = "no message found in the mbox file";
    return m;
  } catch (const MimeImportError& e) {
    m.problem = std::string(e.what()) + " from line " + std::to_string(m_mbox->line()) +
                " on: this message and any after it";
    // Dropping the reader abandons the rest of the file, and next() moves on to the other sources.
    m_mbox.reset();
    return m;
  }
}

}  // namespace mailhost
