/*
 * Turns an outgoing mail's ANSI fields into a parsed note message, then records it as sent.
 * sendMail creates the message in the Outbox, saves it flagged unsent, saves it again as read with
 * a submit time, and moves it to Sent Items, all under the host lock.
 */
#include "mailhost/app/outgoing.h"

#include "core/base/ansitext.h"
#include "mailhost/api/hosterror.h"
#include "mailhost/api/outlook.h"
#include "mailhost/app/delivery.h"
#include "mailhost/app/host.h"
#include "mailhost/store/mimeimport.h"

namespace mailhost {
namespace {

ParsedMessage messageOf(const OutgoingMail& mail) {
  ParsedMessage p;
  p.messageClass = kMessageClassNote;
  p.subject = vel::AnsiToUtf8(mail.subject);
  auto from = parseAddressList(mail.from, RecipientType::To);
  // An empty or unparsable from field leaves the sender unset.
  if (!from.empty()) {
    p.senderName = from.front().name;
    p.senderAddress = from.front().address;
  }
  // Recipients are appended in To, Cc, Bcc order.
  for (auto [text, type] :
       {std::pair{&mail.to, RecipientType::To}, std::pair{&mail.cc, RecipientType::Cc},
        std::pair{&mail.bcc, RecipientType::Bcc}})
    for (auto& r : parseAddressList(*text, type)) p.recipients.push_back(std::move(r));
  p.plainBody = withCrLf(vel::AnsiToUtf8(mail.body));
  p.hasPlainBody = true;
  return p;
}

}  // namespace

ItemRecord sendMail(Host& host, const OutgoingMail& mail) {
  ParsedMessage parsed = messageOf(mail);
  // Checked before taking the lock, so no message is created without recipients.
  if (parsed.recipients.empty()) throw HostError(MAPI_E_INVALID_PARAMETER, kNoRecipientError);
  std::lock_guard lock(host.lock());
  const std::int64_t now = host.clock().nowFileTime();
  // Written into the Outbox, unsent...
  auto data = host.session().newMessage(host.defaultFolderId(olFolderOutbox));
  fillFromParsed(*data, parsed, now);
  data->set(SPropValue::Long(PR_MESSAGE_FLAGS, MSGFLAG_READ | MSGFLAG_UNSENT));
  data->save();
  // ...and sent: into Sent Items.
  data->set(SPropValue::Long(PR_MESSAGE_FLAGS, MSGFLAG_READ));
  data->set(SPropValue::Time(PR_CLIENT_SUBMIT_TIME, now));
  data->save();
  // Read before the move, which returns the Sent Items record instead.
  const std::int64_t outboxItem = data->itemId();
  ItemRecord sent = host.store().moveItem(outboxItem, host.defaultFolderId(olFolderSentMail));
  // Tells the session the Outbox item id no longer exists.
  host.session().itemDeleted(outboxItem);
  return sent;
}

}  // namespace mailhost
