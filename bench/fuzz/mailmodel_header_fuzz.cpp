// Header parser and encoded-word decoder on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/mail/encodedwords.h"
#include "core/mail/internetheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vel::TInternetHeaderObject h(text);
  // Probes item indices 0..13 and counters 0..4; at most 50 indexed items per counter keeps runs
  // short.
  for (int i = 0; i <= 13; ++i) h.GetItem(i);
  for (int k = 0; k <= 4; ++k) {
    const int n = h.GetCounter(k);
    for (int i = 0; i < n && i < 50; ++i) h.GetIndexedItem(i, k);
  }
  h.GetReceivedIPs(true);
  h.GetReceivedIPs(false);
  vel::DecodeEncodedWords(text);
  vel::JisToShiftJis(text);
  return 0;
}
