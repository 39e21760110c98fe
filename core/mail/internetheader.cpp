/*
 * Splits a raw message header into unfolded lines and answers lookups over them. Only the
 * constructor writes m_lines, and every query scans those lines. GetHeaderValue is the common
 * lookup that the items, address lists and relay code build on. Derived answers are stored on
 * first use in optional members: items, To/Cc lists, field names and Received line indexes. They
 * stay valid because the lines never change afterwards. GetReceivedIP tries six text patterns in a
 * fixed order, and the first that yields a dotted quad wins.
 */
#include "core/mail/internetheader.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/ansitext.h"
#include "core/mail/encodedwords.h"

namespace vel {

namespace {

// GetHeaderValue passes this as the substr length, so any longer value is cut to 2000 characters.
constexpr size_t kMaxValueLength = 2000;  // values are cut here
constexpr int kItemCount = 13;            // items 0..12; all others are empty
constexpr std::string_view kReceivedPrefix = "received: ";

// Compares character by character after AnsiLowerChar, so "RECEIVED: x" matches the prefix
// "received: ".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AnsiLowerChar(text[i]) != AnsiLowerChar(prefix[i])) return false;
  }
  return true;
}

// Drops everything up to and including the first x (nothing when x is absent).
void dropThrough(std::string& s, std::string_view x) {
  const size_t p = s.find(x);
  if (p != std::string::npos) s.erase(0, p + x.size());
}

// Drops everything from the first x on (nothing when x is absent).
void cutAt(std::string& s, std::string_view x) {
  const size_t p = s.find(x);
  if (p != std::string::npos) s.erase(p);
}

void eraseFirst(std::string& s, char c) {
  const size_t p = s.find(c);
  if (p != std::string::npos) s.erase(p, 1);
}

// With angle brackets, the address is the text between the first "<" and the following ">".
// Without them, it is everything before a "(" comment. Otherwise the whole value is used, trimmed.
std::string addressOf(std::string v) {
  if (v.find('<') != std::string::npos) {
    dropThrough(v, "<");
    cutAt(v, ">");
  } else if (v.find('(') != std::string::npos) {
    cutAt(v, "(");
  }
  return Trim(v);
}

std::string displayNameOf(std::string v) {
  if (v.find('<') == std::string::npos) {
    if (v.find('(') != std::string::npos) {
      dropThrough(v, "(");
      cutAt(v, ")");
    }
  } else {
    cutAt(v, "<");
  }
  if (v.find('"') != std::string::npos) {
    dropThrough(v, "\"");
    cutAt(v, "\"");
  }
  return Trim(v);
}

// Returns the candidate only when it is a dotted quad, so a failed rule gives empty text and the
// next rule is tried.
std::string checked(std::string s) {
  return IsDottedQuad(s) ? s : std::string();
}

bool isPrivate(std::string_view ip) {
  if (ip.starts_with("127.0.") || ip.starts_with("192.168.") || ip.starts_with("10.")) return true;
  for (int n = 16; n <= 31; ++n) {
    if (ip.starts_with("172." + std::to_string(n) + ".")) return true;
  }
  return false;
}

}  // namespace

