// Imports arbitrary bytes as a message, then takes the RTF of its bodies apart again.
#include "mailhost/store/mimeimport.h"
#include "mailhost/store/rtfsync.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const mailhost::ParsedMessage msg = mailhost::parseMimeMessage(input);
  if (msg.size != size || msg.messageClass.empty()) std::abort();
  if (msg.hasHtmlBody) (void)mailhost::htmlFromRtf(mailhost::rtfFromHtml(msg.htmlBody));
  (void)mailhost::rtfExtractBodies(input);
  return 0;
}
