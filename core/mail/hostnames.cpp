/*
 * Finds host names in text by matching what follows each dot against a trie of top-level domains.
 * TTldList builds the trie from one domain per line, and matchAt walks it from the root, keeping
 * the longest domain that ends at a delimiter or at the end of its window. ExtractHostNames turns
 * link markers back into schemes, asks matchAt about the text after each dot, and walks back from
 * that dot to take the one label in front of it. The names are lower-cased, sorted and made
 * distinct. LoadTLDList builds the shared list once per process.
 */
#include "core/mail/hostnames.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/base/ansitext.h"
#include "core/base/atomicfile.h"
#include "core/base/folders.h"

namespace vel {

namespace {

// Markers that the message-security replacements put in place of link schemes.
constexpr std::pair<std::string_view, std::string_view> kLinkMarkers[] = {
    {"####***", "http://"},
    {"#####***", "https://"},
    {"####", "http"},
};

// A line longer than this is skipped, so the matchAt window never exceeds 63 bytes.
constexpr size_t kMaxTldLength = 63;  // longer lines are no domain
constexpr uint64_t kMaxTldFileSize = 16u << 20;

}  // namespace

bool IsHostDelimiter(unsigned char c) {
  // Every byte up to 27 and every byte from 127 up, which covers all 8-bit bytes, ends a name, as
  // do the listed marks; letters, digits, '-', '.' and other punctuation do not.
  if (c <= 27 || c >= 127) return true;
  switch (c) {
    case ' ':
    case '"':
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case '/':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
      return true;
    default:
      return false;
  }
}

TTldList::TTldList(std::string_view text) {
  for (const std::string& line : SplitLines(text)) {
    const std::string domain = AnsiLowerCase(Trim(line));
    if (!domain.empty() && domain.size() <= kMaxTldLength) add(domain);
  }
}

int TTldList::child(int node, unsigned char c) const {
  // The key puts the node index above the low 8 bits and the byte in them, so each (node, byte)
  // pair has its own key.
  const auto it = m_edges.find((static_cast<uint64_t>(node) << 8) | c);
  return it == m_edges.end() ? -1 : it->second;
}

void TTldList::add(std::string_view domain) {
  int node = 0;
  for (const char ch : domain) {
    const unsigned char c = static_cast<unsigned char>(ch);
    int next = child(node, c);
    if (next < 0) {
      // A new node's index is the current size of m_terminal, so every node index also indexes
      // m_terminal.
      next = static_cast<int>(m_terminal.size());
      m_terminal.push_back(false);
      m_edges.emplace((static_cast<uint64_t>(node) << 8) | c, next);
    }
    node = next;
  }
  // A domain that is listed twice is counted once, and only a newly added domain can raise
  // m_maxLength.
  if (!m_terminal[node]) {
    m_terminal[node] = true;
    ++m_count;
    m_maxLength = std::max(m_maxLength, domain.size());
  }
}

size_t TTldList::matchAt(std::string_view text) const {
  size_t best = 0;
  int node = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The trie holds lower case, so each text byte is lowered before it is followed; the walk
    // stops at the first byte that has no edge.
    node = child(node, static_cast<unsigned char>(AnsiLowerChar(text[i])));
    if (node < 0) break;
    if (m_terminal[node]) {
      const bool ends = i + 1 == text.size() ||
                        IsHostDelimiter(static_cast<unsigned char>(AnsiLowerChar(text[i + 1])));
      if (ends) best = i + 1;  // a longer match sorts before a shorter one: it wins
    }
  }
  return best;
}

const TTldList& LoadTLDList() {
  static std::once_flag once;
  static std::unique_ptr<TTldList> list;
  // If the lambda throws, for example when the copy cannot be written, call_once leaves the flag
  // unset and a later call tries again.
  std::call_once(once, [] {
    const std::string fileName = GetDataFolder() + kTldTxt;
    std::optional<std::string> text = ReadWholeFile(fileName, kMaxTldFileSize);
    if (!text) {
      // The shipped list, kept beside the library, is copied for the user to extend.
      text = ReadWholeFile(GetProgramFolder() + kTldTxt, kMaxTldFileSize);
      if (text) WriteFileAtomic(fileName, *text);
    }
    // If neither file can be read, the list is empty and ExtractHostNames finds nothing.
    list = std::make_unique<TTldList>(text ? *text : std::string());
  });
  return *list;
}

std::vector<std::string> ExtractHostNames(std::string_view text) {
  return ExtractHostNames(text, LoadTLDList());
}

std::vector<std::string> ExtractHostNames(std::string_view text, const TTldList& tlds) {
  std::string body(text);
  // Marker text is turned back into the scheme it stands for, in table order, before any dot is
  // examined.
  for (const auto& [marker, scheme] : kLinkMarkers) {
    if (body.find(marker) != std::string::npos) body = StringReplace(body, marker, scheme);
  }
  std::vector<std::string> names;
  // An empty list has maxLength 0, so it returns at once instead of scanning.
  if (tlds.empty()) return names;
  const size_t window = tlds.maxLength();
  size_t passStart = 0;  // the text before it was removed by earlier passes
  for (size_t dot = body.find('.'); dot != std::string::npos;
       passStart = dot + 1, dot = body.find('.', dot + 1)) {
    // The window is cut to maxLength bytes, so a domain that fills the window counts as ended:
    // with "info" as the longest domain, "example.infox" still matches "info".
    const size_t length = tlds.matchAt(std::string_view(body).substr(dot + 1, window));
    if (length == 0) continue;
    // The walk back stops at passStart, the byte after the previous dot. In "a.b.example.com" the
    // dot before "com" yields only "example.com", and no byte is walked over twice, so the cost
    // stays linear in the text length.
    size_t first = dot;
    while (first > passStart &&
           !IsHostDelimiter(static_cast<unsigned char>(AnsiLowerChar(body[first - 1])))) {
      --first;
    }
    if (first == dot) continue;  // no label before the domain
    names.push_back(AnsiLowerCase(std::string_view(body).substr(first, dot + 1 + length - first)));
  }
  // The names are already lower-cased, so after sorting any duplicates sit next to each other and
  // unique can drop them.
  AnsiSortText(names);
  names.erase(
      std::unique(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return AnsiSameText(a, b); }),
      names.end());
  return names;
}

}  // namespace vel
