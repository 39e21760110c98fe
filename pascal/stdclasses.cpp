// TPersistent, TComponent, TStrings, TStringList and the stream classes.
#include "pascal/stdlib.h"

#include "pascal/hostcall.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/atomicfile.h"
#include "core/base/fileservice.h"

namespace pascal::stdlib {

namespace {

// Upper bound for any memory stream, file read buffer or whole-file load. 1 << 28 is 268,435,456
// bytes. Writes, setSize and readFile raise EOutOfMemory beyond it, and setPosition clamps to it.
constexpr std::size_t kMaxText = std::size_t(1) << 28;

// Raises the script-level EStringListError with the given text and never returns, so callers such
// as checkIndex use it as a guard before indexing.
[[noreturn]] void listError(const std::string& text) {
  detail::raise("EStringListError", text);
}

// Backing object of TComponent. It holds only the Name and Tag properties; the owner passed to the
// constructor is not stored.
class ComponentObject : public Object {
 public:
  using Object::Object;
  std::string name;
  std::int64_t tag = 0;
};

// Storage of every TStream: TMemoryStream keeps bytes, TFileStream a file.
class StreamObject : public Object {
 public:
  using Object::Object;
  // Every stream kind supplies these six primitives. seek, readAll and all the TStream script
  // methods are built from them alone.
  virtual std::string read(std::int64_t count) = 0;
  virtual std::int64_t write(const std::string& data) = 0;
  virtual std::int64_t size() = 0;
  virtual void setSize(std::int64_t n) = 0;
  virtual std::int64_t position() = 0;
  virtual void setPosition(std::int64_t p) = 0;

  // Origin 1 counts from the current position and 2 from the size; 0 or any other value counts
  // from the start. A negative target is clamped to 0. The result comes from position() after
  // setPosition, so any further clamp by the stream is reflected. Example: position 10, seek(-15,
  // 1) gives -5, which becomes 0.
  std::int64_t seek(std::int64_t offset, std::int64_t origin) {
    std::int64_t base = origin == 1 ? position() : origin == 2 ? size() : 0;
    std::int64_t p = base + offset;
    if (p < 0) p = 0;
    setPosition(p);
    return position();
  }
  // Rewinds and reads size() bytes, which leaves the position at the end. SaveToFile and
  // SaveToStream therefore save and restore the position around it.
  std::string readAll() {
    setPosition(0);
    return read(size());
  }
};

class MemoryStreamObject : public StreamObject {
 public:
  using StreamObject::StreamObject;
  // substr stops at the end of the buffer. So at position 95 of 100 bytes, read(10) returns 5
  // bytes and moves the position to 100. At or past the end, or for a count of zero or less,
  // nothing is returned and the position stays.
  std::string read(std::int64_t count) override {
    if (count <= 0 || m_pos >= static_cast<std::int64_t>(m_data.size())) return std::string();
    std::string r = m_data.substr(static_cast<std::size_t>(m_pos), static_cast<std::size_t>(count));
    m_pos += static_cast<std::int64_t>(r.size());
    return r;
  }
  // Writes at the current position, overwriting existing bytes and appending the rest. If the
  // position was set past the end, the gap is first filled with zero bytes. Example: 4 bytes,
  // position 6, write "ab" resizes to 6, then appends to give 8 bytes with bytes 4 and 5 zero.
  std::int64_t write(const std::string& data) override {
    if (m_pos + data.size() > kMaxText) detail::raise("EOutOfMemory", "Out of memory");
    if (static_cast<std::size_t>(m_pos) > m_data.size())
      m_data.resize(static_cast<std::size_t>(m_pos), '\0');
    // The replaced length is the overlap only, so bytes beyond the old end are appended rather
    // than overrunning the buffer.
    m_data.replace(static_cast<std::size_t>(m_pos),
                   std::min(data.size(), m_data.size() - static_cast<std::size_t>(m_pos)), data);
    m_pos += static_cast<std::int64_t>(data.size());
    return static_cast<std::int64_t>(data.size());
  }
  std::int64_t size() override { return static_cast<std::int64_t>(m_data.size()); }
  // Growing pads with zero bytes. Shrinking pulls the position back to the new end, so a later
  // write does not leave a gap.
  void setSize(std::int64_t n) override {
    if (n < 0 || static_cast<std::size_t>(n) > kMaxText)
      detail::raise("EOutOfMemory", "Out of memory");
    m_data.resize(static_cast<std::size_t>(n), '\0');
    m_pos = std::min(m_pos, n);
  }
  std::int64_t position() override { return m_pos; }
  // Clamps only from above. Negative positions are filtered earlier by seek and by the Position
  // setter.
  void setPosition(std::int64_t p) override { m_pos = std::min<std::int64_t>(p, kMaxText); }
  void clear() {
    m_data.clear();
    m_pos = 0;
  }
  // Reports the object plus the buffer contents to the memory walk, so a large buffer counts
  // against the script.
  void measure(MemoryWalk& walk) const override {
    walk.bytes(sizeof(*this));
    walk.string(m_data);
  }