// The position is 1-based. A From below 1 is treated as 1, and a From past size + 1 gives 0.
// Example: PosFrom("b", "abcb", 3) searches from index 2, finds index 3 and returns 4.
int PosFrom(std::string_view sub, std::string_view text, int from) {
  if (from < 1) from = 1;
  if (static_cast<size_t>(from) > text.size() + 1) return 0;
  const size_t p = text.find(sub, static_cast<size_t>(from - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

// No octet range is checked, so "999.2.3.4444" and even "..." pass. Any blank or other character
// fails at once.
bool IsDottedQuad(std::string_view text) {
  int dots = 0;
  for (const char c : text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

// A CR ends a physical line, LF is dropped and a tab becomes a blank. A piece that begins with a
// blank is appended to the previous line, which unfolds continuations. LF-only text therefore
// stays one line. A leading continuation with nothing before it becomes a line of its own.
TInternetHeaderObject::TInternetHeaderObject(std::string_view headerText) {
  std::string piece;
  auto flush = [this, &piece] {
    if (piece.empty()) return;
    if (piece.front() == ' ' && !m_lines.empty())
      m_lines.back() += piece;
    else
      m_lines.push_back(std::move(piece));
    piece.clear();
  };
  for (const char c : headerText) {
    if (c == '\r')
      flush();
    else if (c == '\t')
      piece += ' ';
    else if (c != '\n')
      piece += c;
  }
  flush();
}

// A line matches only when Name is followed directly by ':' and a blank, with case ignored. The
// returned value starts at that blank. Example: "Subject: a" with Name "subject" (7 characters)
// gives substr(8) = " a". Any N below 1 gives empty text.
std::string TInternetHeaderObject::GetHeaderValue(std::string_view name, int n) const {
  if (n < 1) return {};
  int found = 0;
  for (const std::string& line : m_lines) {
    if (line.size() < name.size() + 2 || !startsWithNoCase(line, name) ||
        line[name.size()] != ':' || line[name.size() + 1] != ' ') {
      continue;
    }
    if (++found == n) return line.substr(name.size() + 1, kMaxValueLength);
  }
  return {};
}

std::string TInternetHeaderObject::GetHeader(std::string_view name) const {
  if (m_lines.empty()) return {};
  return Trim(GetHeaderValue(name, 1));
}

// The cache grows to N + 1 slots on demand. An empty optional means the item has not been computed
// yet, so an empty result is also computed only once.
std::string TInternetHeaderObject::GetItem(int n) {
  if (n < 0 || n >= kItemCount) return {};
  if (m_items.size() <= static_cast<size_t>(n)) m_items.resize(n + 1);
  if (!m_items[n]) m_items[n] = computeItem(n);
  return *m_items[n];
}

// Items 1 and 9 are raw values and keep their leading blank. Item 12 repeats item 4. Item 8 is the
// whole unfolded header, with CRLF after each line.
std::string TInternetHeaderObject::computeItem(int n) const {
  switch (n) {
    case 0:
      return addressOf(GetHeaderValue("from", 1));
    case 1:
      return GetHeaderValue("from", 1);
    case 2:
      return DecodeEncodedWords(GetHeaderValue("subject", 1));
    case 3:
      return DecodeEncodedWords(displayNameOf(GetHeaderValue("from", 1)));
    case 4:
    case 12:
      return addressOf(GetHeaderValue("to", 1));
    case 5:
      return DecodeEncodedWords(displayNameOf(GetHeaderValue("to", 1)));
    case 6:
      return GetReceivedIP(GetHeaderValue("received", 1));
    case 7: {
      std::string v = GetHeaderValue("message-id", 1);
      eraseFirst(v, '<');
      eraseFirst(v, '>');
      return Trim(v);
    }
    case 8: {
      std::string all;
      size_t total = 0;
      for (const std::string& line : m_lines) total += line.size() + 2;
      all.reserve(total);
      for (const std::string& line : m_lines) {
        all += line;
        all += "\r\n";
      }
      return all;
    }
    case 9:
      return GetHeaderValue("sender", 1);
    case 10:
      return addressOf(GetHeaderValue("sender", 1));
    case 11:
      return displayNameOf(GetHeaderValue("sender", 1));
    default:
      return {};
  }
}

// Scans only the first field named Name, after decoding encoded words. State 1 collects address
// text. A '"' or '(' switches to state 2, which collects the name; a '"' clears the name first. A
// '<' moves the text gathered so far into the name and switches to state 3, the angle address. An
// entry is emitted at ')' or '>', as "name" plus address, or as the address alone when the name is
// empty. Commas do not split entries. Text left over at the end becomes a bare address.
std::vector<std::string> TInternetHeaderObject::GetAddressList(std::string_view name) const {
  std::vector<std::string> list;
  const std::string text = DecodeEncodedWords(GetHeaderValue(name, 1));
  std::string nameBuf;
  std::string addrBuf;
  auto emit = [&] {
    const std::string n = Trim(nameBuf);
    const std::string a = Trim(addrBuf);
    if (!n.empty() && !a.empty())
      list.push_back("\"" + n + "\" " + a);
    else if (!a.empty())
      list.push_back(a);
    nameBuf.clear();
    addrBuf.clear();
  };
  int state = 1;
  for (const char c : text) {
    switch (state) {
      case 1:
        if (c == '"') {
          nameBuf.clear();
          state = 2;
        } else if (c == '(') {
          state = 2;
        } else if (c == '<') {
          nameBuf = std::move(addrBuf);
          addrBuf.clear();
          state = 3;
        } else {
          addrBuf += c;
        }
        break;
      case 2:
        if (c == '"') {
          state = 1;
        } else if (c == ')') {
          state = 1;
          emit();
        } else {
          nameBuf += c;
        }
        break;
      default:
        if (c == '>') {
          state = 1;
          emit();
        } else {
          addrBuf += c;
        }
        break;
    }
  }
  const std::string a = Trim(addrBuf);
  if (!a.empty()) list.push_back(a);
  return list;
}

const std::vector<std::string>& TInternetHeaderObject::toList() {
  if (!m_toList) m_toList = GetAddressList("to");
  return *m_toList;
}

const std::vector<std::string>& TInternetHeaderObject::ccList() {
  if (!m_ccList) m_ccList = GetAddressList("cc");
  return *m_ccList;
}

// Takes the text before each line's first colon, lowercased, then sorts it and removes duplicates.
// "To" and "to" count once. Lines without a colon add no name.
const std::vector<std::string>& TInternetHeaderObject::nameList() {
  if (!m_nameList) {
    std::vector<std::string> names;
    for (const std::string& line : m_lines) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) names.push_back(AnsiLowerCase(line.substr(0, colon)));
    }
    AnsiSortText(names);
    names.erase(
        std::unique(names.begin(), names.end(),
                    [](const std::string& a, const std::string& b) { return AnsiSameText(a, b); }),
        names.end());
    m_nameList = std::move(names);
  }
  return *m_nameList;
}

// Holds indexes into m_lines, not copies, so GetIndexedItem returns the full line and
// GetReceivedIPs cuts the value out of it.
const std::vector<size_t>& TInternetHeaderObject::receivedLines() const {
  if (!m_receivedLines) {
    std::vector<size_t> idx;
    for (size_t i = 0; i < m_lines.size(); ++i) {
      if (startsWithNoCase(m_lines[i], kReceivedPrefix)) idx.push_back(i);
    }
    m_receivedLines = std::move(idx);
  }
  return *m_receivedLines;
}

int TInternetHeaderObject::GetCounter(int k) {
  switch (k) {
    case 0:
      return static_cast<int>(toList().size());
    case 1:
      return static_cast<int>(ccList().size());
    case 2:
      return static_cast<int>(receivedLines().size());
    case 3:
      return static_cast<int>(m_lines.size());
    case 4:
      return static_cast<int>(nameList().size());
    default:
      return 0;
  }
}

std::string TInternetHeaderObject::GetIndexedItem(int i, int k) {
  // An empty header or a negative index always gives empty text. Each kind returns empty once the
  // index passes the end of its list.
  if (m_lines.empty() || i < 0) return {};
  const auto at = [i](const auto& list) -> std::string {
    return static_cast<size_t>(i) < list.size() ? std::string(list[i]) : std::string();
  };
  switch (k) {
    case 0:
      return at(toList());
    case 1:
      return at(ccList());
    case 2: {
      const auto& idx = receivedLines();
      return static_cast<size_t>(i) < idx.size() ? m_lines[idx[i]] : std::string();
    }
    case 3:
      return at(m_lines);
    case 4:
      return at(nameList());
    default:
      return {};
  }
}

std::string TInternetHeaderObject::GetReceivedIP(std::string_view value) {
  if (value.empty()) return {};
  const std::string v(value);
  // 1: "from x (name [ip])"
  {
    std::string s = v;
    const size_t p = s.find("from ");
    if (p != std::string::npos) s.erase(0, std::min(s.size(), p + 6));
    dropThrough(s, " ");
    cutAt(s, ")");
    dropThrough(s, "(");
    cutAt(s, "]");
    dropThrough(s, "[");
    if (std::string r = checked(s); !r.empty()) return r;
  }
  // 2: "from [ip] by ..." or "from (ip) by ..."
  {
    std::string s = v;
    cutAt(s, " by ");
    if (const size_t p = s.find("from "); p != std::string::npos) s.erase(p, 5);
    if (s.find('[') != std::string::npos) {
      dropThrough(s, "[");
      cutAt(s, "]");
    } else {
      dropThrough(s, "(");
      cutAt(s, ")");
    }
    if (std::string r = checked(Trim(s)); !r.empty()) return r;
  }
  // 3 and 4: the second parenthesis, optionally after an "@"
  std::string third = v;
  dropThrough(third, "(");
  dropThrough(third, "(");
  cutAt(third, ")");
  third = Trim(third);
  if (std::string r = checked(third); !r.empty()) return r;
  dropThrough(third, "@");
  if (std::string r = checked(third); !r.empty()) return r;
  // 5: the third word before any parenthesis
  {
    std::string s = v;
    cutAt(s, "(");
    dropThrough(s, " ");
    dropThrough(s, " ");
    if (std::string r = checked(Trim(s)); !r.empty()) return r;
  }
  // 6: anything in square brackets
  const size_t open = v.find('[');
  if (open != std::string::npos && v.find(']', open + 1) != std::string::npos) {
    std::string s = v;
    dropThrough(s, "[");
    cutAt(s, "]");
    return checked(Trim(s));
  }
  return {};
}

// "received: " has 10 characters, so substr(9) starts at the blank after the colon. This is the
// same form GetHeaderValue returns. The seen set keeps the first occurrence of each IP in line
// order. Private addresses are removed only after duplicates are dropped.
std::vector<std::string> TInternetHeaderObject::GetReceivedIPs(bool includePrivate) const {
  std::vector<std::string> ips;
  std::unordered_set<std::string> seen;
  for (const size_t i : receivedLines()) {
    const std::string_view line = m_lines[i];
    const std::string value(line.substr(kReceivedPrefix.size() - 1, kMaxValueLength));
    std::string ip = GetReceivedIP(value);
    if (!ip.empty() && seen.insert(ip).second) ips.push_back(std::move(ip));
  }
  if (!includePrivate) std::erase_if(ips, [](const std::string& ip) { return isPrivate(ip); });
  return ips;
}

}  // namespace vel
