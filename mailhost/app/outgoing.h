// Mail the user writes in the host. The host has no transport: a sent mail passes through
// the Outbox and lands in Sent Items at once, read, with its recipients, as a sent mail does
// (so a Sent Items watcher sees it arrive).
#pragma once

#include <string>

#include "mailhost/store/messagestore.h"

namespace mailhost {

class Host;

// 8-bit texts in the process's code page, as the user wrote them.
struct OutgoingMail {
  std::string from;  // "Name <address>" or an address
  std::string to;    // address lists as the user writes them
  std::string cc;
  std::string bcc;
  std::string subject;
  std::string body;  // plain text
};

// The text shown when a mail names nobody to send it to.
inline constexpr const char* kNoRecipientError =
    "There must be at least one name in the To, Cc or Bcc box.";

// Returns the item in Sent Items. HostError (MAPI_E_INVALID_PARAMETER, kNoRecipientError)
// when the mail has no recipient; nothing is stored then.
ItemRecord sendMail(Host& host, const OutgoingMail& mail);

}  // namespace mailhost