 protected:
  // Freeing the object drops the buffer at once and resets the position.
  void release() override { clear(); }

 private:
  std::string m_data;
  std::int64_t m_pos = 0;
};

// A file through the host's file service (what the script may touch is the host's choice).
class FileStreamObject : public StreamObject {
 public:
  // The low 16 bits must equal fmCreate ($FF00) to create or truncate the file for read-write.
  // Otherwise low bits 0 (fmOpenRead) open read-only, and any other low two bits open read-write;
  // for these modes the share bits are not looked at.
  FileStreamObject(const ClassInfo* cls, vel::FileService& files, const std::string& path,
                   std::int64_t mode)
      : StreamObject(cls), m_files(files) {
    const bool create = (mode & 0xFFFF) == 0xFF00;
    const int flags = create ? O_RDWR | O_CREAT | O_TRUNC : (mode & 3) == 0 ? O_RDONLY : O_RDWR;
    m_fd = m_files.open(path, flags, 0666);
    // errno is turned into text before raising. The exception class tells create failures from
    // open failures.
    if (m_fd < 0) {
      std::string why = std::strerror(errno);
      if (create) detail::raise("EFCreateError", "Cannot create file \"" + path + "\". " + why);
      detail::raise("EFOpenError", "Cannot open file \"" + path + "\". " + why);
    }
  }
  // Closes the descriptor unless release already did; close makes the second call a no-op.
  ~FileStreamObject() override { close(); }

