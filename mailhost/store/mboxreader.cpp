#include "mailhost/store/mboxreader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "core/base/ansitext.h"
#include "core/base/fileservice.h"
#include "mailhost/store/mimeimport.h"

namespace mailhost {
namespace {

// A line is read in pieces of at most this many bytes; a separator line is never longer.
constexpr std::size_t kPiece = 64 * 1024;
// What a message keeps at most: one byte past the importer's limit, so that it notes the cut.
constexpr std::size_t kKept = kMimeMaxMessageSize + 1;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// One of the three-letter names, in any case.
bool isOneOf(std::string_view word, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [word](std::string_view name) { return vel::SameText(word, name); });
}

bool isWeekday(std::string_view w) {
  return isOneOf(w, {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
}

bool isMonth(std::string_view w) {
  return isOneOf(
      w, {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
}

bool isDay(std::string_view w) {
  return w.size() <= 2 && allDigits(w) && number(w) >= 1 && number(w) <= 31;
}

// hh:mm or hh:mm:ss (one digit for the hour too).
bool isTime(std::string_view w) {
  const std::size_t colon = w.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view h = w.substr(0, colon), rest = w.substr(colon + 1);
  const std::string_view m = rest.substr(0, rest.find(':'));
  const bool hasSeconds = rest.size() > m.size();
  const std::string_view s = hasSeconds ? rest.substr(m.size() + 1) : std::string_view("00");
  return h.size() <= 2 && allDigits(h) && number(h) <= 23 && m.size() == 2 && allDigits(m) &&
         number(m) <= 59 && s.size() == 2 && allDigits(s) && number(s) <= 60;
}

bool isYear(std::string_view w) {
  return (w.size() == 4 || w.size() == 2) && allDigits(w);
}

// +hhmm or -hhmm, a zone's letters ("UTC", "CEST") or a comment ("(PST)").
bool isZone(std::string_view w) {
  if (w.size() == 5 && (w[0] == '+' || w[0] == '-')) return allDigits(w.substr(1));
  if (w.size() >= 2 && w.front() == '(' && w.back() == ')') return true;
  return w.size() <= 5 && std::all_of(w.begin(), w.end(), [](char c) {
           return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
         });
}

// weekday month day time [zone] year [zone [zone]], nothing after.
bool isDate(std::span<const std::string_view> w) {
  if (w.size() < 5 || !isWeekday(w[0]) || !isMonth(w[1]) || !isDay(w[2]) || !isTime(w[3]))
    return false;
  std::size_t i = 4;
  if (!isYear(w[i]) && isZone(w[i])) ++i;
  if (i >= w.size() || !isYear(w[i])) return false;
  ++i;
  const std::size_t zones = w.size() - i;
  return zones <= 2 && std::all_of(w.begin() + static_cast<std::ptrdiff_t>(i), w.end(), isZone);
}

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

bool isMboxSeparator(std::string_view line) {
  if (!line.starts_with("From ")) return false;
  const std::vector<std::string_view> w = words(line.substr(5));
  // The date is the last words; the sender all before them (a quoted name may hold blanks).
  for (std::size_t date = 1; date < w.size(); ++date)
    if (isWeekday(w[date]) && isDate(std::span(w).subspan(date))) return true;
  return false;
}

bool looksLikeMbox(std::string_view start) {
  return start.substr(0, 5) == "From ";
}

class MboxReader::Impl {
 public:
  explicit Impl(const std::filesystem::path& file)
      : m_file(file.string()), m_fd(vel::files().open(m_file, O_RDONLY)), m_buf(2 * kPiece) {
    if (m_fd < 0) throw MimeImportError("cannot open " + m_file + ": " + std::strerror(errno));
  }
  ~Impl() { vel::files().close(m_fd); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  std::optional<std::string> next() {
    if (m_done) return std::nullopt;
    m_messageLine = m_line;
    const std::string_view first = peek();
    if (first.empty()) {
      m_done = true;
      return std::nullopt;
    }
    if (atSeparator(first)) take(peek(), true);
    std::string text;
    std::optional<std::size_t> emptyAt;  // where the last line starts when it is empty
    for (;;) {
      if (peek().empty()) {
        m_done = true;
        break;
      }
      if (atSeparator(peek())) break;  // the next message's; read by the next call
      const std::string_view piece = peek();
      const bool empty = m_atLineStart && withoutLineEnd(piece).empty();
      emptyAt = empty && text.size() < kKept ? std::optional(text.size()) : std::nullopt;
      text.append(piece.substr(0, kKept - std::min(kKept, text.size())));
      take(piece);
    }
    // The empty line before the next separator (or the end) belongs to the mbox, not the mail.
    if (emptyAt) text.resize(*emptyAt);
    return text;
  }

  std::size_t line() const { return m_messageLine; }

 private:
  // Whether the line at the current position, piece, starts a message. It may read ahead:
  // piece is then no longer valid.
  bool atSeparator(std::string_view piece) {
    if (!m_atLineStart || m_afterSeparator) return false;  // a mail's own envelope line
    const bool wholeLine = piece.ends_with('\n') || (m_eof && piece.size() == m_end - m_pos);
    if (!wholeLine || !isMboxSeparator(withoutLineEnd(piece))) return false;
    if (m_afterEmpty) return true;
    // Writers leave out the empty line after a mail that lacks its last line end: then the
    // header that follows tells.
    const std::size_t size = piece.size();
    ensure(size + kPiece);
    const std::size_t after = m_pos + size;
    return hasHeaderBlock({m_buf.data() + after, std::min(m_end - after, kPiece)});
  }

  // The file from the current position through the next line end, at most kPiece bytes;
  // empty at the end of the file.
  std::string_view peek() {
    for (;;) {
      const char* at = m_buf.data() + m_pos;
      const std::size_t have = m_end - m_pos;
      const std::size_t look = std::min(have, kPiece);
      if (const void* nl = std::memchr(at, '\n', look))
        return {at, static_cast<std::size_t>(static_cast<const char*>(nl) - at) + 1};
      if (have >= kPiece || m_eof) return {at, look};
      fill();
    }
  }

  // At least n bytes from the current position in the buffer, unless the file ends before.
  void ensure(std::size_t n) {
    while (m_end - m_pos < n && !m_eof) fill();
  }

  void take(std::string_view piece, bool separator = false) {
    const bool lineStart = m_atLineStart;
    m_afterSeparator = separator;
    m_atLineStart = piece.ends_with('\n');
    m_afterEmpty = lineStart && m_atLineStart && withoutLineEnd(piece).empty();
    if (m_atLineStart) ++m_line;
    m_pos += piece.size();
  }

  void fill() {
    std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
    for (;;) {
      const ssize_t n = vel::files().read(m_fd, m_buf.data() + m_end, m_buf.size() - m_end);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        m_messageLine = m_line;
        throw MimeImportError("cannot read " + m_file + ": " + std::strerror(errno));
      }
      if (n == 0) m_eof = true;
      m_end += static_cast<std::size_t>(n);
      return;
    }
  }

  const std::string m_file;
  const int m_fd;
  std::vector<char> m_buf;  // m_buf[m_pos, m_end) is read and not taken yet
  std::size_t m_pos = 0, m_end = 0;
  bool m_eof = false;
  bool m_done = false;
  bool m_atLineStart = true;
  bool m_afterEmpty = true;  // the start of the file counts as after an empty line
  bool m_afterSeparator = false;
  std::size_t m_line = 1;  // of the current position
  std::size_t m_messageLine = 0;
};

MboxReader::MboxReader(const std::filesystem::path& file) : m(std::make_unique<Impl>(file)) {}

MboxReader::~MboxReader() = default;

std::optional<std::string> MboxReader::next() {
  return m->next();
}

std::size_t MboxReader::line() const {
  return m->line();
}

}  // namespace mailhost
