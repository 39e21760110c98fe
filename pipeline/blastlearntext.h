// What BLAST rates and learns of a message, read as the message check reads it: the
// transport headers, and the bodies decoded by the message object (the plain body through
// the HTML converter, followed by the HTML body unless only the text part is learned). The
// check, its learning after the verdict and the training tool all build the text here, so
// what is learned from a file is what the check sees of the same message.
//
// Threads: any thread with its own item; no state.
#pragma once

#include <memory>
#include <string>

namespace mailhost {
class OutlookItem;
}

namespace vel {

struct TMessageBodies {
  std::string Plain;  // the plain-text body as text (HTML markup in it converted)
  std::string Html;   // the HTML body, else the HTML of the compressed RTF
};

// The decoded bodies of the item, the first kJudgedBodyBytes of each. Throws (mailhost::HostError) when it cannot be read.
TMessageBodies ReadMessageBodies(const std::shared_ptr<mailhost::OutlookItem>& Item);

// The body text BLAST rates and learns.
std::string BlastBodyText(const std::string& Plain, const std::string& Html,
                          bool LearnOnlyTextPart);

// The text of a learning job for the item, as the check hands it to the BLAST thread.
std::string BlastLearnText(const std::shared_ptr<mailhost::OutlookItem>& Item,
                           bool LearnOnlyTextPart);

}  // namespace vel