  // The buffer is capped at kMaxText and then shrunk to the bytes actually obtained. Near the end
  // of the file, read returns fewer than count.
  std::string read(std::int64_t count) override {
    if (m_fd < 0 || count <= 0) return std::string();
    std::string r(static_cast<std::size_t>(std::min<std::int64_t>(count, kMaxText)), '\0');
    r.resize(readUpTo(m_files, m_fd, r.data(), r.size()));
    return r;
  }
  // Loops over partial writes and retries on EINTR. It stops on an error or a zero-byte write and
  // returns the bytes that got through, so WriteBuffer can see a shortfall.
  std::int64_t write(const std::string& data) override {
    if (m_fd < 0) return 0;
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = m_files.write(m_fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }
  // The file system gives no size call here, so size seeks to the end and back to the saved
  // offset. The stream position is unchanged afterwards.
  std::int64_t size() override {
    if (m_fd < 0) return 0;
    const off_t at = m_files.seek(m_fd, 0, SEEK_CUR);
    const off_t end = m_files.seek(m_fd, 0, SEEK_END);
    m_files.seek(m_fd, at, SEEK_SET);
    return end;
  }
  // A file stream never changes size, so the TStream Size setter on a TFileStream always raises.
  void setSize(std::int64_t) override {
    detail::raise("EStreamError", "Cannot change the size of a file stream");
  }
  // The position is the descriptor's own offset. A released stream reports 0.
  std::int64_t position() override { return m_fd < 0 ? 0 : m_files.seek(m_fd, 0, SEEK_CUR); }
  void setPosition(std::int64_t p) override {
    if (m_fd >= 0) m_files.seek(m_fd, static_cast<off_t>(p), SEEK_SET);
  }

 protected:
  // After release m_fd is -1, so later reads return empty strings and writes return 0 instead of
  // touching the file.
  void release() override { close(); }

 private:
  // Reads until size bytes are in or the file ends; stops early at a read error.
  static std::size_t readUpTo(vel::FileService& files, int fd, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = files.read(fd, data + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }
  // Resetting m_fd makes close idempotent for the destructor that runs after release.
  void close() {
    if (m_fd >= 0) m_files.close(m_fd);
    m_fd = -1;
  }

  vel::FileService& m_files;
  int m_fd = -1;
};

// Backing object shared by TStrings and TStringList. items keeps script order, and the other
// fields back the list properties.
class StringListObject : public Object {
 public:
  using Object::Object;
  std::vector<std::string> items;
  bool sorted = false;
  // Holds the ordinal of TDuplicates as declared. It is consulted only by add on a sorted list.
  std::int64_t duplicates = 0;  // dupIgnore, dupAccept, dupError
  // When false, comparisons fold only ASCII A–Z; other bytes compare as-is.
  bool caseSensitive = false;
  char delimiter = ',';
  char quoteChar = '"';
  char nameValueSeparator = '=';

  // Counts the vector's capacity slots as well as each string's contents.
  void measure(MemoryWalk& walk) const override {
    walk.bytes(sizeof(*this) + items.capacity() * sizeof(std::string));
    for (const std::string& item : items) walk.string(item);
  }
  // The case-insensitive path lowers A–Z by adding 32 and compares unsigned bytes; on a common
  // prefix the shorter string is smaller. Example: "abc" vs "ABD" gives -1 at c < d, and "ab" vs
  // "AB" gives 0.
  int compare(const std::string& a, const std::string& b) const {
    if (caseSensitive) return a.compare(b);
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
      auto x = static_cast<unsigned char>(a[k]), y = static_cast<unsigned char>(b[k]);
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  // Converts a script index to size_t after checking 0 <= i < Count; otherwise raises "List index
  // out of bounds (i)".
  std::size_t checkIndex(std::int64_t i) const {
    if (i < 0 || i >= static_cast<std::int64_t>(items.size()))
      listError("List index out of bounds (" + std::to_string(i) + ")");
    return static_cast<std::size_t>(i);
  }
  // Binary search of a sorted list: true when found; index is where it is or belongs.
  bool find(const std::string& s, std::int64_t& index) const {
    // Lower-bound search, valid only if items are ordered by compare. On an equal item hi moves
    // down, so lo ends on the first of any equal run. Example: ["a","b","b","c"] with "b" gives
    // index 1 and found; "bb" gives index 3, not found.
    std::size_t lo = 0, hi = items.size();
    bool found = false;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      int c = compare(items[mid], s);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
        if (c == 0) found = true;
      }
    }
    index = static_cast<std::int64_t>(lo);
    return found;
  }
  std::int64_t add(const std::string& s) {
    // Caps a list at 1 << 24, that is 16,777,216 items.
    if (items.size() >= (std::size_t(1) << 24)) detail::raise("EOutOfMemory", "Out of memory");
    // An unsorted list appends and ignores Duplicates.
    if (!sorted) {
      items.push_back(s);
      return static_cast<std::int64_t>(items.size()) - 1;
    }
    std::int64_t at;
    // dupIgnore returns the existing index without inserting and dupError raises. dupAccept falls
    // through and inserts before the first equal item.
    if (find(s, at)) {
      if (duplicates == 0) return at;
      if (duplicates == 2) listError("String list does not allow duplicates");
    }
    items.insert(items.begin() + at, s);
    return at;
  }
  std::int64_t indexOf(const std::string& s) const {
    // A sorted list returns the first match by binary search; an unsorted one scans with the same
    // case rule.
    if (sorted) {
      std::int64_t at;
      return find(s, at) ? at : -1;
    }
    for (std::size_t k = 0; k < items.size(); ++k)
      if (compare(items[k], s) == 0) return static_cast<std::int64_t>(k);
    return -1;
  }
  void sort() {
    // stable_sort keeps equal items in their current relative order. The lambda reads
    // caseSensitive at call time.
    std::stable_sort(
        items.begin(), items.end(),
        [this](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
  }
  // The name is the text before the first separator; a line without one has an empty name.
  // Example: "a=b=c" has name "a" and value "b=c".
  std::string name(std::size_t k) const {
    std::size_t p = items[k].find(nameValueSeparator);
    return p == std::string::npos ? std::string() : items[k].substr(0, p);
  }
  std::string valueAt(std::size_t k) const {
    std::size_t p = items[k].find(nameValueSeparator);
    return p == std::string::npos ? std::string() : items[k].substr(p + 1);
  }
  // Linear even on sorted lists, because sorting orders whole lines, not names. CaseSensitive
  // applies to the name match.
  std::int64_t indexOfName(const std::string& n) const {
    for (std::size_t k = 0; k < items.size(); ++k) {
      std::size_t p = items[k].find(nameValueSeparator);
      if (p != std::string::npos && compare(items[k].substr(0, p), n) == 0)
        return static_cast<std::int64_t>(k);
    }
    return -1;
  }
  // Every item, including the last, is followed by CRLF. ["a","b"] gives "a\r\nb\r\n", and an
  // empty list gives "".
  std::string text() const {
    std::string r;
    for (const auto& s : items) {
      r += s;
      r += "\r\n";
    }
    return r;
  }
  // Splits at CR, LF or CRLF. A trailing break adds no empty item, so "a\r\nb\r\n" gives two
  // items, while "a\r\n\r\nb" gives "a", "", "b". Items go through add, so a sorted list reorders
  // them and applies Duplicates.
  void setText(const std::string& t) {
    items.clear();
    std::size_t k = 0;
    while (k < t.size()) {
      std::size_t e = t.find_first_of("\r\n", k);
      if (e == std::string::npos) {
        add(t.substr(k));
        break;
      }
      add(t.substr(k, e - k));
      // Consumes CRLF as one break, but a lone CR or LF also ends a line.
      k = e + (t[e] == '\r' && e + 1 < t.size() && t[e + 1] == '\n' ? 2 : 1);
    }
  }
  // An item is quoted if it holds a byte at or below space, the delimiter or the quote char; quote
  // chars inside are doubled. Example with ',' and '"': items "a b" and "c" give "\"a b\",c".
  std::string delimited(char delim) const {
    std::string r;
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k) r += delim;
      const std::string& s = items[k];
      // A single empty item is written as a pair of quote chars, so it reads back as one item
      // rather than as an empty list.
      bool quote = s.empty() && items.size() == 1;
      for (char c : s)
        if (static_cast<unsigned char>(c) <= ' ' || c == delim || c == quoteChar) quote = true;
      if (quote) {
        r += quoteChar;
        for (char c : s) {
          if (c == quoteChar) r += quoteChar;
          r += c;
        }
        r += quoteChar;
      } else {
        r += s;
      }
    }
    return r;
  }
  // Example with ',' and '"': a, "b ""c""",d reads as a, b "c" and d. Spaces around items and
  // after delimiters are skipped.
  void setDelimited(const std::string& t, char delim) {
    items.clear();
    std::size_t k = 0;
    auto skipBlank = [&] {
      while (k < t.size() && static_cast<unsigned char>(t[k]) <= ' ') ++k;
    };
    skipBlank();
    while (k < t.size()) {
      std::string item;
      if (t[k] == quoteChar) {
        ++k;
        while (k < t.size()) {
          if (t[k] == quoteChar) {
            if (k + 1 < t.size() && t[k + 1] == quoteChar) {
              item += quoteChar;
              k += 2;
              continue;
            }
            ++k;
            break;
          }
          item += t[k++];
        }
      } else {
        // An unquoted item also ends at any byte at or below space. So "a b" reads as two items
        // even without a delimiter.
        while (k < t.size() && t[k] != delim && static_cast<unsigned char>(t[k]) > ' ')
          item += t[k++];
      }
      add(item);
      skipBlank();
      if (k < t.size() && t[k] == delim) {
        ++k;
        skipBlank();
        // A delimiter at the very end adds a final empty item, so "a," gives "a" and "".
        if (k >= t.size()) add("");
      }
    }
  }

 protected:
  // Freeing the object drops all items at once.
  void release() override { items.clear(); }
};

// Owns a descriptor of the host's file service.
class OpenFile {
 public:
  // A failed open leaves a negative fd for the caller to test. The destructor closes only a
  // descriptor still held, so every exit path releases it.
  OpenFile(vel::FileService& files, const std::string& path, int flags)
      : m_files(files), m_fd(files.open(path, flags, 0666)) {}
  ~OpenFile() {
    if (m_fd >= 0) m_files.close(m_fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return m_fd; }
  // Closes now; false (errno set) when the close reports a failed write.
  bool close() {
    // m_fd is cleared before closing, so the destructor will not close it again whatever close
    // returns.
    const int fd = m_fd;
    m_fd = -1;
    return m_files.close(fd) == 0;
  }

 private:
  vel::FileService& m_files;
  int m_fd;
};

// Reads the whole file in 64 KiB chunks, retrying EINTR. A read error raises EFOpenError with
// errno's text, and a total past kMaxText raises EOutOfMemory.
std::string readFile(HostCall& c, const std::string& path) {
  auto fail = [&] {
    detail::raise("EFOpenError", "Cannot open file \"" + path + "\". " + std::strerror(errno));
  };
  OpenFile file(c.files(), path, O_RDONLY);
  if (file.fd() < 0) fail();
  std::string r;
  char chunk[65536];
  while (true) {
    const ssize_t n = c.files().read(file.fd(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail();
    if (n == 0) break;
    if (r.size() + static_cast<std::size_t>(n) > kMaxText)
      detail::raise("EOutOfMemory", "Out of memory");
    r.append(chunk, static_cast<std::size_t>(n));
  }
  return r;
}

// A failed write or close raises: the data did not reach the file.
void writeFile(HostCall& c, const std::string& path, const std::string& data) {
  // The message takes errno at the moment fail runs, so callers set errno first.
  auto fail = [&] {
    detail::raise("EFCreateError", "Cannot create file \"" + path + "\". " + std::strerror(errno));
  };
  OpenFile file(c.files(), path, O_WRONLY | O_CREAT | O_TRUNC);
  if (file.fd() < 0) fail();
  try {
    vel::WriteAllToFd(file.fd(), data.data(), data.size(), path, c.files());
  } catch (const vel::EFileError& e) {
    // The error code carried by EFileError is copied into errno so the raised message names the
    // real cause.
    errno = e.error();
    fail();
  }
  // Closes explicitly rather than in the destructor, so a write failure reported only at close
  // still raises.
  if (!file.close()) fail();
}

// Every TStrings method reaches its list through this.
StringListObject& listOf(HostCall& c) {
  return c.selfAs<StringListObject>();
}

// Accepts any stream argument. A nil, non-stream or freed object raises EAccessViolation instead
// of being used.
StreamObject& streamArg(HostCall& c, int i) {
  auto obj = c.objectArg(i);
  auto* s = dynamic_cast<StreamObject*>(obj.get());
  if (!s || s->isFreed()) detail::raise("EAccessViolation", "Access violation: object is nil");
  return *s;
}

// Builds TPersistent and TComponent; baseClasses caches the result.
std::shared_ptr<Library> buildBase() {
  auto lib = std::make_shared<Library>();
  Library& L = *lib;
  ClassInfo& persistent = L.addClass("TPersistent", "TObject");
  L.addMethod(persistent, "constructor Create;",
              [](HostCall& c) { c.returnObject(std::make_shared<Object>(c.classInfo())); });
  // The base Assign always raises EConvertError naming both classes, or "nil" for a missing
  // source. TStrings supplies its own Assign.
  L.addMethod(persistent, "procedure Assign(Source: TPersistent);", [](HostCall& c) {
    auto src = c.objectArg(0);
    detail::raise("EConvertError", "Cannot assign a " +
                                       std::string(src ? src->classInfo()->name : "nil") +
                                       " to a " + c.self()->classInfo()->name);
  });
  ClassInfo& component = L.addClass("TComponent", "TPersistent");
  // AOwner is accepted for signature compatibility but not read.
  L.addMethod(component, "constructor Create(AOwner: TComponent);", [](HostCall& c) {
    c.returnObject(std::make_shared<ComponentObject>(c.classInfo()));
  });
  L.addProperty(
      component, "property Name: string;",
      [](HostCall& c) { c.returnString(c.selfAs<ComponentObject>().name); },
      [](HostCall& c) { c.selfAs<ComponentObject>().name = c.strArg(0); });
  L.addProperty(
      component, "property Tag: Integer;",
      [](HostCall& c) { c.returnInt(c.selfAs<ComponentObject>().tag); },
      [](HostCall& c) { c.selfAs<ComponentObject>().tag = c.intArg(0); });
  return lib;
}

std::shared_ptr<Library> buildLists() {
  // Built on baseClasses so TStrings can derive from TPersistent.
  auto lib = std::make_shared<Library>(std::vector<std::shared_ptr<const Library>>{baseClasses()});
  Library& L = *lib;
  // fmCreate matches the test in FileStreamObject, the so* values match the origins in seek, and
  // TDuplicates ordinals match the duplicates field.
  L.declare(
      "const fmCreate = $FF00; fmOpenRead = 0; fmOpenWrite = 1; fmOpenReadWrite = 2; fmShareCompat "
      "= 0;"
      " fmShareExclusive = $10; fmShareDenyWrite = $20; fmShareDenyRead = $30; fmShareDenyNone = "
      "$40;"
      " soFromBeginning = 0; soFromCurrent = 1; soFromEnd = 2; soBeginning = 0; soCurrent = 1; "
      "soEnd = 2;"
      " type TDuplicates = (dupIgnore, dupAccept, dupError);");

  // ---- streams ----
  ClassInfo& stream = L.addClass("TStream", "TObject");
  // Count goes straight to read. The result is the number of bytes got, and Buffer is replaced by
  // them, so near the end both are shorter than Count.
  L.addMethod(stream, "function Read(var Buffer: string; Count: Integer): Integer;",
              [](HostCall& c) {
                std::string data = c.selfAs<StreamObject>().read(c.intArg(1));
                c.returnInt(static_cast<std::int64_t>(data.size()));
                c.varArg(0).s = std::move(data);
              });
  L.addMethod(
      stream, "function Write(const Buffer: string; Count: Integer): Integer;", [](HostCall& c) {
        const std::string& b = c.strArg(0);
        // Count is clamped to the buffer, so Write("abc", 10) writes 3 bytes and returns 3, and a
        // negative Count writes nothing.
        std::int64_t n =
            std::clamp<std::int64_t>(c.intArg(1), 0, static_cast<std::int64_t>(b.size()));
        c.returnInt(c.selfAs<StreamObject>().write(b.substr(0, static_cast<std::size_t>(n))));
      });
  L.addMethod(stream, "procedure ReadBuffer(var Buffer: string; Count: Integer);", [](HostCall& c) {
    std::string data = c.selfAs<StreamObject>().read(c.intArg(1));
    // Unlike Read, a short read raises EStreamError and leaves Buffer untouched, though the
    // position has already moved.
    if (static_cast<std::int64_t>(data.size()) != c.intArg(1))
      detail::raise("EStreamError", "Stream read error");
    c.varArg(0).s = std::move(data);
  });
  L.addMethod(stream, "procedure WriteBuffer(const Buffer: string; Count: Integer);",
              [](HostCall& c) {
                const std::string& b = c.strArg(0);
                std::int64_t n = c.intArg(1);
                // A negative or oversized Count raises before writing; a partial write raises
                // after it.
                if (n < 0 || n > static_cast<std::int64_t>(b.size()) ||
                    c.selfAs<StreamObject>().write(b.substr(0, static_cast<std::size_t>(n))) != n)
                  detail::raise("EStreamError", "Stream write error");
              });
  L.addMethod(stream, "function Seek(Offset: Int64; Origin: Integer): Int64;", [](HostCall& c) {
    c.returnInt(c.selfAs<StreamObject>().seek(c.intArg(0), c.intArg(1)));
  });
  L.addMethod(stream, "function CopyFrom(Source: TStream; Count: Int64): Int64;", [](HostCall& c) {
    StreamObject& src = streamArg(c, 0);
    std::int64_t n = c.intArg(1);
    // Count 0 copies the whole source from its start. Any other count reads from the source's
    // current position, and the return value is what the target accepted.
    if (n == 0) {
      src.setPosition(0);
      n = src.size();
    }
    std::string data = src.read(n);
    c.returnInt(c.selfAs<StreamObject>().write(data));
  });
  L.addProperty(
      stream, "property Position: Int64;",
      [](HostCall& c) { c.returnInt(c.selfAs<StreamObject>().position()); },
      [](HostCall& c) {
        // Negative positions become 0; the upper clamp is left to the stream.
        c.selfAs<StreamObject>().setPosition(std::max<std::int64_t>(0, c.intArg(0)));
      });
  L.addProperty(
      stream, "property Size: Int64;",
      [](HostCall& c) { c.returnInt(c.selfAs<StreamObject>().size()); },
      [](HostCall& c) {
        auto& stream = c.selfAs<StreamObject>();
        // Growth first calls c.reserve with the new size, before setSize allocates; shrinking
        // skips it.
        if (c.intArg(0) > stream.size()) c.reserve(static_cast<std::size_t>(c.intArg(0)));
        stream.setSize(c.intArg(0));
      });

  ClassInfo& memory = L.addClass("TMemoryStream", "TStream");
  L.addMethod(memory, "constructor Create;", [](HostCall& c) {
    c.returnObject(std::make_shared<MemoryStreamObject>(c.classInfo()));
  });
  L.addMethod(memory, "procedure Clear;",
              [](HostCall& c) { c.selfAs<MemoryStreamObject>().clear(); });
  // The file is read before the stream is cleared, so a failed load leaves the stream unchanged.
  // It ends rewound to 0.
  L.addMethod(memory, "procedure LoadFromFile(const FileName: string);", [](HostCall& c) {
    auto& m = c.selfAs<MemoryStreamObject>();
    std::string data = readFile(c, c.strArg(0));
    m.clear();
    m.write(data);
    m.setPosition(0);
  });
  L.addMethod(memory, "procedure SaveToFile(const FileName: string);", [](HostCall& c) {
    auto& m = c.selfAs<MemoryStreamObject>();
    // The current position is restored after readAll moves it to the end.
    std::int64_t at = m.position();
    writeFile(c, c.strArg(0), m.readAll());
    m.setPosition(at);
  });
  L.addMethod(memory, "procedure LoadFromStream(Stream: TStream);", [](HostCall& c) {
    auto& m = c.selfAs<MemoryStreamObject>();
    // readAll rewinds the source and leaves it at its end.
    std::string data = streamArg(c, 0).readAll();
    m.clear();
    m.write(data);
    m.setPosition(0);
  });
  L.addMethod(memory, "procedure SaveToStream(Stream: TStream);", [](HostCall& c) {
    auto& m = c.selfAs<MemoryStreamObject>();
    // The source's position is restored, and the target receives the bytes at its own current
    // position.
    std::int64_t at = m.position();
    streamArg(c, 0).write(m.readAll());
    m.setPosition(at);
  });

  ClassInfo& file = L.addClass("TFileStream", "TStream");
  // Mode arrives as a raw integer, and open failures raise from the constructor, so no half-built
  // stream is returned.
  L.addMethod(file, "constructor Create(const FileName: string; Mode: Word);", [](HostCall& c) {
    c.returnObject(
        std::make_shared<FileStreamObject>(c.classInfo(), c.files(), c.strArg(0), c.intArg(1)));
  });

  // ---- string lists ----
  ClassInfo& strings = L.addClass("TStrings", "TPersistent");
  // The returned index is where add placed the string; on a sorted list with dupIgnore it can be
  // an existing item's index.
  L.addMethod(strings, "function Add(const S: string): Integer;",
              [](HostCall& c) { c.returnInt(listOf(c).add(c.strArg(0))); });
  L.addMethod(strings, "procedure Append(const S: string);",
              [](HostCall& c) { listOf(c).add(c.strArg(0)); });
  // Index may equal Count, which appends. Sorted lists refuse Insert because it bypasses ordering.
  L.addMethod(strings, "procedure Insert(Index: Integer; const S: string);", [](HostCall& c) {
    auto& l = listOf(c);
    if (l.sorted) listError("Operation not allowed on sorted list");
    std::int64_t i = c.intArg(0);
    if (i < 0 || i > static_cast<std::int64_t>(l.items.size()))
      listError("List index out of bounds (" + std::to_string(i) + ")");
    l.items.insert(l.items.begin() + i, c.strArg(1));
  });
  L.addMethod(strings, "procedure Delete(Index: Integer);", [](HostCall& c) {
    auto& l = listOf(c);
    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(l.checkIndex(c.intArg(0))));
  });
  L.addMethod(strings, "procedure Clear;", [](HostCall& c) { listOf(c).items.clear(); });
  L.addMethod(strings, "function IndexOf(const S: string): Integer;",
              [](HostCall& c) { c.returnInt(listOf(c).indexOf(c.strArg(0))); });
  L.addMethod(strings, "function IndexOfName(const Name: string): Integer;",
              [](HostCall& c) { c.returnInt(listOf(c).indexOfName(c.strArg(0))); });
  L.addMethod(strings, "procedure Exchange(Index1, Index2: Integer);", [](HostCall& c) {
    auto& l = listOf(c);
    // Both indices are checked before the swap, so an out-of-range index raises with the list
    // unchanged.
    std::swap(l.items[l.checkIndex(c.intArg(0))], l.items[l.checkIndex(c.intArg(1))]);
  });
  L.addMethod(strings, "procedure Move(CurIndex, NewIndex: Integer);", [](HostCall& c) {
    auto& l = listOf(c);
    // Both indices are checked against the current Count, and the item is erased and reinserted so
    // it ends at NewIndex. Example: [a,b,c] Move(0,2) gives [b,c,a].
    std::size_t from = l.checkIndex(c.intArg(0));
    std::size_t to = l.checkIndex(c.intArg(1));
    std::string s = l.items[from];
    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(from));
    l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(to), s);
  });
  L.addMethod(strings, "procedure AddStrings(Strings: TStrings);", [](HostCall& c) {
    auto src = c.objectArg(0);
    auto* other = dynamic_cast<StringListObject*>(src.get());
    if (!other) detail::raise("EAccessViolation", "Access violation: object is nil");
    // The snapshot lets AddStrings(Self) add each original item once while the list grows. Items
    // go through add, so the target's Sorted and Duplicates apply.
    std::vector<std::string> copy = other->items;
    for (const auto& s : copy) listOf(c).add(s);
  });
  L.addMethod(strings, "procedure Assign(Source: TPersistent);", [](HostCall& c) {
    auto src = c.objectArg(0);
    auto* other = dynamic_cast<StringListObject*>(src.get());
    if (!other)
      detail::raise("EConvertError", "Cannot assign a " +
                                         std::string(src ? src->classInfo()->name : "nil") +
                                         " to a " + c.self()->classInfo()->name);
    // Copying before clearing keeps Assign(Self) from emptying its own source.
    std::vector<std::string> copy = other->items;
    listOf(c).items.clear();
    for (const auto& s : copy) listOf(c).add(s);
  });
  L.addMethod(strings, "procedure LoadFromFile(const FileName: string);",
              [](HostCall& c) { listOf(c).setText(readFile(c, c.strArg(0))); });
  L.addMethod(strings, "procedure SaveToFile(const FileName: string);",
              [](HostCall& c) { writeFile(c, c.strArg(0), listOf(c).text()); });
  L.addMethod(strings, "procedure LoadFromStream(Stream: TStream);", [](HostCall& c) {
    StreamObject& s = streamArg(c, 0);
    // Reads from the current position to the end without rewinding, leaving the stream at its end.
    listOf(c).setText(s.read(s.size() - s.position()));
  });
  L.addMethod(strings, "procedure SaveToStream(Stream: TStream);",
              [](HostCall& c) { streamArg(c, 0).write(listOf(c).text()); });
  // BeginUpdate and EndUpdate do nothing.
  L.addMethod(strings, "procedure BeginUpdate;", [](HostCall&) {});
  L.addMethod(strings, "procedure EndUpdate;", [](HostCall&) {});
  L.addProperty(
      strings, "property Count: Integer;",
      [](HostCall& c) { c.returnInt(static_cast<std::int64_t>(listOf(c).items.size())); }, nullptr);
  // The setter refuses on sorted lists, since a new value could break the order find relies on.
  L.addProperty(
      strings, "property Strings[Index: Integer]: string; default;",
      [](HostCall& c) {
        auto& l = listOf(c);
        c.returnString(l.items[l.checkIndex(c.intArg(0))]);
      },
      [](HostCall& c) {
        auto& l = listOf(c);
        if (l.sorted) listError("Operation not allowed on sorted list");
        l.items[l.checkIndex(c.intArg(0))] = c.strArg(1);
      });
  L.addProperty(
      strings, "property Text: string;", [](HostCall& c) { c.returnString(listOf(c).text()); },
      [](HostCall& c) { listOf(c).setText(c.strArg(0)); });
  L.addProperty(
      strings, "property CommaText: string;",
      [](HostCall& c) { c.returnString(listOf(c).delimited(',')); },
      [](HostCall& c) { listOf(c).setDelimited(c.strArg(0), ','); });
  L.addProperty(
      strings, "property DelimitedText: string;",
      [](HostCall& c) { c.returnString(listOf(c).delimited(listOf(c).delimiter)); },
      [](HostCall& c) { listOf(c).setDelimited(c.strArg(0), listOf(c).delimiter); });
  // The Char properties travel as integers; the setter keeps the low byte.
  L.addProperty(
      strings, "property Delimiter: Char;",
      [](HostCall& c) { c.returnInt(static_cast<unsigned char>(listOf(c).delimiter)); },
      [](HostCall& c) { listOf(c).delimiter = static_cast<char>(c.intArg(0)); });
  L.addProperty(
      strings, "property QuoteChar: Char;",
      [](HostCall& c) { c.returnInt(static_cast<unsigned char>(listOf(c).quoteChar)); },
      [](HostCall& c) { listOf(c).quoteChar = static_cast<char>(c.intArg(0)); });
  L.addProperty(
      strings, "property NameValueSeparator: Char;",
      [](HostCall& c) { c.returnInt(static_cast<unsigned char>(listOf(c).nameValueSeparator)); },
      [](HostCall& c) { listOf(c).nameValueSeparator = static_cast<char>(c.intArg(0)); });
  L.addProperty(
      strings, "property Names[Index: Integer]: string;",
      [](HostCall& c) {
        auto& l = listOf(c);
        c.returnString(l.name(l.checkIndex(c.intArg(0))));
      },
      nullptr);
  L.addProperty(
      strings, "property ValueFromIndex[Index: Integer]: string;",
      [](HostCall& c) {
        auto& l = listOf(c);
        c.returnString(l.valueAt(l.checkIndex(c.intArg(0))));
      },
      [](HostCall& c) {
        auto& l = listOf(c);
        std::size_t k = l.checkIndex(c.intArg(0));
        // Keeps the name and replaces the value. A line without a separator has an empty name, so
        // setting "v" on "abc" gives "=v".
        l.items[k] = l.name(k) + l.nameValueSeparator + c.strArg(1);
      });
  L.addProperty(
      strings, "property Values[const Name: string]: string;",
      [](HostCall& c) {
        auto& l = listOf(c);
        std::int64_t i = l.indexOfName(c.strArg(0));
        c.returnString(i < 0 ? std::string() : l.valueAt(static_cast<std::size_t>(i)));
      },
      [](HostCall& c) {
        auto& l = listOf(c);
        std::int64_t i = l.indexOfName(c.strArg(0));
        std::string line = c.strArg(0) + l.nameValueSeparator + c.strArg(1);
        // An empty value deletes the first matching line. An existing name is rewritten in place,
        // and a new one is added through add.
        if (c.strArg(1).empty()) {
          if (i >= 0) l.items.erase(l.items.begin() + i);
        } else if (i >= 0) {
          l.items[static_cast<std::size_t>(i)] = line;
        } else {
          l.add(line);
        }
      });

