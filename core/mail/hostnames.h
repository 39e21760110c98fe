// Host names mentioned in a message body (link targets and plain names such as
// example.com), recognised by a known top-level domain from tld.txt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vel {

// The top-level domains, lower-cased, ready for matching. Immutable once built; safe to
// share between threads.
class TTldList {
 public:
  TTldList() = default;
  // One domain per line (CR LF, LF or CR); case and outer blanks are ignored.
  explicit TTldList(std::string_view text);

  bool empty() const { return m_count == 0; }
  size_t size() const { return m_count; }
  size_t maxLength() const { return m_maxLength; }
  // Length of the longest domain that `text` begins with (compared in lower case) and that
  // is followed by a delimiter or by the end of `text` (callers pass at most maxLength()
  // characters; what lies beyond counts as a blank). 0 when none matches.
  size_t matchAt(std::string_view text) const;

 private:
  int child(int node, unsigned char c) const;
  void add(std::string_view domain);

  // A trie: node 0 is the root; an edge is keyed by its node and character.
  std::unordered_map<uint64_t, int> m_edges;
  std::vector<bool> m_terminal{false};
  size_t m_count = 0;
  size_t m_maxLength = 0;
};

// Characters that end a host name.
bool IsHostDelimiter(unsigned char c);

// The process-wide list: tld.txt of the data folder, written there from the program
// folder's tld.txt when missing. Loaded once, on first use, from any thread. Raises when
// tld.txt can't be written.
const TTldList& LoadTLDList();

// Sorted, distinct (ignoring case), lower-cased host names found in text.
std::vector<std::string> ExtractHostNames(std::string_view text);
std::vector<std::string> ExtractHostNames(std::string_view text, const TTldList& tlds);

}  // namespace vel
