// Parser of the transport header of a message (the raw internet header the store keeps).
// Unfolds the text into header lines and answers the questions the detectors ask:
// field values, decoded sender and subject parts, To/Cc lists, counters, relay IPs.
// One object is used by one thread at a time (the lazy caches are not guarded).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class TInternetHeaderObject {
 public:
  explicit TInternetHeaderObject(std::string_view headerText);

  // Value of the N-th (1-based) line that begins with Name + ": " (ignoring case): the rest
  // of the line from that blank on, at most 2000 characters. Empty when there is none.
  std::string GetHeaderValue(std::string_view name, int n) const;
  // GetHeaderValue(Name, 1) trimmed.
  std::string GetHeader(std::string_view name) const;
  // Items 0..12 (sender, subject, recipients, relay, message id, whole header ...), cached.
  std::string GetItem(int n);
  // 0 To entries, 1 Cc entries, 2 Received lines, 3 header lines, 4 distinct field names.
  int GetCounter(int k);
  // Entry I (0-based) of the kinds of GetCounter.
  std::string GetIndexedItem(int i, int k);
  // Relay IP of one Received value (as GetHeaderValue gives it); empty when none is found.
  static std::string GetReceivedIP(std::string_view value);
  // Distinct relay IPs of all Received fields, topmost first.
  std::vector<std::string> GetReceivedIPs(bool includePrivate) const;

  const std::vector<std::string>& lines() const { return m_lines; }

 private:
  std::vector<std::string> GetAddressList(std::string_view name) const;
  const std::vector<std::string>& toList();
  const std::vector<std::string>& ccList();
  const std::vector<std::string>& nameList();
  const std::vector<size_t>& receivedLines() const;
  std::string computeItem(int n) const;

  std::vector<std::string> m_lines;
  // Lazily built caches.
  std::vector<std::optional<std::string>> m_items;
  std::optional<std::vector<std::string>> m_toList;
  std::optional<std::vector<std::string>> m_ccList;
  std::optional<std::vector<std::string>> m_nameList;
  mutable std::optional<std::vector<size_t>> m_receivedLines;
};

// Position (1-based) of Sub in Text at or after position From; 0 when absent.
int PosFrom(std::string_view sub, std::string_view text, int from);
// True when Text holds only digits and dots, with exactly three dots.
bool IsDottedQuad(std::string_view text);

}  // namespace vel