  // Only TStringList has a constructor here; listOf on another object would not find a
  // StringListObject.
  ClassInfo& list = L.addClass("TStringList", "TStrings");
  L.addMethod(list, "constructor Create;", [](HostCall& c) {
    c.returnObject(std::make_shared<StringListObject>(c.classInfo()));
  });
  L.addMethod(list, "procedure Sort;", [](HostCall& c) { listOf(c).sort(); });
  // Runs the binary search whatever Sorted is. Index receives the match or the insertion point.
  L.addMethod(list, "function Find(const S: string; var Index: Integer): Boolean;",
              [](HostCall& c) {
                std::int64_t at;
                bool found = listOf(c).find(c.strArg(0), at);
                c.varArg(1).i = at;
                c.returnBool(found);
              });
  L.addProperty(
      list, "property Sorted: Boolean;", [](HostCall& c) { c.returnBool(listOf(c).sorted); },
      [](HostCall& c) {
        auto& l = listOf(c);
        // Turning Sorted on sorts first; turning it off keeps the current order.
        if (c.boolArg(0) && !l.sorted) l.sort();
        l.sorted = c.boolArg(0);
      });
  L.addProperty(
      list, "property Duplicates: TDuplicates;",
      [](HostCall& c) { c.returnInt(listOf(c).duplicates); },
      [](HostCall& c) { listOf(c).duplicates = c.intArg(0); });
  L.addProperty(
      list, "property CaseSensitive: Boolean;",
      [](HostCall& c) { c.returnBool(listOf(c).caseSensitive); },
      [](HostCall& c) {
        auto& l = listOf(c);
        l.caseSensitive = c.boolArg(0);
        // Re-sorts under the new comparison so find and add stay consistent on a sorted list.
        if (l.sorted) l.sort();
      });
  return lib;
}

}  // namespace

// A function-local static builds the library once on first call; later calls share it.
std::shared_ptr<const Library> baseClasses() {
  static const std::shared_ptr<const Library> lib = buildBase();
  return lib;
}

// buildLists calls baseClasses itself, so the base library is always built first.
std::shared_ptr<const Library> listsAndStreams() {
  static const std::shared_ptr<const Library> lib = buildLists();
  return lib;
}

}  // namespace pascal::stdlib
