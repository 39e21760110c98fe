/*
 * Keeps the check journal on disk and a copy of its records in memory, so that a restart can tell
 * which checks were saved and which statistics increments their files already hold. Begin, Commit,
 * Record and BeforeWrite append escaped, tab-separated lines through an append file that stays
 * open. Read runs once at start: it cuts a torn last line, drops increments proven written by a
 * "W" line whose hash still matches its file, and sorts each key's last record into finished or
 * uncommitted. Compact later rewrites the file with only what is still owed or still queued.
 */
#include "pipeline/checkjournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"
#include "core/base/loggingTS.h"

namespace vel {

namespace {

// Largest journal read at start; a bigger one is treated as empty.
constexpr uint64_t kMaxJournalBytes = 64ull << 20;

// Tab and LF are below 0x20, so they never appear raw inside a field; '%', '=' and '@' carry
// meaning in a line.
bool needsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '@';
}

// Each escaped byte becomes three characters with uppercase hex, e.g. '=' (0x3D) gives "%3D";
// bytes from 0x80 up pass unchanged.
std::string esc(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (needsEscape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// FNV-1a, 64 bits, as 16 hex digits: enough to tell two contents of a statistics file apart.
std::string contentHash(std::string_view Text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : Text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  // Digits are filled from the right, lowest nibble last, so the string reads the hash most
  // significant digit first; an empty text gives the offset basis.
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = hex[h & 15];
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unesc(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // A '%' needs two more characters: "A=%4" fails here because i + 2 equals the size.
    if (i + 2 >= s.size()) return false;
    const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Always yields at least one field, so f[0] is valid even for an empty line; "a\t\tb" gives "a",
// "", "b".
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    const size_t tab = line.find('\t', from);
    out.push_back(
        line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return out;
}

}  // namespace

CheckJournal::CheckJournal(std::string FileName)
    : m_fileName(std::move(FileName)), m_file(m_fileName) {}

std::string CheckJournal::recordLine(const Entry& E) {
  std::string line = "R\t" + esc(E.Key) + (E.Move ? "\t1\t" : "\t0\t") + esc(E.Stamp);
  const std::string* file = nullptr;
  for (const StatIncrement& inc : E.Increments) {
    // The "@" marker is written only when the file changes, so consecutive increments of one file
    // share it; Read carries the last file forward to the increments after it.
    if (!file || *file != inc.File) {
      line += "\t@" + esc(inc.File);
      file = &inc.File;
    }
    line += "\t" + esc(inc.Section) + "=" + esc(inc.Name);
  }
  return line + "\n";
}

CheckJournal::Recovery CheckJournal::Read() {
  // Closed first because the file may be truncated below.
  m_file.Close();
  m_records.clear();
  Recovery r;
  auto text = ReadWholeFile(m_fileName, kMaxJournalBytes);
  if (!text) return r;
  // A write cut short: cut it off, so that the next line starts on a line of its own.
  const size_t whole = text->rfind('\n') == std::string::npos ? 0 : text->rfind('\n') + 1;
  if (whole < text->size()) {
    const int fd = files().open(m_fileName, O_WRONLY | O_CLOEXEC);
    const bool cut = fd >= 0 && files().truncate(fd, static_cast<off_t>(whole)) == 0;
    // errno is taken before close() can overwrite it.
    const int err = errno;
    if (fd >= 0) files().close(fd);
    if (!cut) throw EFileError("Can't write " + m_fileName + ": " + std::strerror(err), err);
    text->resize(whole);
  }
  // Per statistics file: how many records came before each write of it, and its hash.
  struct Write {
    size_t records;
    std::string hash;
  };
  std::map<std::string, std::vector<Write>> writes;
  size_t bad = 0;  // lines that are not understood
  size_t from = 0;
  while (from < text->size()) {
    // After the cut the text is empty or ends with LF, so a newline is always found here.
    const size_t eol = text->find('\n', from);
    const std::string_view line(text->data() + from, eol - from);
    from = eol + 1;
    const auto f = fields(line);
    std::string key, file;
    if (f[0] == "W" && f.size() == 3 && unesc(f[1], file)) {
      writes[file].push_back(Write{m_records.size(), std::string(f[2])});
    } else if (f[0] == "C" && f.size() == 2) {
      // A commit counts only for the record right before it with the same key; otherwise the line
      // is bad and that record stays uncommitted.
      if (!m_records.empty() && unesc(f[1], key) && m_records.back().Key == key)
        m_records.back().Committed = true;
      else
        ++bad;
    } else if (f[0] == "D" && f.size() == 3 && unesc(f[1], key)) {
      // A compacted, already counted record: committed, with no stamp and no increments.
      m_records.push_back(Entry{key, f[2] == "1", {}, {}, true, false});
    } else if (f[0] == "R" && f.size() >= 4) {
      Entry e;
      bool ok = unesc(f[1], e.Key) && (f[2] == "0" || f[2] == "1") && unesc(f[3], e.Stamp);
      e.Move = f[2] == "1";
      for (size_t i = 4; ok && i < f.size(); ++i) {
        if (!f[i].empty() && f[i][0] == '@') {
          ok = unesc(f[i].substr(1), file);
          continue;
        }
        const size_t eq = f[i].find('=');
        StatIncrement inc;
        // An increment before any "@" field fails because file is still empty.
        ok = eq != std::string_view::npos && !file.empty() &&
             unesc(f[i].substr(0, eq), inc.Section) && unesc(f[i].substr(eq + 1), inc.Name);
        inc.File = file;
        if (ok) e.Increments.push_back(std::move(inc));
      }
      if (ok)
        m_records.push_back(std::move(e));
      else
        ++bad;
    } else {
      ++bad;
    }
  }
  if (bad > 0)
    LogDamagedFile("TWorker.Create checkjournal.ent", m_fileName,
                   std::to_string(bad) + " lines unreadable", "skipped, the rest read");
  // The last write of each file that it still shows: what came before it is in the file.
  for (const auto& [name, list] : writes) {
    const auto content = ReadWholeFile(name, kMaxJournalBytes);
    // A missing file hashes like empty content, so a "W" for empty text still matches it.
    const std::string hash = contentHash(content ? *content : std::string());
    size_t counted = 0;
    // The latest matching write wins. In the test, stats written after 1 record and again after 4:
    // if the file holds the first content, counted is 1 and only K1's stats increments are
    // dropped.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->hash == hash) {
        counted = it->records;
        break;
      }
    }
    for (size_t i = 0; i < counted; ++i) {
      auto& incs = m_records[i].Increments;
      // Uncommitted records keep their increments; they are reported whole as Unsure.
      if (m_records[i].Committed)
        incs.erase(std::remove_if(incs.begin(), incs.end(),
                                  [&](const StatIncrement& inc) { return inc.File == name; }),
                   incs.end());
    }
  }
  // Each key as its last record leaves it.
  std::map<std::string, size_t> last;
  for (size_t i = 0; i < m_records.size(); ++i) last[m_records[i].Key] = i;
  for (size_t i = 0; i < m_records.size(); ++i) {
    const Entry& e = m_records[i];
    // Increments come from every committed record, not only each key's last one.
    if (e.Committed)
      r.Unapplied.insert(r.Unapplied.end(), e.Increments.begin(), e.Increments.end());
    if (last[e.Key] != i) continue;
    if (e.Committed) {
      r.Finished.emplace_back(e.Key, e.Move);
    } else {
      r.Uncommitted.push_back(Unsure{e.Key, e.Move, e.Stamp, e.Increments});
      // Marked so that Compact keeps it while its key is still queued.
      m_records[i].Unsure = true;
    }
  }
  // Any read line makes the first Compact rewrite even when no record is dropped.
  m_dirty = !text->empty();
  return r;
}

void CheckJournal::append(const std::string& Line) {
  m_file.Append(Line);
  m_dirty = true;
}

// The line is written before the record is stored, so a failed append leaves memory unchanged.
void CheckJournal::Begin(const std::string& Key, bool Move, const std::string& Stamp,
                         const std::vector<StatIncrement>& Increments) {
  Entry e{Key, Move, Stamp, Increments, false, false};
  append(recordLine(e));
  m_records.push_back(std::move(e));
}

void CheckJournal::Commit(const std::string& Key) {
  append("C\t" + esc(Key) + "\n");
  // The commit line is appended even when the last record has another key; only then is memory
  // left unmarked.
  if (!m_records.empty() && m_records.back().Key == Key) m_records.back().Committed = true;
}

void CheckJournal::Record(const std::string& Key, const std::vector<StatIncrement>& Increments) {
  Begin(Key, false, std::string(), Increments);
  Commit(Key);
}

// Read compares this hash with the file's content at the next start to learn whether the write
// happened.
void CheckJournal::BeforeWrite(const std::string& File, const std::string& Text) {
  append("W\t" + esc(File) + "\t" + contentHash(Text) + "\n");
}

void CheckJournal::Written(const std::string& File) {
  for (Entry& e : m_records) {
    // Increments of uncommitted records stay; their save may still be judged at the next start.
    if (!e.Committed) continue;
    auto& incs = e.Increments;
    incs.erase(std::remove_if(incs.begin(), incs.end(),
                              [&](const StatIncrement& inc) { return inc.File == File; }),
               incs.end());
  }
}

void CheckJournal::Compact(const std::function<bool(const std::string&)>& StillQueued) {
  std::vector<Entry> keep;
  for (const Entry& e : m_records) {
    const bool queued = StillQueued(e.Key);
    // Dropped: records counted and no longer queued, records begun this run without a commit, and
    // unsure ones whose key left the queue.
    if ((e.Committed && (!e.Increments.empty() || queued)) || (e.Unsure && queued))
      keep.push_back(e);
  }
  // Nothing to drop in memory or in the file: the rewrite is skipped.
  if (!m_dirty && keep.size() == m_records.size()) return;
  m_records = std::move(keep);
  // Closed before the file is cut or replaced; the next append reopens the file in place.
  m_file.Close();
  if (m_records.empty()) {
    // Cut in place: a kill leaves either the old lines or none.
    const int fd = files().open(m_fileName, O_WRONLY | O_TRUNC | O_CLOEXEC);
    const int err = errno;
    // A missing file already counts as empty.
    if (fd < 0 && err != ENOENT)
      throw EFileError("Can't write " + m_fileName + ": " + std::strerror(err), err);
    if (fd >= 0) files().close(fd);
    m_dirty = false;
    return;
  }
  std::string text;
  for (const Entry& e : m_records) {
    // Uncommitted records are written without "C"; committed ones with nothing owed shrink to a
    // "D" line.
    if (!e.Committed)
      text += recordLine(e);
    else if (e.Increments.empty())
      text += "D\t" + esc(e.Key) + (e.Move ? "\t1\n" : "\t0\n");
    else
      text += recordLine(e) + "C\t" + esc(e.Key) + "\n";
  }
  // The whole new text replaces the file in one step, so a kill leaves either the old journal or
  // the new one.
  WriteFileAtomic(m_fileName, text);
  m_dirty = false;
}

}  // namespace vel
