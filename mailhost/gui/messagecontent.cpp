#include "mailhost/gui/messagecontent.h"

#include <QLocale>

#include "mailhost/api/mapi.h"
#include "mailhost/app/objectmodel.h"
#include "mailhost/gui/guitext.h"
#include "mailhost/store/messagedata.h"
#include "mailhost/store/mimeimport.h"

namespace mailhost {
namespace {

constexpr ULONG PR_ATTACHMENT_HIDDEN = 0x7FFE000B;

QString sizeText(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

}  // namespace

MessageContent readMessageContent(Host& host, const std::shared_ptr<OutlookItem>& item) {
  std::lock_guard lock(host.lock());
  MessageContent c;
  auto data = itemData(item);
  data->checkAlive();
  std::string headers;
  if (const auto prop = data->get(PR_TRANSPORT_MESSAGE_HEADERS_A)) headers = prop->bin;
  c.subject = fromUtf8(storedTextUtf8(item->Subject(), headers, ArrivedField::Subject));
  if (auto mail = std::dynamic_pointer_cast<MailItem>(item)) {
    const std::string name = mail->SenderName(), address = mail->SenderEmailAddress();
    c.from = fromUtf8(storedTextUtf8(
        name.empty() || name == address ? address : name + " <" + address + ">", headers,
        ArrivedField::Sender));
    c.to = fromAnsi(mail->To());
    c.cc = fromAnsi(mail->CC());
    const QDateTime when = toQDateTime(mail->ReceivedTime());
    if (when.isValid()) c.date = QLocale().toString(when, QLocale::LongFormat);
    if (data->get(PR_BODY_HTML_A)) {
      c.hasHtml = true;
      c.html = fromAnsi(mail->HTMLBody());
    }
  }
  c.text = fromAnsi(item->Body());
  for (const auto& a : data->attachmentList()) {
    if (a.props.integer(PR_ATTACHMENT_HIDDEN, 0)) continue;
    std::string name = a.props.string(PR_ATTACH_LONG_FILENAME_A);
    if (name.empty()) name = a.props.string(PR_ATTACH_FILENAME_A);
    c.attachments << QString("%1 (%2)").arg(name.empty() ? QObject::tr("unnamed") : fromAnsi(name),
                                            sizeText(a.props.integer(PR_ATTACH_SIZE, 0)));
  }
  return c;
}

}  // namespace mailhost
